#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <type_traits>
#include <vector>

#include "engine/base/Object.h"
#include "engine/base/OrderedSet.h"
#include "engine/gesture/Gesture.h"

namespace Engine {

namespace detail {
template <auto Method>
struct GestureHandlerTag {
    static constexpr char id = 0;
};
}  // namespace detail

// A handler of one gesture event, known by its identity rather than by its callable, so that
// adding the same member of the same object twice has no effect and removing it finds it.
class GestureHandler {
public:
    using Function = std::function<void(const Gesture&)>;

    // Any callable under a chosen identity (tests, scripts).
    GestureHandler(const void* identity, Function function)
        : method(identity), call(std::make_shared<const Function>(std::move(function))) {}

    // A member function of an object. An engine object is held by handle and skipped once
    // destroyed; any other target must outlive its subscription.
    template <auto Method, class T>
    static GestureHandler Bind(T* target) {
        Function function;
        if constexpr (std::is_base_of_v<Object, T>) {
            function = [weak = Handle<T>(target)](const Gesture& gesture) {
                if (T* object = weak.Get()) {
                    std::invoke(Method, object, gesture);
                }
            };
        } else {
            function = [target](const Gesture& gesture) { std::invoke(Method, target, gesture); };
        }
        GestureHandler handler(&detail::GestureHandlerTag<Method>::id, std::move(function));
        handler.instance = target;
        return handler;
    }

    void operator()(const Gesture& gesture) const {
        if (*call) {
            (*call)(gesture);
        }
    }
    bool operator==(const GestureHandler& other) const {
        return method == other.method && instance == other.instance;
    }
    std::size_t Hash() const {
        return std::hash<const void*>{}(method) * 31u ^ std::hash<const void*>{}(instance);
    }

private:
    const void* method = nullptr;
    const void* instance = nullptr;
    // Shared, so the copy each dispatch makes allocates nothing.
    std::shared_ptr<const Function> call;
};

struct GestureHandlerHash {
    std::size_t operator()(const GestureHandler& handler) const { return handler.Hash(); }
};

// The handlers of one gesture event: each at most once, called in the order they subscribed.
// A dispatch calls a copy of the set, so a handler may subscribe or unsubscribe any handler
// (itself too) and the change applies from the next dispatch; a handler that throws is logged
// and the others still run. Main thread only.
class GestureHandlerQueue : public OrderedSet<GestureHandler, GestureHandlerHash> {
public:
    void Call(const Gesture& gesture);

private:
    // Reused by every dispatch; a dispatch raised from inside a handler copies into its own list.
    std::vector<GestureHandler> tempHandlers;
    bool calling = false;
};

}  // namespace Engine
