#pragma once

#include <string>

#include "host/files/Crypto.h"

namespace PlomTest {

// The hex digest the host's update lists and scripts compare.
inline std::string Md5(const std::string& bytes) {
    return GameCore::Crypto::md5bytes(bytes.data(), bytes.size());
}

}  // namespace PlomTest
