/*
 * Builds tween sequences on one object through a stack and plays the ready-made motions on top of
 * it. A motion opens a sequence, adds steps that go to the top of the stack, and closes it into
 * the sequence below or, when the stack is empty, into a fresh self-playing root. Nested sequences
 * run side by side when inserted at the same time and one after another when appended. The blink
 * loop stays off the stack in its own member, so it can be replaced or stopped without touching
 * queued motions. Start values are mostly read at the moment of the call, not when a step begins.
 */
#include "host/ui/UICommonAnimation.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/tween/SkeletonTweens.h"
#include "engine/tween/TransformTweens.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"
#include "engine/widgets/WidgetTweens.h"

namespace GameCore {

using namespace ::Engine;

namespace {

// Codes outside the library's table choose no ease.
Ease EaseOf(int code) {
    // The bounds are inclusive: 0 and 37 pass through the cast, while -1 and 38 give Unset.
    return code >= 0 && code <= 37 ? static_cast<Ease>(code) : Ease::Unset;
}

LoopType LoopTypeOf(int code) {
    // Only 1 and 2 are cast; 0, negatives and anything from 3 up mean Restart.
    return code == 1 || code == 2 ? static_cast<LoopType>(code) : LoopType::Restart;
}

}  // namespace

// Handles that were set beforehand win over the lookup on the object. The initial animation starts
// again on each enabling, not just the first.
void UICommonAnimation::OnEnable() {
    if (!widget) {
        widget = gameObject()->GetComponent<UIWidget>();
    }
    if (!skeletonAnim) {
        skeletonAnim = gameObject()->GetComponent<SkeletonComponent>();
    }
    switch (initAnimation) {
        case AnimationName::Hide:
            PlayHide();
            break;
        case AnimationName::Show:
            PlayShow();
            break;
        case AnimationName::Blink:
            PlayBlink(0.42f);
            break;
        case AnimationName::None:
            break;
    }
}

// Stops only the blink loop. Stack sequences are left alone, because PlayHide disables the object
// from inside its own sequence, whose root still has to complete and leave the stack.
void UICommonAnimation::OnDisable() {
    if (loopSeq.IsActive()) {
        loopSeq.Kill(false);
    }
    loopSeq = {};
}

void UICommonAnimation::OnDestroy() {
    OnDisable();
    // Every open sequence, not just the top: paused ones never step to notice the target is gone.
    for (Sequence& sequence : seqStack) {
        sequence.Kill(false);
    }
    seqStack.clear();
}

Sequence UICommonAnimation::NewSequence() {
    return TweenManager::Instance().NewSequence().SetTarget(static_cast<const Object*>(this));
}

// The flag keeps repeated fades, such as the two in PlayHide, from logging the same error again.
UIWidget* UICommonAnimation::Widget() {
    UIWidget* found = widget.Get();
    if (found == nullptr && !missingWidgetLogged) {
        missingWidgetLogged = true;
        Log::Error("UICommonAnimation: no widget to fade on " + gameObject()->name);
    }
    return found;
}

void UICommonAnimation::SetWidgetAlpha(float alpha) {
    if (UIWidget* w = Widget()) {
        w->SetAlpha(alpha);
    }
}

// Paused so that it doesn't run while steps are still being added; SeqEnd starts it.
Sequence UICommonAnimation::SeqStart() {
    Sequence sequence = NewSequence().Pause();
    seqStack.push_back(sequence);
    return sequence;
}

// Steps added with no open sequence land in a root that isn't paused, so they play without any
// SeqEnd. Until the root completes, later calls find it on the stack and queue behind what it
// already holds.
Sequence UICommonAnimation::GetCurrentSeq() {
    if (seqStack.empty()) {
        Sequence root = NewSequence();
        // By identity: whatever else sits on the stack by then stays.
        root.OnComplete([this, ref = root.GetRef()] {
            std::erase_if(seqStack, [ref](const Sequence& s) { return s.GetRef() == ref; });
        });
        seqStack.push_back(root);
    }
    return seqStack.back();
}

// Play lifts the pause from SeqStart before nesting. After the pop, GetCurrentSeq yields either
// the enclosing sequence or the root, and that parent is what is returned, not the closed
// sequence. With nothing open, no sequence is closed and the root is returned.
Sequence UICommonAnimation::SeqEnd() {
    if (seqStack.empty()) {
        return GetCurrentSeq();
    }
    Sequence top = seqStack.back();
    seqStack.pop_back();
    top.Play();
    return GetCurrentSeq().Append(top);
}

// The start time counts from the beginning of the parent. Two children closed with the same time
// therefore run in parallel, which is how the motions below pair scaling with moving or fading.
Sequence UICommonAnimation::SeqEnd(float startTime) {
    if (seqStack.empty()) {
        return GetCurrentSeq();
    }
    Sequence top = seqStack.back();
    seqStack.pop_back();
    top.Play();
    return GetCurrentSeq().Insert(startTime, top);
}

// The closed sequence isn't nested in a parent but loops on its own. It is off the stack from here
// on, so the returned handle is the way to control it; an empty stack gives an empty handle.
Sequence UICommonAnimation::SeqEndWithLoop(int loop, int loopType) {
    if (seqStack.empty()) {
        return {};
    }
    Sequence top = seqStack.back();
    seqStack.pop_back();
    return top.Play().SetLoops(loop, LoopTypeOf(loopType));
}

UICommonAnimation* UICommonAnimation::Loop(int loopCount, int loopType) {
    GetCurrentSeq().SetLoops(loopCount, LoopTypeOf(loopType));
    return this;
}

UICommonAnimation* UICommonAnimation::ClearStackSequence() {
    if (!seqStack.empty()) {
        seqStack.back().Kill(false);
    }
    seqStack.clear();
    return this;
}

UICommonAnimation* UICommonAnimation::AppendCallback(std::function<void()> callback) {
    GetCurrentSeq().AppendCallback(std::move(callback));
    return this;
}

UICommonAnimation* UICommonAnimation::InsertCallback(float delayTime, std::function<void()> callback) {
    GetCurrentSeq().InsertCallback(delayTime, std::move(callback));
    return this;
}

UICommonAnimation* UICommonAnimation::AppendInterval(float interval) {
    GetCurrentSeq().AppendInterval(interval);
    return this;
}

// The ease is set on a copy of the tween before it is appended, so it shapes this one step and not
// the whole sequence.
UICommonAnimation* UICommonAnimation::Step(const Tween& tween, int easeEnum) {
    Tween step = tween;
    step.SetEase(EaseOf(easeEnum));
    GetCurrentSeq().Append(step);
    return this;
}

UICommonAnimation* UICommonAnimation::MoveX(float x, float duration, int easeEnum) {
    return Step(DOMoveX(transform(), x, duration), easeEnum);
}
UICommonAnimation* UICommonAnimation::MoveY(float y, float duration, int easeEnum) {
    return Step(DOMoveY(transform(), y, duration), easeEnum);
}
// The target has z 0, so the world z is tweened to 0 along with x and y.
UICommonAnimation* UICommonAnimation::Move(Vector2 p, float duration, int easeEnum) {
    return Step(DOMove(transform(), Vector3{p.x, p.y, 0}, duration), easeEnum);
}
UICommonAnimation* UICommonAnimation::LocalMoveX(float x, float duration, int easeEnum) {
    return Step(DOLocalMoveX(transform(), x, duration), easeEnum);
}
UICommonAnimation* UICommonAnimation::LocalMoveY(float y, float duration, int easeEnum) {
    return Step(DOLocalMoveY(transform(), y, duration), easeEnum);
}
UICommonAnimation* UICommonAnimation::LocalMove(Vector2 p, float duration, int easeEnum) {
    return Step(DOLocalMove(transform(), Vector3{p.x, p.y, 0}, duration), easeEnum);
}

UICommonAnimation* UICommonAnimation::ScaleX(float x, float duration) {
    GetCurrentSeq().Append(DOScaleX(transform(), x, duration));
    return this;
}
UICommonAnimation* UICommonAnimation::ScaleY(float y, float duration) {
    GetCurrentSeq().Append(DOScaleY(transform(), y, duration));
    return this;
}

UICommonAnimation* UICommonAnimation::Scale(Vector2 p, float duration, int easeEnum) {
    return Scale(Vector3{p.x, p.y, 0}, duration, easeEnum);
}

UICommonAnimation* UICommonAnimation::Scale(Vector3 p, float duration, int easeEnum) {
    GetCurrentSeq().Append(DOScale(transform(), p, duration)).SetEase(EaseOf(easeEnum));
    return this;
}

// x and y are held at the angles read now, so a rotation queued earlier but not yet played isn't
// taken into account. As in Scale, the ease goes to the sequence Append returns.
UICommonAnimation* UICommonAnimation::RotateZ(float zValue, float duration, int easeEnum) {
    const Vector3 now = transform()->localEulerAngles();
    GetCurrentSeq()
        .Append(DOLocalRotate(transform(), Vector3{now.x, now.y, zValue}, duration, RotateMode::Fast))
        .SetEase(EaseOf(easeEnum));
    return this;
}

// Without a widget no step is added, so whatever is appended next starts earlier by `duration`.
UICommonAnimation* UICommonAnimation::Fade(float alpha, float duration) {
    if (UIWidget* w = Widget()) {
        GetCurrentSeq().Append(DOFade(w, alpha, duration));
    }
    return this;
}

UICommonAnimation* UICommonAnimation::FadeSpine(float alpha, float duration) {
    SkeletonComponent& skeleton = *skeletonAnim;
    GetCurrentSeq().Append(DOFade(&skeleton, alpha, duration));
    return this;
}

UICommonAnimation* UICommonAnimation::FadeContainer(float delayTime, float alpha, float duration) {
    if (UIWidget* w = Widget()) {
        GetCurrentSeq().Insert(delayTime, DOFade(w, alpha, duration));
    }
    return FadeSpineChildren(delayTime, alpha, duration);
}

// The skeletons are collected at the call; ones attached or activated later don't join the fade.
// All tweens share one start time, so they run together.
UICommonAnimation* UICommonAnimation::FadeSpineChildren(float delayTime, float alpha, float duration) {
    for (SkeletonComponent* skeleton : GetComponentsInChildren<SkeletonComponent>()) {
        GetCurrentSeq().Insert(delayTime, DOFade(skeleton, alpha, duration));
    }
    return this;
}

void UICommonAnimation::SetSpineChildrenAlpha(float alpha) {
    for (SkeletonComponent* skeleton : GetComponentsInChildren<SkeletonComponent>()) {
        // The inner skeleton is touched only once Initialize reports that it is there.
        if (skeleton->Initialize(false)) {
            skeleton->skeleton->color.a = alpha;
        }
    }
}

// Only the first kind found gets its alpha set directly, in the order widget, panel, skeleton.
void UICommonAnimation::SetCurAlpha(float alpha) {
    if (auto* w = gameObject()->GetComponent<UIWidget>()) {
        w->SetAlpha(alpha);
    } else if (auto* panel = gameObject()->GetComponent<UIPanel>()) {
        panel->SetAlpha(alpha);
    } else if (auto* skeleton = gameObject()->GetComponent<SkeletonComponent>()) {
        if (skeleton->Initialize(false)) {
            skeleton->skeleton->color.a = alpha;
        }
    } else {
        return;
    }
    SetSpineChildrenAlpha(alpha);
}

// The scale and alpha found now are where the pop settles, so call it with the object at rest.
// With a y scale of 1 the height goes 0.04, 1.3, 0.9, 1 and is done after about 0.31 s.
void UICommonAnimation::PlayShow() {
    const Vector3 o = transform()->localScale();
    UIWidget* w = Widget();
    const float a = w != nullptr ? w->alpha() : 1.0f;
    SeqStart();
    // Runs at time 0, while the stretch and the fade begin at 0.01, so both start from the values
    // set here.
    AppendCallback([this, o] {
        gameObject()->SetActive(true);
        SetWidgetAlpha(0.35f);
        transform()->SetLocalScale(Vector3{o.x, 0.04f, o.z});
    });
    SeqStart();
    ScaleY(o.y * 1.3f, 0.13333f);
    ScaleY(o.y * 0.9f, 0.08333f);
    ScaleY(o.y, 0.08333f);
    SeqEnd(0.01f);
    SeqStart();
    Fade(a, 0.13333f);
    SeqEnd(0.01f);
    SeqEnd();
}

// The squash lasts 0.217 s; the fade starts at 0.133 s and lasts 0.183 s, so the closing callback
// comes at about 0.317 s. Without a widget the fade is empty and the callback follows the squash.
void UICommonAnimation::PlayHide() {
    const Vector3 o = transform()->localScale();
    UIWidget* w = Widget();
    const float a = w != nullptr ? w->alpha() : 1.0f;
    SeqStart();
    SeqStart();
    ScaleY(o.y * 1.48f, 0.13333f);
    ScaleY(o.y * 0.04f, 0.08333f);
    SeqEnd(0);
    SeqStart();
    Fade(0.5f, 0.083333f);
    Fade(0.004f, 0.1f);
    SeqEnd(0.13333f);
    AppendCallback([this, o, a] {
        // Scale and alpha are put back before deactivating, since PlayShow takes the current
        // values as its targets; otherwise the next show would settle at 0.04 of the height and an
        // alpha of 0.004.
        transform()->SetLocalScale(o);
        if (UIWidget* target = widget.Get()) {
            target->SetAlpha(a);
        }
        gameObject()->SetActive(false);
    });
    SeqEnd();
}

void UICommonAnimation::PlayBlink(float targetAlpha) {
    // One loop at a time: the earlier one would fight this one for the alpha.
    if (loopSeq.IsActive()) {
        loopSeq.Kill(false);
    }
    loopSeq = {};
    UIWidget* w = Widget();
    if (w == nullptr) {
        return;
    }
    // The first fade starts from the current alpha, so it has to be 0 here to match later rounds,
    // which end at 0.
    w->SetAlpha(0);
    Sequence blink = NewSequence();
    // One round is 0.417 s up, 0.333 s down and 0.75 s of rest, 1.5 s in all. At the start of each
    // round the callback shrinks the object to 0.56 and the scale tween brings it back to 1 in 0.1
    // s.
    blink.Append(DOFade(w, targetAlpha, 0.41666f))
        .Append(DOFade(w, 0, 0.33333f))
        .AppendInterval(0.75f)
        .InsertCallback(0,
                        [this] {
                            transform()->SetLocalScale(Vector3{0.56f, 0.56f, 0.56f});
                        })
        .Insert(0, DOScale(transform(), 1.0f, 0.1f))
        .SetLoops(-1, LoopType::Restart);
    loopSeq = blink;
}

// Both tracks use the same five durations, so each squash or stretch matches its part of the hop,
// about 0.52 s in all. From y 0 with `dy` 100 the stops are -10, 107, 117, 95 and 100. The height
// ends at scale 1 whatever it was before.
void UICommonAnimation::PlayItemMoveUp(float dy) {
    const float y0 = transform()->localPosition().y;
    SeqStart();
    SeqStart();
    LocalMoveY(y0 - 0.1f * dy, 0.15f);
    LocalMoveY(y0 + 1.07f * dy, 0.1f);
    LocalMoveY(y0 + 1.17f * dy, 0.06666f);
    LocalMoveY(y0 + 0.95f * dy, 0.13333f);
    LocalMoveY(y0 + dy, 0.06666f);
    SeqEnd(0);
    SeqStart();
    ScaleY(0.85f, 0.15f);
    ScaleY(1.23f, 0.1f);
    ScaleY(0.88f, 0.06666f);
    ScaleY(1.15f, 0.13333f);
    ScaleY(1, 0.06666f);
    SeqEnd(0);
    SeqEnd();
}

// A nudge and a squash of 0.167 s, then back to the starting y and a y scale of 1; a `height` of
// 40 lifts by 2. The delay is applied at the outermost close, so it counts from the start of the
// parent sequence.
void UICommonAnimation::PlayItemHit(float delay, float height) {
    const float y0 = transform()->localPosition().y;
    SeqStart();
    SeqStart();
    LocalMoveY(y0 + 0.05f * height, 0.06666f);
    LocalMoveY(y0, 0.1f);
    SeqEnd(0);
    SeqStart();
    ScaleY(0.95f, 0.06666f);
    ScaleY(1, 0.1f);
    SeqEnd(0);
    SeqEnd(delay);
}

}  // namespace GameCore
