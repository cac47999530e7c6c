#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/http/DownloadHandler.h"

namespace Engine {

// Base of streaming handlers: derive and override ReceiveData (and the other hooks as needed).
// With a buffer, every chunk is copied into it and is at most its length; the buffer is shared so
// one allocation can serve many downloads in turn, and nothing is allocated per chunk.
class DownloadHandlerScript : public DownloadHandler {
public:
    DownloadHandlerScript() = default;
    explicit DownloadHandlerScript(std::shared_ptr<std::vector<uint8_t>> buffer)
        : buffer(std::move(buffer)) {}

    bool ReceiveData(const uint8_t* data, std::size_t length) override {
        (void)data;
        (void)length;
        return true;
    }

    std::span<uint8_t> ChunkBuffer() override {
        return buffer ? std::span<uint8_t>(*buffer) : std::span<uint8_t>();
    }
    const std::shared_ptr<std::vector<uint8_t>>& GetBuffer() const { return buffer; }

private:
    std::shared_ptr<std::vector<uint8_t>> buffer;
};

}  // namespace Engine
