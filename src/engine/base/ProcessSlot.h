#pragma once

#include <memory>
#include <new>
#include <utility>

namespace Engine {

// The slot of a process-wide instance, which static destruction never touches: the instance goes
// only when its owner resets the slot. Torn down at exit, it would go in an order nobody chose,
// after statics it still reaches, and a reset from a later destructor would free it twice.
// Anything still held at exit is left to the process's end. Main thread only.
template <class T>
class ProcessSlot {
public:
    ProcessSlot() { new (&storage) std::unique_ptr<T>(); }
    ~ProcessSlot() = default;
    ProcessSlot(const ProcessSlot&) = delete;
    ProcessSlot& operator=(const ProcessSlot&) = delete;

    std::unique_ptr<T>& operator*() { return *std::launder(reinterpret_cast<std::unique_ptr<T>*>(&storage)); }
    std::unique_ptr<T>* operator->() { return &**this; }

private:
    alignas(std::unique_ptr<T>) unsigned char storage[sizeof(std::unique_ptr<T>)];
};

}  // namespace Engine
