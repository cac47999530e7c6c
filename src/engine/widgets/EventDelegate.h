#pragma once

#include <functional>
#include <utility>
#include <vector>

namespace Engine {

// One entry of a toolkit callback list (a button's onClick, a tweener's onFinished): a callable,
// optionally removed after its first call.
class EventDelegate {
public:
    EventDelegate() = default;
    explicit EventDelegate(std::function<void()> callback, bool oneShot = false)
        : callback(std::move(callback)), oneShot(oneShot) {}

    std::function<void()> callback;
    bool oneShot = false;

    bool isValid() const { return static_cast<bool>(callback); }
    bool operator==(const EventDelegate& other) const = delete;

    // Calls every valid entry in order on a copy of the list, so entries may change the list;
    // one-shot entries are removed from it afterwards.
    static void Execute(std::vector<EventDelegate>& list) {
        const std::vector<EventDelegate> calls = list;
        std::erase_if(list, [](const EventDelegate& d) { return d.oneShot; });
        for (const EventDelegate& d : calls) {
            if (d.callback) {
                d.callback();
            }
        }
    }
};

}  // namespace Engine
