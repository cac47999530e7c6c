#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Behaviour.h"

namespace Engine {
class SkeletonComponent;
class SkeletonData;
class SkeletonDataAsset;
class ValueTimeline;
}  // namespace Engine

// A developer tool: when enabled with a data asset, logs Lua text that replays the translate keys
// of the bones "bomb", "fractional", "time" and "time2" as local moves on `commonAnim`, for a
// developer to copy into the scripts. Main thread only.
class Spine2Tween : public Engine::Cloneable<Spine2Tween, Engine::Behaviour> {
public:
    Engine::GameObject* scene = nullptr;
    Engine::SkeletonComponent* skeletonAnim = nullptr;
    std::shared_ptr<Engine::SkeletonDataAsset> skeletonDataAsset;
    std::shared_ptr<Engine::SkeletonData> skeletonData;

    // The text for one translate timeline, as logged between its two marker lines.
    static std::string TimelineText(const Engine::SkeletonData& data, const Engine::ValueTimeline& timeline);

protected:
    void OnEnable() override;
};

// Plain records of parts of a skeleton document, named as the document names them.
struct SpineRotate {
    float time = 0;
    float angle = 0;
};
struct SpineScale {
    float time = 0;
    float x = 0;
    float y = 0;
    std::string curve;
};
struct SpineTranslate {
    float time = 0;
    float x = 0;
    float y = 0;
    std::string curve;
};
struct SpineBone {
    std::vector<SpineTranslate> translate;
    std::vector<SpineScale> scale;
    std::vector<SpineRotate> rotate;
};
struct SpineBones {};
struct __SpineBone {
    std::string name;
    std::string parent;
    float x = 0;
    float y = 0;
    float length = 0;
};
struct SpineSkeleton {
    std::string hash;
};
struct SpineAnimations {
    std::vector<SpineBone> animation;
    float scale = 1;
};
struct SpineAnimData {
    SpineAnimations animations;
    SpineSkeleton skeleton;
    std::vector<__SpineBone> bones;
};

// Registers "Spine2Tween" with its authored data asset field, and the UI skeleton and mesh widgets.
// Main thread only.
void RegisterAnimComponents();
