#pragma once

#include "engine/native/NativeTouchEvent.h"

namespace QVEngine::Android {

// The host's name for the native library's touch record. X and Y are pixels of the start-up
// resolution until Input::Update converts them.
using AndroidTouchEvent = ::Engine::NativeTouchEvent;

}  // namespace QVEngine::Android
