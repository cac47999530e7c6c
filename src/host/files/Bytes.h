#pragma once

#include <cstdint>
#include <vector>

namespace GameCore {

// A byte array as the file services hand it to callers and scripts.
using Bytes = std::vector<std::uint8_t>;

}  // namespace GameCore
