#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

namespace GameCore {

// One event listener: a callback taking the event type, plus the identity by which adding and
// removing find it again. Two listeners are equal when they name the same free function, the same
// method of the same object, or the same caller-given key (the script bridge passes the identity of
// the script function). A listener built from a bare callable equals only its own copies.
class ListenerDelegate {
public:
    using Function = std::function<void(const std::string& type)>;

    ListenerDelegate() = default;
    ListenerDelegate(void (*function)(const std::string&))
        : function(function), identity{reinterpret_cast<const void*>(function), nullptr, 0} {}
    explicit ListenerDelegate(Function function)
        : function(std::move(function)), identity{nullptr, nullptr, NextSerial()} {}
    ListenerDelegate(const void* key, Function function)
        : function(std::move(function)), identity{key, nullptr, 0} {}

    // A method of an object held by shared pointer; the object is held weakly and a call after it
    // is gone does nothing.
    template <auto Method, class T>
    static ListenerDelegate Bind(const std::shared_ptr<T>& target) {
        std::weak_ptr<T> weak = target;
        ListenerDelegate listener([weak](const std::string& type) {
            if (auto object = weak.lock()) {
                std::invoke(Method, object.get(), type);
            }
        });
        listener.identity = {&Tag<Method>::id, target.get(), 0};
        return listener;
    }

    explicit operator bool() const { return static_cast<bool>(function); }
    void operator()(const std::string& type) const {
        if (function) {
            function(type);
        }
    }
    bool operator==(const ListenerDelegate& other) const { return identity == other.identity; }

private:
    template <auto Method>
    struct Tag {
        static constexpr char id = 0;
    };

    struct Identity {
        const void* function = nullptr;
        const void* target = nullptr;
        std::uint64_t serial = 0;
        bool operator==(const Identity&) const = default;
    };

    static std::uint64_t NextSerial() {
        static std::atomic<std::uint64_t> serial{1};
        return serial.fetch_add(1);
    }

    Function function;
    Identity identity;
};

}  // namespace GameCore
