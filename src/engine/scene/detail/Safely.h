#pragma once

#include <exception>
#include <string>
#include <utility>

#include "engine/base/Log.h"

namespace Engine::detail {

// Runs a callback of game code; what it throws is logged and the frame goes on.
template <class Call>
bool Safely(const char* place, Call&& call) {
    try {
        std::forward<Call>(call)();
        return true;
    } catch (const std::exception& error) {
        Log::Exception(error);
    } catch (...) {
        Log::Exception(std::string(place) + ": unknown exception");
    }
    return false;
}

}  // namespace Engine::detail
