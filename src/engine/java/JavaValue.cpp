/*
 * Turns values and their types into the text used in error messages. Strings are quoted and longs
 * and floats carry a suffix, so 5, 5L and "5" can be told apart.
 */
#include "engine/java/JavaValue.h"

#include <charconv>

namespace Engine {
namespace {

template <class T>
std::string Shortest(T value) {
    // The shortest form of a float or double fits well within 64 characters, so the error code is
    // not examined.
    char text[64];
    auto result = std::to_chars(text, text + sizeof text, value);
    return std::string(text, result.ptr);
}

}  // namespace

std::string_view JavaValue::TypeName(Type type) {
    switch (type) {
        case Type::Null:
            return "null";
        case Type::Bool:
            return "boolean";
        case Type::Int:
            return "int";
        case Type::Long:
            return "long";
        case Type::Float:
            return "float";
        case Type::Double:
            return "double";
        case Type::String:
            return "string";
        case Type::Object:
            return "object";
    }
    return "?";
}

// Asking for an int from a long 5 reads "expected int, got long 5L".
void JavaValue::Mismatch(Type wanted) const {
    throw JavaException("JavaValue::As: expected " + std::string(TypeName(wanted)) + ", got " +
                        std::string(TypeName(GetType())) + " " + ToString());
}

std::string JavaValue::ToString() const {
    switch (GetType()) {
        case Type::Null:
            return "null";
        case Type::Bool:
            return integer != 0 ? "true" : "false";
        case Type::Int:
            return std::to_string(integer);
        case Type::Long:
            return std::to_string(integer) + "L";
        case Type::Float:
            // Floats are held as double; casting back first prints 0.1f rather than the digits of
            // the widened value.
            return Shortest(static_cast<float>(real)) + "f";
        case Type::Double:
            return Shortest(real);
        case Type::String:
            return "\"" + text + "\"";
        case Type::Object:
            return object.ClassName() + "#" + std::to_string(object.Id());
    }
    return "?";
}

}  // namespace Engine
