#pragma once

namespace GameCore {

// One unit of cooperative work run by a TaskPool: Start() is called once when the task gets a slot,
// and the pool polls IsDone() every frame after that. Main thread only.
class Task {
public:
    Task() = default;
    virtual ~Task() = default;
    Task(const Task&) = delete;
    Task& operator=(const Task&) = delete;

    virtual bool IsDone() const { return isDone; }
    virtual void Start() = 0;

protected:
    virtual void SetIsDone(bool value) { isDone = value; }

private:
    bool isDone = false;
};

}  // namespace GameCore
