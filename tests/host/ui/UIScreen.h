/*
 * Fixture that builds a small UI scene for widget tests: a root, a camera that takes touches, and
 * a panel that test objects hang under. Tests add widgets through Add, then drive them with Touch,
 * Tap and Frames, all of which advance the same player. Nothing queued is handled until a frame
 * runs, so Touch runs one itself.
 */
#pragma once

#include <memory>

#include "engine/render/Camera.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UITexture.h"
#include "host/app/HostAssembly.h"
#include "support/process/ResetProcess.h"

namespace PlomTest {

// A 100 x 100 screen with one UI pixel per screen pixel and the origin at its centre, driven by
// the product's frame; touches go through the UI camera.
class UIScreenTest : public ProcessTest {
protected:
    void SetUp() override {
        Engine::Screen::SetResolution(100, 100);
        player = std::make_unique<Engine::Player>();
        frame = GameCore::AttachHostFrame(*player);
        Engine::GameObject* rootObject = Engine::GameObject::Create("UI Root");
        auto* root = rootObject->AddComponent<Engine::UIRoot>();
        // Matching the 100 x 100 resolution makes one UI unit one pixel.
        root->manualWidth = root->manualHeight = 100;
        Engine::GameObject* cameraObject = Engine::GameObject::Create("Camera");
        cameraObject->transform()->SetParent(rootObject->transform(), false);
        cameraObject->transform()->SetLocalPosition({0, 0, -100});
        cameraObject->AddComponent<Engine::Camera>()->orthographicSize = 1;
        cameraObject->AddComponent<Engine::UICamera>();
        Engine::GameObject* panelObject = Engine::GameObject::Create("Panel");
        panelObject->transform()->SetParent(rootObject->transform(), false);
        panel = panelObject->AddComponent<Engine::UIPanel>();
    }
    void TearDown() override {
        // The frame connection is dropped while the player it was attached to still exists.
        frame = {};
        player.reset();
    }

    // A white 20 x 20 widget with a collider at (x, y), carrying T.
    template <class T>
    T* Add(const char* name, float x, float y) {
        Engine::GameObject* object = Engine::GameObject::Create(name);
        object->transform()->SetParent(panel->transform(), false);
        object->transform()->SetLocalPosition({x, y, 0});
        auto* widget = object->AddComponent<Engine::UITexture>();
        auto white = Engine::MakeObject<Engine::Texture2D>(2, 2);
        for (int i = 0; i < 4; ++i) {
            (void)white->SetPixel(i % 2, i / 2, {255, 255, 255, 255});
        }
        widget->SetMainTexture(white);
        widget->SetDimensions(20, 20);
        object->AddComponent<Engine::BoxCollider>();
        widget->autoResizeBoxCollider = true;
        // Called once the size and the collider are both in place, so the collider covers the 20 x
        // 20 widget before the first touch.
        widget->ResizeCollider();
        // T comes last, so the widget and collider already exist when it is added.
        return object->AddComponent<T>();
    }

    void Frames(int count) {
        for (int i = 0; i < count; ++i) {
            player->Frame();
        }
    }
    // Adding 50 moves the origin from the centre to the screen's corner: a target at (-30, 0) is
    // touched at (20, 50). This uses the local position, so it holds only for direct children of
    // the unmoved panel.
    void Touch(Engine::Component* target, Engine::UICamera::TouchPhase phase) {
        const Engine::Vector3 p = target->transform()->localPosition();
        Engine::UICamera::QueueTouch(0, phase, {p.x + 50, p.y + 50});
        player->Frame();
    }
    // Takes two frames, which counts towards any timing under test.
    void Tap(Engine::Component* target) {
        Touch(target, Engine::UICamera::TouchPhase::Began);
        Touch(target, Engine::UICamera::TouchPhase::Ended);
    }

    std::unique_ptr<Engine::Player> player;
    Engine::ScopedConnection frame;
    Engine::UIPanel* panel = nullptr;
};

}  // namespace PlomTest
