#pragma once

#include <stdexcept>
#include <string>

namespace Engine {

// Thrown for conditions that should never happen in normal use (misuse, a destroyed object reached
// through a handle). Messages name the place first: "Transform::SetParent: parent is a child".
class Exception : public std::runtime_error {
public:
    explicit Exception(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace Engine
