#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>

#include "engine/base/Object.h"

namespace Engine {

// The id of a tween, or a key naming tweens by id or target: nothing, an integer, a number, a string
// or an object's identity (its address; the scripting layer maps its own values onto these).
// Integers and numbers compare by value, so 3 and 3.0 are the same id.
class TweenId {
public:
    TweenId() = default;
    template <class Integer, std::enable_if_t<std::is_integral_v<Integer>, int> = 0>
    TweenId(Integer value) : value(static_cast<std::int64_t>(value)) {}
    TweenId(double value) : value(value) {}
    TweenId(std::string value) : value(std::move(value)) {}
    TweenId(std::string_view value) : value(std::string(value)) {}
    TweenId(const char* value) : value(std::string(value == nullptr ? "" : value)) {}
    TweenId(const void* identity) : value(Identity{identity}) {}
    template <class T>
    TweenId(const Handle<T>& object) : value(Identity{object.Get()}) {}

    bool IsEmpty() const { return std::holds_alternative<std::monostate>(value); }
    bool IsIdentity() const { return std::holds_alternative<Identity>(value); }
    // The identity, or nullptr when the id is not an identity.
    const void* AsIdentity() const {
        const Identity* identity = std::get_if<Identity>(&value);
        return identity != nullptr ? identity->address : nullptr;
    }

    bool operator==(const TweenId& other) const {
        if (IsNumber() && other.IsNumber()) {
            return AsNumber() == other.AsNumber();
        }
        return value == other.value;
    }

private:
    struct Identity {
        const void* address;
        bool operator==(const Identity&) const = default;
    };

    bool IsNumber() const {
        return std::holds_alternative<std::int64_t>(value) || std::holds_alternative<double>(value);
    }
    double AsNumber() const {
        if (const std::int64_t* integer = std::get_if<std::int64_t>(&value)) {
            return static_cast<double>(*integer);
        }
        return std::get<double>(value);
    }

    std::variant<std::monostate, std::int64_t, double, std::string, Identity> value;
};

}  // namespace Engine
