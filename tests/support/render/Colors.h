#pragma once

#include "engine/base/Color.h"

// Opaque colours the picture tests paint with and expect back.
namespace PlomTest::Colors {

inline constexpr Engine::Color32 red{255, 0, 0, 255};
inline constexpr Engine::Color32 green{0, 255, 0, 255};
inline constexpr Engine::Color32 blue{0, 0, 255, 255};
inline constexpr Engine::Color32 black{0, 0, 0, 255};
inline constexpr Engine::Color32 white{255, 255, 255, 255};

}  // namespace PlomTest::Colors
