#pragma once

#include <functional>
#include <string>

#include "engine/base/Vector3.h"
#include "engine/tween/Sequence.h"
#include "engine/widgets/UIButton.h"

namespace Engine {
class UILabel;
}

namespace GameCore {

enum class UIButtonAnimType : int { None = 0, WithEvent = 1, BeforeEvent = 2 };

using UIPlomButtonVoidDelegate = std::function<void()>;
using UIPlomButtonStringDelegate = std::function<void(const std::string&)>;

// The game's button: a process-wide click throttle so one tap never fires two actions, squash
// animations on press, release and click, an action run with or after the click animation, and
// hooks through which scripts play the click sound and lock the screen while a click animates.
// Main thread only; the throttle and the hooks are shared by every button.
class UIPlomButton : public ::Engine::Cloneable<UIPlomButton, ::Engine::UIButton> {
public:
    static constexpr float DEFAULT_BUTTON_CLICK_CD = 0.25f;

    // Real seconds since start-up before which throttled buttons refuse presses and clicks.
    static float freezeEndTime;
    static UIPlomButtonStringDelegate playSoundFunc;
    static UIPlomButtonVoidDelegate animLockScreenFunc;
    static UIPlomButtonVoidDelegate animUnlockScreenFunc;
    static void SetPlayButtonSoundCallBack(UIPlomButtonStringDelegate callback);
    static void SetAnimLockScreenCallBack(UIPlomButtonVoidDelegate callback);
    static void SetAnimUnlockScreenCallBack(UIPlomButtonVoidDelegate callback);
    // Throttle and hooks back to their start (the process reset calls it).
    static void ResetShared();

    UIPlomButton() = default;
    // Callbacks and running animations stay with the original.
    UIPlomButton(const UIPlomButton& other);

    bool useDefaultClickCD = true;
    float customClickCD = DEFAULT_BUTTON_CLICK_CD;
    ::Engine::Handle<::Engine::UILabel> label;
    UIButtonAnimType animType = UIButtonAnimType::None;
    bool playSound = true;
    bool playDefaultSound = true;
    std::string customSound;
    bool canExecuteEvent = true;
    UIPlomButtonVoidDelegate eventCallBack;
    UIPlomButtonVoidDelegate clickCallBack;

    void Init(UIPlomButtonVoidDelegate callback = nullptr);
    void SetBaseScale(::Engine::Vector3 scale) { baseScale = scale; }
    ::Engine::Vector3 GetBaseScale() const { return baseScale; }
    void SetEventCallback(UIPlomButtonVoidDelegate callback) { eventCallBack = std::move(callback); }
    void SetClickCallback(UIPlomButtonVoidDelegate callback) { clickCallBack = std::move(callback); }
    void OnClickButton() { OnClick(); }

    bool isPressing() const { return pressing; }
    bool isFreezing() const { return freezing; }
    bool screenLocked() const { return locked; }

    void OnPress(bool isPressed) override;
    void OnClick() override;
    void RemapReferences(const ::Engine::InstantiateMap& map) override;

protected:
    void OnDisable() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

private:
    void CheckFreeze();
    void TryExecute();
    void Clear();
    void Lock();
    void Unlock();
    void PlayPressDown();
    void PlayPressUp();
    void PlayClick(std::function<void()> finish);
    ::Engine::Sequence Begin();

    bool pressing = false;
    bool freezing = false;
    bool locked = false;
    ::Engine::Vector3 baseScale{1, 1, 1};
    ::Engine::Sequence sequence;
};

using AnimFinishDelegate = std::function<void()>;

// A fixed bounce played on any object's transform.
class UIButtonScaleAnim : public ::Engine::Cloneable<UIButtonScaleAnim, ::Engine::Behaviour> {
public:
    UIButtonScaleAnim() = default;
    UIButtonScaleAnim(const UIButtonScaleAnim& other) : Cloneable(other) {}

    AnimFinishDelegate animFinish;
    ::Engine::Transform* targetTrans = nullptr;

    void Play(::Engine::GameObject* target, AnimFinishDelegate finish);
    void Destroy();

protected:
    void OnDestroy() override { Destroy(); }

private:
    ::Engine::Sequence sequence;
};

}  // namespace GameCore
