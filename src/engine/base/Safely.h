#pragma once

#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "engine/base/Log.h"

namespace Engine {

// Runs outside code (a game callback, a script hook, a handler) whose failure must not end the
// caller: what it throws is logged as one exception line and false comes back. The line is the
// exception's own text, or "place: text" when `prefixed`; a throw of another type logs "place:
// unknown exception".
template <class Call>
bool Safely(std::string_view place, Call&& call, bool prefixed = false) {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (const std::exception& error) {
        if (prefixed) {
            Log::Exception(std::string(place) + ": " + error.what());
        } else {
            Log::Exception(error);
        }
    } catch (...) {
        Log::Exception(std::string(place) + ": unknown exception");
    }
    return false;
}

}  // namespace Engine
