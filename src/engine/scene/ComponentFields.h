#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"

namespace Engine {

class Component;

enum class FieldType { Bool, Int, Float, String, Vector2, Vector3, Vector4, Color, Object };

// One value of an exported field; the alternatives follow FieldType's order.
using FieldValue =
    std::variant<bool, int, float, std::string, Vector2, Vector3, Vector4, Color, std::shared_ptr<Object>>;

// A named field of a component type, read and written through FieldValue. set returns false when
// the value has the wrong alternative or (for objects) the wrong class; null objects are accepted.
struct ComponentField {
    std::string name;
    FieldType type = FieldType::Int;
    std::function<FieldValue(const Component&)> get;
    std::function<bool(Component&, const FieldValue&)> set;
};

// Exported fields per registered component type name, so documents (prefabs) can author any
// component the ComponentRegistry can make. Register a type's fields next to its registry entry.
// Main thread only.
class ComponentFields {
public:
    // Adding a field name again replaces it; fields keep the order they were first added.
    static void Add(std::string_view typeName, ComponentField field);

    // A public data member: Add<Spinner>("Spinner", "speed", &Spinner::speed).
    template <class T, class V>
    static void Add(std::string_view typeName, std::string fieldName, V T::*member);

    // A field reached through accessors: get(const T&) -> V and set(T&, V), which returns nothing
    // or false to refuse the value.
    template <class T, class V, class Get, class Set>
    static void AddAccessor(std::string_view typeName, std::string fieldName, Get get, Set set);

    // An object field of class U through accessors: get(const T&) -> shared_ptr<U> and
    // set(T&, shared_ptr<U>). An object of another class is refused, so a document naming the
    // wrong asset fails to load rather than clearing the field.
    template <class T, class U, class Get, class Set>
    static void AddObjectAccessor(std::string_view typeName, std::string fieldName, Get get, Set set);

    // nullptr when the type or the field is unknown.
    static const ComponentField* Find(std::string_view typeName, std::string_view fieldName);
    static std::vector<std::string> Names(std::string_view typeName);
    static bool Remove(std::string_view typeName);
    static void Reset();
};

namespace detail {

template <class V>
struct FieldTypeOf;
template <>
struct FieldTypeOf<bool> : std::integral_constant<FieldType, FieldType::Bool> {};
template <>
struct FieldTypeOf<int> : std::integral_constant<FieldType, FieldType::Int> {};
template <>
struct FieldTypeOf<float> : std::integral_constant<FieldType, FieldType::Float> {};
template <>
struct FieldTypeOf<std::string> : std::integral_constant<FieldType, FieldType::String> {};
template <>
struct FieldTypeOf<Vector2> : std::integral_constant<FieldType, FieldType::Vector2> {};
template <>
struct FieldTypeOf<Vector3> : std::integral_constant<FieldType, FieldType::Vector3> {};
template <>
struct FieldTypeOf<Vector4> : std::integral_constant<FieldType, FieldType::Vector4> {};
template <>
struct FieldTypeOf<Color> : std::integral_constant<FieldType, FieldType::Color> {};
template <class U>
struct FieldTypeOf<std::shared_ptr<U>> : std::integral_constant<FieldType, FieldType::Object> {
    static_assert(std::is_base_of_v<Object, U>);
};

template <class V>
struct IsObjectField : std::false_type {};
template <class U>
struct IsObjectField<std::shared_ptr<U>> : std::true_type {
    using Pointee = U;
};

}  // namespace detail

template <class T, class V>
void ComponentFields::Add(std::string_view typeName, std::string fieldName, V T::*member) {
    ComponentField field;
    field.name = std::move(fieldName);
    field.type = detail::FieldTypeOf<V>::value;
    field.get = [member](const Component& component) -> FieldValue {
        const auto* typed = dynamic_cast<const T*>(&component);
        if constexpr (detail::IsObjectField<V>::value) {
            return typed != nullptr ? std::shared_ptr<Object>(typed->*member) : std::shared_ptr<Object>();
        } else {
            return typed != nullptr ? FieldValue(typed->*member) : FieldValue(V{});
        }
    };
    field.set = [member](Component& component, const FieldValue& value) {
        auto* typed = dynamic_cast<T*>(&component);
        if (typed == nullptr) {
            return false;
        }
        if constexpr (detail::IsObjectField<V>::value) {
            const auto* object = std::get_if<std::shared_ptr<Object>>(&value);
            if (object == nullptr) {
                return false;
            }
            using Pointee = typename detail::IsObjectField<V>::Pointee;
            auto cast = std::dynamic_pointer_cast<Pointee>(*object);
            if (*object != nullptr && cast == nullptr) {
                return false;
            }
            typed->*member = std::move(cast);
        } else {
            const auto* plain = std::get_if<V>(&value);
            if (plain == nullptr) {
                return false;
            }
            typed->*member = *plain;
        }
        return true;
    };
    Add(typeName, std::move(field));
}

template <class T, class V, class Get, class Set>
void ComponentFields::AddAccessor(std::string_view typeName, std::string fieldName, Get get, Set set) {
    ComponentField field;
    field.name = std::move(fieldName);
    field.type = detail::FieldTypeOf<V>::value;
    field.get = [get](const Component& component) -> FieldValue {
        const auto* typed = dynamic_cast<const T*>(&component);
        return typed != nullptr ? FieldValue(get(*typed)) : FieldValue(V{});
    };
    field.set = [set](Component& component, const FieldValue& value) {
        auto* typed = dynamic_cast<T*>(&component);
        const V* plain = std::get_if<V>(&value);
        if (typed == nullptr || plain == nullptr) {
            return false;
        }
        if constexpr (std::is_void_v<std::invoke_result_t<const Set&, T&, const V&>>) {
            set(*typed, *plain);
            return true;
        } else {
            return static_cast<bool>(set(*typed, *plain));
        }
    };
    Add(typeName, std::move(field));
}

template <class T, class U, class Get, class Set>
void ComponentFields::AddObjectAccessor(std::string_view typeName, std::string fieldName, Get get, Set set) {
    static_assert(std::is_base_of_v<Object, U>);
    AddAccessor<T, std::shared_ptr<Object>>(
        typeName, std::move(fieldName), [get](const T& c) { return std::shared_ptr<Object>(get(c)); },
        [set](T& c, const std::shared_ptr<Object>& value) {
            auto cast = std::dynamic_pointer_cast<U>(value);
            if (value != nullptr && cast == nullptr) {
                return false;
            }
            set(c, std::move(cast));
            return true;
        });
}

}  // namespace Engine
