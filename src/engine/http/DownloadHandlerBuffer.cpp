#include "engine/http/DownloadHandlerBuffer.h"

#include <algorithm>

namespace Engine {

namespace {

// A declared length is outside input; reserving all of it up front would let a server make us
// allocate anything it names.
constexpr uint64_t maxReserve = 64ull * 1024 * 1024;

}  // namespace

bool DownloadHandlerBuffer::ReceiveData(const uint8_t* data, std::size_t length) {
    bytes.insert(bytes.end(), data, data + length);
    return true;
}

void DownloadHandlerBuffer::ReceiveContentLength(uint64_t length) {
    bytes.reserve(static_cast<std::size_t>(std::min(length, maxReserve)));
}

}  // namespace Engine
