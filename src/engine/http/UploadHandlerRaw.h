#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

// A request body sent as it is. contentType becomes the "Content-Type" header unless the request
// sets one itself; empty sends none.
class UploadHandlerRaw {
public:
    explicit UploadHandlerRaw(std::vector<uint8_t> data) : bytes(std::move(data)) {}
    explicit UploadHandlerRaw(std::string_view text) : bytes(text.begin(), text.end()) {}

    const std::vector<uint8_t>& GetData() const { return bytes; }

    std::string contentType = "application/octet-stream";

private:
    std::vector<uint8_t> bytes;
};

}  // namespace Engine
