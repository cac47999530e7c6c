/*
 * Carries one Java value by tag: the constructor picked by the C++ type sets the tag and fills the
 * one member that tag uses, and As reads that member back under the tag's rules. The JavaObject
 * templates at the end are the typed front of the untyped calls: they wrap arguments into
 * JavaValue, go through CallMethod, GetField or SetField, and unwrap results with As. Their bodies
 * stand here because they need a complete JavaValue, which itself holds a JavaObject by value.
 */
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/java/JavaException.h"
#include "engine/java/JavaObject.h"

namespace Engine {

// An argument or result of a Java call: null, boolean, int, long, float, double, string or object.
// As<T> converts as the device's bridge does: null gives T's empty value (false, 0, "", a null
// object); int widens to long and float to double; any other mismatch throws JavaException.
class JavaValue {
public:
    enum class Type { Null, Bool, Int, Long, Float, Double, String, Object };

    JavaValue() = default;
    // Without this overload a literal nullptr would pick const char* and build a string from a
    // null pointer.
    JavaValue(std::nullptr_t) {}
    JavaValue(bool value) : type(Type::Bool), integer(value ? 1 : 0) {}
    JavaValue(std::int32_t value) : type(Type::Int), integer(value) {}
    JavaValue(std::int64_t value) : type(Type::Long), integer(value) {}
    JavaValue(float value) : type(Type::Float), real(value) {}
    JavaValue(double value) : type(Type::Double), real(value) {}
    JavaValue(std::string value) : type(Type::String), text(std::move(value)) {}
    JavaValue(std::string_view value) : type(Type::String), text(value) {}
    // Without this overload a string literal would turn into bool, since a pointer-to-bool
    // conversion beats a class conversion. The pointer must not be null.
    JavaValue(const char* value) : type(Type::String), text(value) {}
    // The type member is declared before object, so it is initialised first and IsNull is asked
    // before value is moved away.
    JavaValue(JavaObject value)
        : type(value.IsNull() ? Type::Null : Type::Object), object(std::move(value)) {}

    Type GetType() const { return type; }
    bool IsNull() const { return type == Type::Null; }
    static std::string_view TypeName(Type type);

    template <class T>
    T As() const;

    // For call logs: null, true, 42, 42L, 1.5f, 1.5, "text", com.x.Y#3.
    std::string ToString() const;
    // Members a type does not use keep their defaults, so comparing them all is enough. The type
    // counts too: Int 1 and Long 1 differ.
    bool operator==(const JavaValue& other) const {
        return type == other.type && integer == other.integer && real == other.real && text == other.text &&
               object == other.object;
    }

private:
    [[noreturn]] void Mismatch(Type wanted) const;

    // Plain members rather than a variant: GCC 12 warns falsely about variant copies at -O1.
    Type type = Type::Null;
    std::int64_t integer = 0;
    double real = 0.0;
    std::string text;
    JavaObject object;
};

template <class T>
T JavaValue::As() const {
    using U = std::remove_cvref_t<T>;
    // Call<void> lands here: the result is dropped whatever its type, with no mismatch check.
    if constexpr (std::is_void_v<U>) {
        return;
    } else {
        if (IsNull()) {
            return U{};
        }
        if constexpr (std::is_same_v<U, bool>) {
            if (type == Type::Bool)
                return integer != 0;
            Mismatch(Type::Bool);
        } else if constexpr (std::is_same_v<U, std::int32_t>) {
            if (type == Type::Int)
                return static_cast<std::int32_t>(integer);
            Mismatch(Type::Int);
        } else if constexpr (std::is_same_v<U, std::int64_t>) {
            // Only widening is done: Int 7 reads as 7 here, but a Long asked for as int throws
            // however small it is.
            if (type == Type::Long || type == Type::Int)
                return integer;
            Mismatch(Type::Long);
        } else if constexpr (std::is_same_v<U, float>) {
            if (type == Type::Float)
                return static_cast<float>(real);
            Mismatch(Type::Float);
        } else if constexpr (std::is_same_v<U, double>) {
            if (type == Type::Double || type == Type::Float)
                return real;
            Mismatch(Type::Double);
        } else if constexpr (std::is_same_v<U, std::string>) {
            if (type == Type::String)
                return text;
            Mismatch(Type::String);
        } else if constexpr (std::is_same_v<U, JavaObject>) {
            if (type == Type::Object)
                return object;
            Mismatch(Type::Object);
        } else if constexpr (std::is_same_v<U, JavaValue>) {
            return *this;
        } else {
            // The condition depends on U, so it fails only when As is instantiated with an
            // unsupported type.
            static_assert(!sizeof(U*), "JavaValue::As: not a Java type");
        }
    }
}

template <class R, class... Args>
R JavaObject::Call(const std::string& method, Args&&... args) const {
    // Each argument picks its own constructor, so Call<bool>("m", 1, "x") passes an Int and a
    // String.
    return CallMethod(method, std::vector<JavaValue>{JavaValue(std::forward<Args>(args))...})
        .template As<R>();
}

template <class T>
T JavaObject::Get(const std::string& field) const {
    return GetField(field).template As<T>();
}

template <class T>
void JavaObject::Set(const std::string& field, T&& value) const {
    SetField(field, JavaValue(std::forward<T>(value)));
}

}  // namespace Engine
