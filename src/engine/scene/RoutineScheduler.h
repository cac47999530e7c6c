#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "engine/scene/Routine.h"

namespace Engine {

class Behaviour;

// Runs the frame routines of the scene. A routine runs at once up to its first wait, then is
// resumed by Tick (the player's routine step) when its wait is over. A routine that throws is
// logged and stops; its waiters go on. Main thread only; owned by the Scene.
class RoutineScheduler {
public:
    RoutineScheduler() = default;
    ~RoutineScheduler();
    RoutineScheduler(const RoutineScheduler&) = delete;
    RoutineScheduler& operator=(const RoutineScheduler&) = delete;

    Coroutine Start(Behaviour* owner, Routine routine);
    // Stopping a routine that is running right now takes effect when it next waits.
    void Stop(const Coroutine& coroutine);
    void StopAll(const Behaviour* owner);
    void Tick();
    std::size_t Count() const;
    bool ticking() const { return tickDepth > 0; }
    // Stops everything without running any more of it.
    void Clear();

private:
    void Resume(std::shared_ptr<detail::RoutineState> state);
    void Finish(std::shared_ptr<detail::RoutineState> state);
    bool IsReady(detail::RoutineState& state) const;
    void Compact();

    std::vector<std::shared_ptr<detail::RoutineState>> routines;
    int tickDepth = 0;
};

}  // namespace Engine
