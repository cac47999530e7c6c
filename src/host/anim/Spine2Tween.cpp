/*
 * Turns the translate keys of a few named bones into Lua text and logs it. OnEnable loads the
 * skeleton data from the asset, picks the matching timelines out of its animations and logs what
 * TimelineText builds for each, adding the line that closes the sequence. TimelineText works only
 * from the data and timeline it is given, so it needs no component. Standard exceptions thrown
 * while loading or building end in the log and do not leave OnEnable.
 */
#include "host/anim/Spine2Tween.h"

#include <charconv>
#include <cmath>
#include <exception>

#include "engine/base/Log.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonData.h"
#include "host/anim/UISpine.h"

namespace {

// The shortest text that reads back as the same single-precision float ("12.5", "0.5").
std::string Number(float value) {
    char buffer[32];
    // to_chars ignores the locale, so the decimal mark is the point Lua needs. It writes no
    // terminating zero, so the string is built from the range up to end.
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
    return error == std::errc() ? std::string(buffer, end) : std::to_string(value);
}

// The sign becomes the Lua operator and the number follows without it: Forward(-3) gives " - 3"
// and Back(-3) gives " + 3".
std::string Forward(float value) { return value >= 0 ? " + " + Number(value) : " - " + Number(std::fabs(value)); }
std::string Back(float value) { return value >= 0 ? " - " + Number(value) : " + " + Number(std::fabs(value)); }

std::string BonePath(const Engine::SkeletonData& data, int bone) {
    std::string path = data.bones[static_cast<std::size_t>(bone)].name;
    // Climbs until a bone has a negative parent, putting each name in front: "time" under "panel"
    // under "root" gives "root/panel/time".
    for (int parent = data.bones[static_cast<std::size_t>(bone)].parent; parent >= 0;
         parent = data.bones[static_cast<std::size_t>(parent)].parent) {
        path = data.bones[static_cast<std::size_t>(parent)].name + "/" + path;
    }
    return path;
}

bool Wanted(const std::string& name) { return name == "bomb" || name == "fractional" || name == "time" || name == "time2"; }

}  // namespace

std::string Spine2Tween::TimelineText(const Engine::SkeletonData& data, const Engine::ValueTimeline& timeline) {
    std::string text = "--" + BonePath(data, timeline.index) + "\n";
    const int keys = timeline.keyCount();
    if (keys > 0) {
        // Moves are relative to key 1; a single key is its own reference and makes no move.
        const int reference = keys > 1 ? 1 : 0;
        const float x1 = timeline.Value(reference, 0), y1 = timeline.Value(reference, 1);
        // Offset from the reference key to the last key, times 100. The text first moves the
        // object back by it, so that the final move ends where the object stood: x keys 0, 1, 3, 2
        // give dX 100, then moves to originX + 200 and originX + 100.
        const float dX = (timeline.Value(keys - 1, 0) - x1) * 100;
        const float dY = (timeline.Value(keys - 1, 1) - y1) * 100;
        text += "local localPos = commonAnim.gameObject.transform.localPosition\n";
        text += "local trans = commonAnim.gameObject.transform\n";
        text += "local localPos = trans.localPosition\n";
        text += "trans:SetLocalPosition(Vector2(localPos.x" + Back(dX) + ", localPos.y" + Back(dY) + "))\n";
        text += "local originPos = commonAnim.gameObject.transform.localPosition\n";
        text += "local originX = originPos.x\n";
        text += "local originY = originPos.y\n";
    }
    text += "\n";
    text += "commonAnim:SeqStart()\n";
    // The origin stands for key 1, so moves start at key 2, each lasting the time since the key
    // before. Fewer than three keys give no moves.
    for (int k = 2; k < keys; ++k) {
        const float x1 = timeline.Value(1, 0), y1 = timeline.Value(1, 1);
        const float dx = (timeline.Value(k, 0) - x1) * 100, dy = (timeline.Value(k, 1) - y1) * 100;
        const float dt = timeline.Time(k) - timeline.Time(k - 1);
        text += "    commonAnim:LocalMove(Vector2(originX  " + Forward(dx) + " , originY  " + Forward(dy) + ")," +
                Number(dt) + ")\n";
    }
    // The sequence is still open here; OnEnable appends the SeqEnd line.
    return text;
}

void Spine2Tween::OnEnable() {
    if (skeletonDataAsset == nullptr) {
        return;
    }
    Engine::Log::Info("SkeletonAnim");
    try {
        skeletonData = skeletonDataAsset->GetSkeletonData(true);
        if (skeletonData == nullptr) {
            throw std::runtime_error("Spine2Tween: " + skeletonDataAsset->name + " cannot be read");
        }
        for (const auto& animation : skeletonData->animations) {
            for (const auto& timeline : animation->timelines) {
                const auto* translate = dynamic_cast<const Engine::ValueTimeline*>(timeline.get());
                // The type is checked before the index is used to look up a bone.
                if (translate == nullptr || translate->type != Engine::TimelineType::Translate ||
                    !Wanted(skeletonData->bones[static_cast<std::size_t>(translate->index)].name)) {
                    continue;
                }
                Engine::Log::Info("");
                Engine::Log::Info("------parseTranslateTimeline-------");
                Engine::Log::Info(TimelineText(*skeletonData, *translate) + "commonAnim:SeqEnd(0)");
                Engine::Log::Info("------end-------");
            }
        }
    } catch (const std::exception& error) {
        Engine::Log::Exception(error);
    }
}

void RegisterAnimComponents() {
    Engine::ComponentRegistry::Register<Spine2Tween>("Spine2Tween");
    Engine::ComponentFields::Add("Spine2Tween", "skeletonDataAsset", &Spine2Tween::skeletonDataAsset);
    RegisterUISpineComponents();
}
