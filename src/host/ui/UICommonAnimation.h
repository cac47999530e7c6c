#pragma once

#include <functional>
#include <string>
#include <vector>

#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/tween/Sequence.h"

namespace Engine {
class SkeletonComponent;
class UIWidget;
}

namespace GameCore {

// The motions every panel and list item shares (pop-in, squash-out, blink, hop, hit) and a
// chainable builder of tween sequences on the object: SeqStart opens a sequence, steps go to the
// innermost open one, SeqEnd closes it into the one below; the outermost close drops the tree into
// a root sequence that plays on its own and leaves the stack when it completes.
class UICommonAnimation : public ::Engine::Cloneable<UICommonAnimation, ::Engine::Behaviour> {
public:
    enum class AnimationName : int { None = 0, Hide = 1, Show = 2, Blink = 3 };

    UICommonAnimation() = default;
    // The copy keeps its settings; sequences stay with the original.
    UICommonAnimation(const UICommonAnimation& other)
        : Cloneable(other), isHostContainer(other.isHostContainer), initAnimation(other.initAnimation) {}

    ::Engine::Handle<::Engine::UIWidget> widget;
    ::Engine::Handle<::Engine::SkeletonComponent> skeletonAnim;
    bool isHostContainer = false;
    AnimationName initAnimation = AnimationName::None;

    void PlayShow();
    void PlayHide();
    void PlayBlink(float targetAlpha = 0.42f);
    void PlayItemMoveUp(float dy);
    void PlayItemHit(float delay, float height);

    ::Engine::Sequence SeqStart();
    ::Engine::Sequence GetCurrentSeq();
    ::Engine::Sequence SeqEnd();
    ::Engine::Sequence SeqEnd(float startTime);
    ::Engine::Sequence SeqEndWithLoop(int loop, int loopType);
    UICommonAnimation* Loop(int loopCount = -1, int loopType = 0);
    UICommonAnimation* ClearStackSequence();
    UICommonAnimation* AppendCallback(std::function<void()> callback);
    UICommonAnimation* InsertCallback(float delayTime, std::function<void()> callback);
    UICommonAnimation* AppendInterval(float interval);

    UICommonAnimation* MoveX(float x, float duration, int easeEnum = 0);
    UICommonAnimation* MoveY(float y, float duration, int easeEnum = 0);
    UICommonAnimation* Move(::Engine::Vector2 p, float duration, int easeEnum = 0);
    UICommonAnimation* LocalMoveX(float x, float duration, int easeEnum = 0);
    UICommonAnimation* LocalMoveY(float y, float duration, int easeEnum = 0);
    UICommonAnimation* LocalMove(::Engine::Vector2 p, float duration, int easeEnum = 0);
    UICommonAnimation* ScaleX(float x, float duration);
    UICommonAnimation* ScaleY(float y, float duration);
    // The ease is set on the whole current sequence, re-timing its every step.
    UICommonAnimation* Scale(::Engine::Vector2 p, float duration, int easeEnum = 0);
    UICommonAnimation* Scale(::Engine::Vector3 p, float duration, int easeEnum = 0);
    UICommonAnimation* RotateZ(float zValue, float duration, int easeEnum = 0);
    UICommonAnimation* Fade(float alpha, float duration);
    // `skeletonAnim`'s alpha; without one the call raises.
    UICommonAnimation* FadeSpine(float alpha, float duration);
    // The widget and every skeleton below (FadeSpineChildren), from `delayTime` of the sequence.
    UICommonAnimation* FadeContainer(float delayTime, float alpha, float duration);
    // Every skeleton on active objects from this one down, from `delayTime` of the sequence.
    UICommonAnimation* FadeSpineChildren(float delayTime, float alpha, float duration);
    UICommonAnimation* FadeSpineContainer(float delayTime, float alpha, float duration) {
        return FadeSpineChildren(delayTime, alpha, duration);
    }

    // At once: every skeleton on active objects from this one down.
    void SetSpineChildrenAlpha(float alpha);
    // At once: the widget's alpha, else the panel's, else the skeleton's, then the skeletons below;
    // an object with none of them is left alone.
    void SetCurAlpha(float alpha);

    // Open sequences, innermost last (for tests and tools).
    std::size_t StackDepth() const { return seqStack.size(); }
    const ::Engine::Sequence& blinkLoop() const { return loopSeq; }

protected:
    void Awake() override { seqStack.clear(); }
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    ::Engine::Sequence NewSequence();
    // The widget, or nullptr with one error line per component.
    ::Engine::UIWidget* Widget();
    UICommonAnimation* Step(const ::Engine::Tween& tween, int easeEnum);
    void SetWidgetAlpha(float alpha);

    std::vector<::Engine::Sequence> seqStack;
    ::Engine::Sequence loopSeq;
    bool missingWidgetLogged = false;
};

enum class UIFadeDirection : int { ToRight = 0, ToLeft = 1, ToDown = 2, ToUp = 3 };

// Panel transition settings scripts read; no behaviour of its own.
class UIFade : public ::Engine::Cloneable<UIFade, ::Engine::Behaviour> {
public:
    bool fadeIn = false;
    UIFadeDirection fadeInDirection = UIFadeDirection::ToRight;
    int fadeInDelay = 0;
    int fadeInDuration = 200;
    bool fadeOut = false;
    UIFadeDirection fadeOutDirection = UIFadeDirection::ToRight;
    int fadeOutDelay = 0;
    int fadeOutDuration = 200;
    bool zibboTransIn = false;
    bool zibboTransOut = false;
    std::vector<std::string> transInPanelNames;
    std::vector<std::string> transOutPanelNames;
};

}  // namespace GameCore
