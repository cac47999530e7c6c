#pragma once

#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/widgets/EventDelegate.h"

namespace Engine {

class UIRect;
class UIWidget;

// The toolkit's own small tweens: a component that runs one value between from and to over
// duration, forward or back, once, looping or ping-ponging, and then calls onFinished. Runs in
// Update on real time unless ignoreTimeScale is off. Owned by its scene object.
class UITweener : public Behaviour {
public:
    enum class Method { Linear = 0, EaseIn = 1, EaseOut = 2, EaseInOut = 3, BounceIn = 4, BounceOut = 5 };
    enum class Style { Once = 0, Loop = 1, PingPong = 2 };

    Method method = Method::Linear;
    Style style = Style::Once;
    float delay = 0.0f;
    float duration = 1.0f;
    bool ignoreTimeScale = true;
    int tweenGroup = 0;
    std::vector<EventDelegate> onFinished;

    // 0..1 along the tween, before the easing method.
    float tweenFactor() const { return factor; }
    bool isForward() const { return amountSign > 0; }

    void Play(bool forward = true);
    void PlayForward() { Play(true); }
    void PlayReverse() { Play(false); }
    void Toggle() { Play(!isForward()); }
    // Back to the start of the current direction, without sampling.
    void ResetToBeginning();
    // Applies the value at `factor` (eased) now.
    void Sample(float factor, bool isFinished);

    // The tweener calling its onFinished list, else nullptr.
    static UITweener* current();

protected:
    UITweener() = default;
    UITweener(const UITweener& other);
    void Update() override;
    void OnEnable() override;
    virtual void OnUpdate(float factor, bool isFinished) = 0;

private:
    float factor = 0.0f;
    float amountSign = 1.0f;
    float startTime = 0.0f;
    bool started = false;
};

// Local (or world) position.
class TweenPosition : public Cloneable<TweenPosition, UITweener> {
public:
    TweenPosition() = default;
    TweenPosition(const TweenPosition& other) = default;
    Vector3 from;
    Vector3 to;
    bool worldSpace = false;
    Vector3 value() const;
    void SetValue(Vector3 v);
    static TweenPosition* Begin(GameObject* object, float duration, Vector3 position, bool worldSpace = false);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

class TweenScale : public Cloneable<TweenScale, UITweener> {
public:
    TweenScale() = default;
    TweenScale(const TweenScale& other) = default;
    Vector3 from{1, 1, 1};
    Vector3 to{1, 1, 1};
    Vector3 value() const;
    void SetValue(Vector3 v);
    static TweenScale* Begin(GameObject* object, float duration, Vector3 scale);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// The alpha of the widget or panel on the object.
class TweenAlpha : public Cloneable<TweenAlpha, UITweener> {
public:
    TweenAlpha() = default;
    TweenAlpha(const TweenAlpha& other) = default;
    float from = 1.0f;
    float to = 1.0f;
    float value() const;
    void SetValue(float v);
    static TweenAlpha* Begin(GameObject* object, float duration, float alpha, float delay = 0.0f);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

// The colour of the widget on the object.
class TweenColor : public Cloneable<TweenColor, UITweener> {
public:
    TweenColor() = default;
    TweenColor(const TweenColor& other) = default;
    Color from = Color::white();
    Color to = Color::white();
    Color value() const;
    void SetValue(Color v);
    static TweenColor* Begin(GameObject* object, float duration, Color color);

protected:
    void OnUpdate(float factor, bool isFinished) override;
};

}  // namespace Engine
