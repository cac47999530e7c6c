/*
 * Runs a button's press and click: scale animations, a click sound, a cooldown and the button's
 * action. A press checks the cooldown, and the click that follows relies on that result; the click
 * then runs the action at once or after the animation, depending on the animation type. One
 * sequence member holds whichever animation is playing, and starting another clears it first. The
 * cooldown end and the sound and lock callbacks are static, so all buttons share them. Init has to
 * run while the object is at its resting scale.
 */
#include "host/ui/UIPlomButton.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TransformTweens.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/UILabel.h"

namespace GameCore {

using namespace ::Engine;

// One end time for all buttons: a click on one with a cooldown also holds back every other button
// that has a cooldown.
float UIPlomButton::freezeEndTime = 0;
UIPlomButtonStringDelegate UIPlomButton::playSoundFunc;
UIPlomButtonVoidDelegate UIPlomButton::animLockScreenFunc;
UIPlomButtonVoidDelegate UIPlomButton::animUnlockScreenFunc;

void UIPlomButton::SetPlayButtonSoundCallBack(UIPlomButtonStringDelegate callback) {
    playSoundFunc = std::move(callback);
}
void UIPlomButton::SetAnimLockScreenCallBack(UIPlomButtonVoidDelegate callback) {
    animLockScreenFunc = std::move(callback);
}
void UIPlomButton::SetAnimUnlockScreenCallBack(UIPlomButtonVoidDelegate callback) {
    animUnlockScreenFunc = std::move(callback);
}

void UIPlomButton::ResetShared() {
    freezeEndTime = 0;
    playSoundFunc = nullptr;
    animLockScreenFunc = nullptr;
    animUnlockScreenFunc = nullptr;
}

// The callbacks, the running sequence and the press and lock states are not passed on, so a copy
// needs its own Init to get an action.
UIPlomButton::UIPlomButton(const UIPlomButton& other)
    : Cloneable(other),
      useDefaultClickCD(other.useDefaultClickCD),
      customClickCD(other.customClickCD),
      label(other.label),
      animType(other.animType),
      playSound(other.playSound),
      playDefaultSound(other.playDefaultSound),
      customSound(other.customSound),
      canExecuteEvent(other.canExecuteEvent),
      baseScale(other.baseScale) {}

void UIPlomButton::RemapReferences(const InstantiateMap& map) {
    UIButton::RemapReferences(map);
    // Points the label at its counterpart in the copied hierarchy, where the map has one.
    map.Remap(label);
}

void UIPlomButton::Init(UIPlomButtonVoidDelegate callback) {
    eventCallBack = std::move(callback);
    baseScale = transform()->localScale();
}

void UIPlomButton::CheckFreeze() {
    // With a cooldown of 0.5 and a click at 10.0, a press at 10.3 is frozen and one at 10.5 is
    // not. A button whose cooldown is 0 ignores the shared time.
    freezing = customClickCD > 0 && Time::realtimeSinceStartup() < freezeEndTime;
}

void UIPlomButton::OnPress(bool isPressed) {
    UIButton::OnPress(isPressed);
    if (isPressed) {
        CheckFreeze();
        if (freezing) {
            return;
        }
    }
    // Also drops the release that follows a frozen press, since that press never set `pressing`.
    if (isPressed == pressing) {
        return;
    }
    pressing = isPressed;
    if (animType != UIButtonAnimType::None) {
        isPressed ? PlayPressDown() : PlayPressUp();
    }
}

void UIPlomButton::OnClick() {
    if (freezing) {
        return;
    }
    UIButton::OnClick();
    if (clickCallBack) {
        clickCallBack();
    }
    if (playSound && playSoundFunc) {
        // An empty name stands for the default sound.
        playSoundFunc(playDefaultSound ? std::string() : customSound);
    }
    switch (animType) {
        case UIButtonAnimType::None:
            TryExecute();
            break;
        case UIButtonAnimType::WithEvent:
            TryExecute();
            PlayClick(nullptr);
            break;
        case UIButtonAnimType::BeforeEvent:
            // The action waits for the whole animation, 0.25 s, and is lost if Clear stops it
            // earlier. Its cooldown also starts only then.
            PlayClick([this] { TryExecute(); });
            break;
    }
}

void UIPlomButton::TryExecute() {
    if (customClickCD > 0) {
        // Set before the action runs, and also when there is no action or it isn't allowed to
        // execute.
        freezeEndTime = Time::realtimeSinceStartup() + customClickCD;
    }
    if (canExecuteEvent && eventCallBack) {
        // A copy: the action may replace the button's callback or destroy the button.
        UIPlomButtonVoidDelegate action = eventCallBack;
        action();
    }
}

// Unlocking belongs here because a killed click animation never reaches its final callback, and
// the screen would stay locked.
void UIPlomButton::Clear() {
    if (sequence.IsActive()) {
        sequence.Kill(false);
    }
    sequence = {};
    Unlock();
}

void UIPlomButton::Lock() {
    locked = true;
    if (animLockScreenFunc) {
        animLockScreenFunc();
    }
}

void UIPlomButton::Unlock() {
    // The flag pairs each unlock with a lock, so clearing a press animation, which never locks,
    // doesn't release a lock held by another button.
    if (!locked) {
        return;
    }
    locked = false;
    if (animUnlockScreenFunc) {
        animUnlockScreenFunc();
    }
}

Sequence UIPlomButton::Begin() {
    sequence = TweenManager::Instance().NewSequence();
    sequence.SetTarget(static_cast<const Object*>(this));
    return sequence;
}

void UIPlomButton::PlayPressDown() {
    Clear();
    const Vector3 b = baseScale;
    // Measured from the resting scale and not the current one, so quick repeated presses don't
    // shrink the button further.
    Begin().Append(DOScale(transform(), Vector3{b.x * 0.9f, b.y * 0.9f, 1}, 0.03f));
}

void UIPlomButton::PlayPressUp() {
    Clear();
    Begin().Append(DOScale(transform(), baseScale, 0.03f));
}

void UIPlomButton::PlayClick(std::function<void()> finish) {
    Clear();
    Lock();
    const Vector3 b = baseScale;
    Transform* t = transform();
    Begin()
        .Append(DOScale(t, Vector3{b.x * 1.06f, b.y * 1.2f, 1}, 0.03f))
        .Append(DOScale(t, Vector3{b.x * 0.98f, b.y * 0.95f, 1}, 0.05f))
        .Append(DOScale(t, Vector3{b.x * 1.02f, b.y * 1.06f, 1}, 0.08f))
        .Append(DOScale(t, b, 0.09f))
        .AppendCallback([this, finish = std::move(finish)] {
            // The state is reset and the screen unlocked before `finish`, which may destroy the
            // button or start something new; nothing here touches the button after it.
            sequence = {};
            Unlock();
            if (finish) {
                finish();
            }
        });
}

void UIPlomButton::OnDisable() {
    UIButton::OnDisable();
    // The sequence has to stop before the scale is restored, or the tween could go on changing it.
    // With `pressing` false, a release arriving later is ignored.
    Clear();
    pressing = false;
    transform()->SetLocalScale(baseScale);
}

void UIPlomButton::OnDestroy() {
    Clear();
    eventCallBack = nullptr;
    clickCallBack = nullptr;
    UIButton::OnDestroy();
}

void UIPlomButton::OnApplicationPause(bool paused) {
    // The real release may never arrive once the application is paused, so it is played out here.
    if (paused && pressing) {
        OnPress(false);
    }
}

void UIButtonScaleAnim::Play(GameObject* target, AnimFinishDelegate finish) {
    // Without a target the finish still runs, so callers waiting for it aren't stuck.
    if (target == nullptr) {
        if (finish) {
            finish();
        }
        return;
    }
    // Must come before the new finish is stored, because it clears `animFinish`.
    Destroy();
    animFinish = std::move(finish);
    targetTrans = target->transform();
    Transform* t = targetTrans;
    sequence = TweenManager::Instance().NewSequence();
    sequence.SetTarget(static_cast<const Object*>(target))
        .Append(DOScale(t, Vector3{0.89f, 0.569f, 1}, 0.03f))
        .Append(DOScale(t, Vector3{1.063f, 1.208f, 1}, 0.05f))
        .Append(DOScale(t, Vector3{0.985f, 0.954f, 1}, 0.05f))
        .Append(DOScale(t, Vector3{1.016f, 1.061f, 1}, 0.05f))
        .Append(DOScale(t, Vector3{1, 1, 1}, 0.05f))
        .AppendCallback([this] {
            // A copy, since the finish may call Play or Destroy, which overwrite the member while
            // it runs.
            AnimFinishDelegate done = animFinish;
            if (done) {
                done();
            }
        });
}

// Drops a pending finish without calling it.
void UIButtonScaleAnim::Destroy() {
    if (sequence.IsActive()) {
        sequence.Kill(false);
    }
    sequence = {};
    animFinish = nullptr;
    targetTrans = nullptr;
}

}  // namespace GameCore
