#pragma once

#include <functional>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace Engine {

class BoxCollider;
class Camera;
class GameObject;
class Player;

// Turns touches into events on the object under the finger. Sits on a camera's object; every
// enabled UI camera takes part, the highest camera depth first. A ray from the touch's screen point
// meets the box colliders the camera sees; the hit whose panel, then widget, has the highest depth
// wins (the nearest on a tie), and hits outside a clipping panel's region do not count.
// The engine's touches, mouse moves and wheel (Input) and whatever QueueTouch, QueuePointer and
// QueueScroll added (tests, tools) are turned into events in the frame's input step, in that
// order. Main thread only.
class UICamera : public Cloneable<UICamera, Behaviour> {
public:
    enum class ControlScheme { Mouse = 0, Touch = 1, Controller = 2 };
    enum class ClickNotification { None = 0, Always = 1, BasedOnDelta = 2 };
    enum class TouchPhase { Began = 0, Moved = 1, Stationary = 2, Ended = 3, Canceled = 4 };

    // One finger (or the mouse, id -1) from press to release.
    struct MouseOrTouch {
        int id = 0;
        Vector2 pos;
        Vector2 lastPos;
        Vector2 delta;
        Vector2 totalDelta;
        Handle<GameObject> current;
        Handle<GameObject> pressed;
        Handle<GameObject> dragged;
        Handle<GameObject> lastClicked;
        float pressTime = 0.0f;
        float clickTime = -1000.0f;
        bool dragStarted = false;
        bool isPressed = false;
        ClickNotification clickNotification = ClickNotification::BasedOnDelta;
    };

    UICamera() = default;
    UICamera(const UICamera& other) = default;

    // Layers whose colliders receive events (bit n: layer n), within the camera's culling mask.
    int eventReceiverMask = -1;
    // Movement in screen pixels before a drag starts, and after which a release is no click.
    float dragThreshold = 10.0f;
    float clickThreshold = 40.0f;
    // A second click on the same object within this many seconds is also a double click.
    static inline float doubleClickTime = 0.25f;

    Camera* cachedCamera() const;

    // Set while an event is being delivered.
    static UICamera* current();
    static Camera* currentCamera();
    static MouseOrTouch* currentTouch();
    static int currentTouchID();
    static ControlScheme currentScheme();

    static GameObject* hoveredObject();
    static GameObject* selectedObject();
    static void SetSelectedObject(GameObject* object);
    // Where the last event happened: screen pixels, and the world point the ray hit.
    static Vector2 lastEventPosition();
    static Vector3 lastWorldPosition();

    // The object under a screen point (nullptr for none); also sets lastWorldPosition.
    static GameObject* Raycast(Vector2 screenPosition);
    // Enabled UI cameras, highest camera depth first.
    static std::vector<UICamera*> list();
    // The first UI camera whose camera draws the layer.
    static UICamera* FindCameraForLayer(int layer);

    static void QueueTouch(int fingerId, TouchPhase phase, Vector2 screenPosition);
    // Mouse wheel over a point; moves of a pointer without a press (hover).
    static void QueueScroll(Vector2 screenPosition, float delta);
    static void QueuePointer(Vector2 screenPosition);
    // Turns queued touches into events: what the frame's input step calls.
    static void ProcessInput();
    [[nodiscard]] static Connection Attach(Player& player);
    // Delivers one event to every enabled receiver on the object.
    static void Notify(GameObject* target, const std::function<void(class UIEventReceiver&)>& event);

    // Every event any object got, for scripts that listen to all of them.
    static inline Delegate<void(GameObject*)> onClick;
    static inline Delegate<void(GameObject*, bool)> onPress;

    // Forgets queued input, touches, hover and selection.
    static void Reset();

protected:
    void OnEnable() override;
    void OnDisable() override;
};

}  // namespace Engine
