#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include "BenchRatio.h"
#include "engine/gesture/GestureRecognizer.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Input.h"
#include "engine/scene/Scene.h"

using namespace Engine;

namespace {

constexpr int Fingers = 10;
constexpr int Handlers = 200;

// A listener's shape: hears every gesture, keeps those on its own object.
class Listener : public Cloneable<Listener, Behaviour> {
public:
    int heard = 0;
    void Hear(const Gesture& gesture) { heard += gesture.pickedObject.Get() == gameObject(); }
};

std::vector<GameObject*> targets;

void Setup() {
    Scene::Reset();
    GestureRecognizer::Reset();
    Input::Reset();
    targets.clear();
    for (int i = 0; i < Handlers; ++i) {
        GameObject* object = GameObject::Create("target");
        targets.push_back(object);
        Listener* listener = object->AddComponent<Listener>();
        for (int type = 0; type < GestureTypeCount; ++type) {
            GestureRecognizer::On(static_cast<GestureType>(type)).Add(GestureHandler::Bind<&Listener::Hear>(listener));
        }
    }
    // The object under each finger, as the UI camera would answer.
    GestureRecognizer::AddPicker([](Vector2 p) { return targets[static_cast<std::size_t>(p.x) % targets.size()]; });
}

void Press() {
    for (int f = 0; f < Fingers; ++f) {
        Input::Queue(InputEvent{InputEvent::Kind::TouchDown, f, {f * 50.0f, 100}});
    }
}

// One frame: every finger moved, the input step, then recognition and dispatch.
void BM_GestureFrame(benchmark::State& state) {
    Setup();
    Press();
    double now = 0.0;
    int frame = 0;
    double longest = 0.0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        ++frame;
        for (int f = 0; f < Fingers; ++f) {
            Input::Queue(InputEvent{InputEvent::Kind::TouchMove, f, {f * 50.0f + (frame % 200), 100.0f + (frame % 50)}});
        }
        Input::Update();
        GestureRecognizer::Process(Input::touches(), now += 1.0 / 60.0);
        const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
        longest = std::max(longest, spent.count());
    }
    state.counters["longest_frame_us"] = longest;
    Scene::Reset();
    GestureRecognizer::Reset();
    Input::Reset();
}
BENCHMARK(BM_GestureFrame);

// The baseline: the same records (a drag and a touch-down per finger, picked) handed straight to
// the same 200 listeners through a plain list of functions holding them by handle: the handlers'
// own work without recognition, the handler queues' copy or the guard.
void BM_PlainDelivery(benchmark::State& state) {
    Setup();
    std::vector<std::function<void(const Gesture&)>> handlers;
    for (GameObject* target : targets) {
        handlers.emplace_back([listener = Handle<Listener>(target->GetComponent<Listener>())](const Gesture& g) {
            if (Listener* each = listener.Get()) {
                each->Hear(g);
            }
        });
    }
    Gesture gesture;
    int frame = 0;
    for (auto _ : state) {
        ++frame;
        for (int f = 0; f < Fingers; ++f) {
            gesture.fingerIndex = f;
            gesture.position = {f * 50.0f + (frame % 200), 100.0f + (frame % 50)};
            gesture.pickedObject = Handle<GameObject>(GestureRecognizer::Pick(gesture.position));
            for (int record = 0; record < 2; ++record) {
                for (const auto& handler : handlers) {
                    handler(gesture);
                }
            }
        }
        benchmark::ClobberMemory();
    }
    Scene::Reset();
    GestureRecognizer::Reset();
}
BENCHMARK(BM_PlainDelivery);

}  // namespace

PLOM_RATIO(gesture_frame, "BM_GestureFrame", "BM_PlainDelivery");
PLOM_BENCH_MAIN()
