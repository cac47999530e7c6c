/*
 * Appends each body chunk to one growing vector, read in place or copied out as text.
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/http/DownloadHandler.h"

namespace Engine {

// Keeps the whole response body in memory.
class DownloadHandlerBuffer : public DownloadHandler {
public:
    bool ReceiveData(const uint8_t* data, std::size_t length) override;
    void ReceiveContentLength(uint64_t length) override;
    std::string GetText() const override { return std::string(bytes.begin(), bytes.end()); }

    // A later ReceiveData may reallocate, so pointers into the vector last only until then.
    const std::vector<uint8_t>& GetData() const { return bytes; }

private:
    std::vector<uint8_t> bytes;
};

}  // namespace Engine
