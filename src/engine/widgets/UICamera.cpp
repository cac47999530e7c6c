/*
 * Collects touch, pointer and wheel input in one queue and replays it as calls on the components
 * of the object that was hit. ProcessInput drains the queue, Raycast picks the object and makes
 * its camera the current one, ProcessTouch runs the press, drag and click sequence, and Notify
 * does the delivery. They share one State, so the accessors for the current touch and camera
 * answer for the event being handled. Cameras enter and leave that state through OnEnable and
 * OnDisable, and without an enabled one the input is discarded.
 */
#include "engine/widgets/UICamera.h"

#include <algorithm>
#include <climits>
#include <deque>
#include <map>

#include "engine/render/Camera.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIEventReceiver.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {
namespace {

enum class InputKind { Touch, Scroll, Pointer };

// One input waiting for ProcessInput. Only Touch reads id and phase and only Scroll reads delta;
// for the other kinds those fields are filler.
struct QueuedInput {
    InputKind kind = InputKind::Touch;
    int id = 0;
    UICamera::TouchPhase phase = UICamera::TouchPhase::Began;
    Vector2 position;
    float delta = 0.0f;
};

// Shared by every UICamera. Objects are held through handles and looked up again at each use,
// since handlers may destroy them between events. currentTouch points into touches, whose entries
// stay in place while other fingers are added.
struct State {
    std::vector<UICamera*> cameras;
    std::deque<QueuedInput> queue;
    std::map<int, UICamera::MouseOrTouch> touches;
    UICamera::MouseOrTouch* currentTouch = nullptr;
    UICamera* current = nullptr;
    UICamera::ControlScheme scheme = UICamera::ControlScheme::Touch;
    Handle<GameObject> hovered;
    Handle<GameObject> selected;
    Vector2 lastEventPosition;
    Vector3 lastWorldPosition;
    UICamera* lastHitCamera = nullptr;
    Vector2 lastMouse;
};

// Built on the first call, so a camera enabled during static initialisation elsewhere still finds
// it constructed.
State& S() {
    static State state;
    return state;
}

// Panel depth first, then widget depth: the order things are drawn in.
struct HitKey {
    // INT_MIN stands for no panel or no widget and ranks such an object below those that have one.
    int panelDepth = INT_MIN;
    int widgetDepth = INT_MIN;
    float distance = 0.0f;
    // The comparison is strict: a full tie beats nothing, so Raycast keeps the collider it met
    // first. Panel depth 2 with widget depth 0 beats panel depth 1 with widget depth 50, as a
    // later field counts only when the ones before it are equal.
    bool Beats(const HitKey& other) const {
        if (panelDepth != other.panelDepth) {
            return panelDepth > other.panelDepth;
        }
        if (widgetDepth != other.widgetDepth) {
            return widgetDepth > other.widgetDepth;
        }
        return distance < other.distance;
    }
};

// An enabled widget on the object itself decides the widget depth. Otherwise the highest depth
// among its child widgets does: a button with a background at 3 and a label at 5 competes as 5.
HitKey KeyOf(GameObject* object, float distance) {
    HitKey key;
    key.distance = distance;
    if (const UIWidget* w = object->GetComponent<UIWidget>(); w != nullptr && w->enabled()) {
        key.widgetDepth = w->depth();
    } else {
        for (const UIWidget* child : object->GetComponentsInChildren<UIWidget>()) {
            key.widgetDepth = std::max(key.widgetDepth, child->depth());
        }
    }
    if (const UIPanel* panel = object->GetComponentInParent<UIPanel>()) {
        key.panelDepth = panel->depth();
    }
    return key;
}

// Nested panels all have to agree: one enabled panel above that does not show the point is enough
// to reject the hit. Disabled panels are passed over, and without a panel nothing clips.
bool InsideClipping(GameObject* object, Vector3 point) {
    for (const UIPanel* panel : object->GetComponentsInParent<UIPanel>()) {
        if (panel->enabled() && !panel->IsVisible(point)) {
            return false;
        }
    }
    return true;
}

// Touches pass notify as false, so hoveredObject follows the finger without OnHover; only pointer
// moves send it. The new object is stored before the handlers run, so during OnHover(false)
// hoveredObject already gives the new one.
void SetHovered(GameObject* object, bool notify) {
    GameObject* previous = S().hovered.Get();
    if (previous == object) {
        return;
    }
    S().hovered = Handle<GameObject>(object);
    if (notify) {
        UICamera::Notify(previous, [](UIEventReceiver& r) { r.OnHover(false); });
        UICamera::Notify(object, [](UIEventReceiver& r) { r.OnHover(true); });
    }
}

void ProcessTouch(const QueuedInput& input) {
    State& s = S();
    // The entry stays in the map after release, because lastClicked and clickTime have to survive
    // until the next press with the same id for a double click to be seen.
    UICamera::MouseOrTouch& touch = s.touches[input.id];
    touch.id = input.id;
    s.currentTouch = &touch;
    s.lastEventPosition = input.position;
    const float now = Time::unscaledTime();

    if (input.phase == UICamera::TouchPhase::Began) {
        touch.pos = touch.lastPos = input.position;
        touch.delta = touch.totalDelta = {};
        touch.dragStarted = false;
        touch.isPressed = true;
        touch.pressTime = now;
        // Set before the press is delivered, so a handler can change it through currentTouch: None
        // suppresses the click, and Always keeps it possible beyond clickThreshold.
        touch.clickNotification = UICamera::ClickNotification::BasedOnDelta;
        GameObject* hit = UICamera::Raycast(input.position);
        touch.current = touch.pressed = touch.dragged = Handle<GameObject>(hit);
        SetHovered(hit, false);
        UICamera::Notify(hit, [](UIEventReceiver& r) { r.OnPress(true); });
        UICamera::onPress(hit, true);
        // A press on empty space gives a null hit and so clears the selection.
        if (s.selected.Get() != hit) {
            UICamera::SetSelectedObject(hit);
        }
        return;
    }
    // Moves and releases count only after a Began with the same id. After a Reset in mid-press the
    // rest of that touch is ignored.
    if (!touch.isPressed) {
        return;
    }
    touch.lastPos = touch.pos;
    touch.pos = input.position;
    touch.delta = touch.pos - touch.lastPos;
    // The sum is the net displacement from the press point, not the length of the path: 30 pixels
    // right and 30 back leave zero. A threshold passed on the way stays passed, as its flag is not
    // set back.
    touch.totalDelta += touch.delta;
    GameObject* over = UICamera::Raycast(input.position);
    SetHovered(over, false);

    if (input.phase == UICamera::TouchPhase::Moved || input.phase == UICamera::TouchPhase::Stationary) {
        // s.current is the camera the raycast just hit, or the front one on a miss, and supplies
        // both thresholds. With the defaults of 40 and 10, a move of 20 pixels starts a drag but
        // still leaves a click possible on release.
        if (touch.clickNotification == UICamera::ClickNotification::BasedOnDelta && s.current != nullptr &&
            touch.totalDelta.magnitude() > s.current->clickThreshold) {
            touch.clickNotification = UICamera::ClickNotification::None;
        }
        GameObject* dragged = touch.dragged.Get();
        if (!touch.dragStarted && s.current != nullptr && touch.totalDelta.magnitude() > s.current->dragThreshold) {
            touch.dragStarted = true;
            UICamera::Notify(dragged, [](UIEventReceiver& r) { r.OnDragStart(); });
            UICamera::Notify(over, [dragged](UIEventReceiver& r) { r.OnDragOver(dragged); });
        }
        if (touch.dragStarted) {
            GameObject* before = touch.current.Get();
            // touch.current still holds the object from the previous event, so a difference means
            // the finger crossed a border. The object it left hears OnDragOut before the one it
            // entered hears OnDragOver.
            if (before != over) {
                UICamera::Notify(before, [dragged](UIEventReceiver& r) { r.OnDragOut(dragged); });
                UICamera::Notify(over, [dragged](UIEventReceiver& r) { r.OnDragOver(dragged); });
            }
            const Vector2 delta = touch.delta;
            // A resting finger keeps its drag but sends no OnDrag.
            if (delta.sqrMagnitude() > 0.0f) {
                UICamera::Notify(touch.dragged.Get(), [delta](UIEventReceiver& r) { r.OnDrag(delta); });
            }
        }
        touch.current = Handle<GameObject>(over);
        return;
    }

    // Ended or canceled.
    touch.current = Handle<GameObject>(over);
    // Cleared before the release handlers run. These come in the order OnDrop, OnDragEnd,
    // OnPress(false), OnClick. A canceled touch gets no OnDrop and no click, but its drag and
    // press are still closed.
    touch.isPressed = false;
    GameObject* pressed = touch.pressed.Get();
    if (touch.dragStarted) {
        GameObject* dragged = touch.dragged.Get();
        if (input.phase == UICamera::TouchPhase::Ended) {
            UICamera::Notify(over, [dragged](UIEventReceiver& r) { r.OnDrop(dragged); });
        }
        UICamera::Notify(dragged, [](UIEventReceiver& r) { r.OnDragEnd(); });
    }
    UICamera::Notify(pressed, [](UIEventReceiver& r) { r.OnPress(false); });
    UICamera::onPress(pressed, false);
    // The handle is read again because the release handlers above may have destroyed the object. A
    // click also needs the finger to be over the object it pressed.
    if (input.phase == UICamera::TouchPhase::Ended && pressed != nullptr && pressed == touch.pressed.Get() &&
        touch.clickNotification != UICamera::ClickNotification::None && over == pressed) {
        const bool isDouble = touch.lastClicked.Get() == pressed && now - touch.clickTime < UICamera::doubleClickTime;
        // After a double click the time is pushed far back, so a third quick click starts a new
        // pair. With clicks at 1.0, 1.2 and 1.4 seconds and a limit of 0.25, the second is a
        // double click and the third a single one.
        touch.clickTime = isDouble ? -1000.0f : now;
        touch.lastClicked = Handle<GameObject>(pressed);
        UICamera::Notify(pressed, [](UIEventReceiver& r) { r.OnClick(); });
        UICamera::onClick(pressed);
        if (isDouble) {
            UICamera::Notify(pressed, [](UIEventReceiver& r) { r.OnDoubleClick(); });
        }
    }
    touch.pressed = touch.dragged = {};
    touch.dragStarted = false;
    // A lifted finger hovers over nothing; a pointer that moves there next says so.
    SetHovered(nullptr, false);
}

}  // namespace

// Looked up on each call, and null when the object has no Camera; list leaves such UI cameras out.
Camera* UICamera::cachedCamera() const {
    return gameObject() != nullptr ? gameObject()->GetComponent<Camera>() : nullptr;
}

UICamera* UICamera::current() {
    return S().current;
}

Camera* UICamera::currentCamera() {
    return S().current != nullptr ? S().current->cachedCamera() : nullptr;
}

UICamera::MouseOrTouch* UICamera::currentTouch() {
    return S().currentTouch;
}

int UICamera::currentTouchID() {
    // -100 means that no touch is being handled; -1 would be mistaken for the mouse.
    return S().currentTouch != nullptr ? S().currentTouch->id : -100;
}

UICamera::ControlScheme UICamera::currentScheme() {
    return S().scheme;
}

GameObject* UICamera::hoveredObject() {
    return S().hovered.Get();
}

GameObject* UICamera::selectedObject() {
    return S().selected.Get();
}

// Null deselects. The new selection is stored before the handlers run, so a handler that selects
// the same object again returns at once instead of recursing.
void UICamera::SetSelectedObject(GameObject* object) {
    GameObject* previous = S().selected.Get();
    if (previous == object) {
        return;
    }
    S().selected = Handle<GameObject>(object);
    Notify(previous, [](UIEventReceiver& r) { r.OnSelect(false); });
    Notify(object, [](UIEventReceiver& r) { r.OnSelect(true); });
}

Vector2 UICamera::lastEventPosition() {
    return S().lastEventPosition;
}

Vector3 UICamera::lastWorldPosition() {
    return S().lastWorldPosition;
}

// The result is a new vector without the cameras that lack an enabled Camera, so the sort can use
// cachedCamera without a null check. The sort is stable: cameras of equal depth keep the order in
// which they were enabled.
std::vector<UICamera*> UICamera::list() {
    std::vector<UICamera*> cameras;
    for (UICamera* c : S().cameras) {
        if (c->cachedCamera() != nullptr && c->cachedCamera()->enabled()) {
            cameras.push_back(c);
        }
    }
    std::stable_sort(cameras.begin(), cameras.end(),
                     [](UICamera* a, UICamera* b) { return a->cachedCamera()->depth > b->cachedCamera()->depth; });
    return cameras;
}

UICamera* UICamera::FindCameraForLayer(int layer) {
    for (UICamera* c : list()) {
        // The range test comes first, since shifting by a negative amount or by 32 and more is
        // undefined. Only the culling mask counts here, not eventReceiverMask.
        if (layer >= 0 && layer < 32 && (static_cast<unsigned>(c->cachedCamera()->cullingMask) & (1u << layer)) != 0) {
            return c;
        }
    }
    return nullptr;
}

// Colliders are gathered once and tested for each camera in turn. The first camera with a hit ends
// the search, so a lower camera is reached only when those above it have nothing at that point. A
// hit also sets the current camera; a miss leaves it and lastWorldPosition as they were.
GameObject* UICamera::Raycast(Vector2 screenPosition) {
    State& s = S();
    std::vector<BoxCollider*> colliders;
    for (GameObject* root : Scene::Active().GetRootGameObjects()) {
        for (BoxCollider* box : root->GetComponentsInChildren<BoxCollider>()) {
            if (box->enabled) {
                colliders.push_back(box);
            }
        }
    }
    for (UICamera* ui : list()) {
        Camera* camera = ui->cachedCamera();
        const Rect area = camera->pixelRect();
        if (!area.Contains(screenPosition)) {
            continue;
        }
        // The ray starts on the near plane at the screen point and runs along the camera's forward
        // axis, so all rays of one camera are parallel, as in an orthographic view.
        const Vector3 origin = camera->ScreenToWorldPoint({screenPosition.x, screenPosition.y, camera->nearClipPlane});
        const Vector3 direction = camera->transform()->forward();
        // A layer has to be in both masks: culling mask 0110 and receiver mask 0011 (binary) leave
        // only layer 1.
        const unsigned mask = static_cast<unsigned>(camera->cullingMask) & static_cast<unsigned>(ui->eventReceiverMask);
        GameObject* best = nullptr;
        HitKey bestKey;
        Vector3 bestPoint;
        for (BoxCollider* box : colliders) {
            GameObject* object = box->gameObject();
            if (object->layer < 0 || object->layer > 31 || (mask & (1u << object->layer)) == 0) {
                continue;
            }
            float distance = 0.0f;
            if (!box->Raycast(origin, direction, distance)) {
                continue;
            }
            const Vector3 point = origin + direction * distance;
            if (!InsideClipping(object, point)) {
                continue;
            }
            const HitKey key = KeyOf(object, distance);
            if (best == nullptr || key.Beats(bestKey)) {
                best = object;
                bestKey = key;
                bestPoint = point;
            }
        }
        if (best != nullptr) {
            s.lastWorldPosition = bestPoint;
            s.lastHitCamera = ui;
            s.current = ui;
            return best;
        }
    }
    return nullptr;
}

void UICamera::QueueTouch(int fingerId, TouchPhase phase, Vector2 screenPosition) {
    S().queue.push_back({InputKind::Touch, fingerId, phase, screenPosition, 0.0f});
}

void UICamera::QueueScroll(Vector2 screenPosition, float delta) {
    S().queue.push_back({InputKind::Scroll, -1, TouchPhase::Stationary, screenPosition, delta});
}

void UICamera::QueuePointer(Vector2 screenPosition) {
    S().queue.push_back({InputKind::Pointer, -1, TouchPhase::Moved, screenPosition, 0.0f});
}

void UICamera::ProcessInput() {
    State& s = S();
    // The engine's own input first (a window, a recording), then what was queued directly.
    std::deque<QueuedInput> engine;
    for (const Touch& touch : Input::touches()) {
        // Cast by number, which relies on both phase enums numbering their phases alike.
        const auto phase = static_cast<TouchPhase>(static_cast<int>(touch.phase));
        engine.push_back({InputKind::Touch, touch.fingerId, phase, touch.position, 0.0f});
    }
    const Vector2 mouse = Input::mousePosition();
    if (!(mouse == s.lastMouse)) {
        // Recorded even when touches suppress the pointer event, so the movement is not reported
        // late once the fingers are up.
        s.lastMouse = mouse;
        if (Input::touchCount() == 0) {
            engine.push_back({InputKind::Pointer, -1, TouchPhase::Moved, mouse, 0.0f});
        }
    }
    if (const Vector2 wheel = Input::mouseScrollDelta(); wheel.y != 0.0f) {
        engine.push_back({InputKind::Scroll, -1, TouchPhase::Stationary, mouse, wheel.y});
    }
    s.queue.insert(s.queue.begin(), engine.begin(), engine.end());
    // Events may queue more input; those wait for the next frame.
    std::deque<QueuedInput> batch;
    batch.swap(s.queue);
    const std::vector<UICamera*> cameras = list();
    for (const QueuedInput& input : batch) {
        // Each event starts from the front camera, because the Raycast of the event before may
        // have left another one current. Without cameras the batch is dropped, not kept for a
        // later frame.
        s.current = cameras.empty() ? nullptr : cameras.front();
        if (s.current == nullptr) {
            continue;
        }
        switch (input.kind) {
            case InputKind::Touch:
                s.scheme = input.id < 0 ? ControlScheme::Mouse : ControlScheme::Touch;
                ProcessTouch(input);
                break;
            case InputKind::Scroll: {
                // The wheel changes neither the control scheme nor the hovered object.
                s.lastEventPosition = input.position;
                GameObject* hit = Raycast(input.position);
                const float delta = input.delta;
                Notify(hit, [delta](UIEventReceiver& r) { r.OnScroll(delta); });
                break;
            }
            case InputKind::Pointer:
                s.scheme = ControlScheme::Mouse;
                s.lastEventPosition = input.position;
                SetHovered(Raycast(input.position), true);
                break;
        }
        s.currentTouch = nullptr;
    }
    s.current = nullptr;
}

Connection UICamera::Attach(Player& player) {
    return player.AddHook(FramePhase::Input, &UICamera::ProcessInput);
}

void UICamera::Notify(GameObject* target, const std::function<void(UIEventReceiver&)>& event) {
    if (target == nullptr) {
        return;
    }
    const Handle<GameObject> alive(target);
    // Collected first: a handler may add or remove components.
    std::vector<Handle<Component>> receivers;
    for (std::size_t i = 0; i < target->componentCount(); ++i) {
        Component* c = target->GetComponentAtIndex(i);
        if (dynamic_cast<UIEventReceiver*>(c) != nullptr) {
            receivers.emplace_back(c);
        }
    }
    for (const Handle<Component>& handle : receivers) {
        Component* c = handle.Get();
        // Checked before each receiver, as an earlier one may have destroyed the component or
        // destroyed or deactivated the target. The alive handle has to be tested before target is
        // dereferenced.
        if (c == nullptr || alive.Get() == nullptr || !target->activeInHierarchy()) {
            continue;
        }
        // Receivers that are not Behaviours have no enabled flag to hold them back.
        if (const auto* b = dynamic_cast<Behaviour*>(c); b != nullptr && !b->enabled()) {
            continue;
        }
        event(*dynamic_cast<UIEventReceiver*>(c));
    }
}

// Hover and selection are dropped without OnHover(false) or OnSelect(false), and all onClick and
// onPress listeners are removed. The camera list stays, because cameras register only in OnEnable
// and those already enabled would get no more input.
void UICamera::Reset() {
    State& s = S();
    s.queue.clear();
    s.touches.clear();
    s.currentTouch = nullptr;
    s.current = nullptr;
    s.hovered = {};
    s.selected = {};
    s.lastEventPosition = {};
    s.lastWorldPosition = {};
    s.scheme = ControlScheme::Touch;
    s.lastMouse = {};
    onClick.Clear();
    onPress.Clear();
}

void UICamera::OnEnable() {
    S().cameras.push_back(this);
}

// Erasing keeps the other cameras in their enabling order, which list relies on for equal depths.
void UICamera::OnDisable() {
    auto& cameras = S().cameras;
    cameras.erase(std::remove(cameras.begin(), cameras.end(), this), cameras.end());
}

}  // namespace Engine
