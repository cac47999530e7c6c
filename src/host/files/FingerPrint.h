#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace GameCore {

// "fingerprint.json": names the current file table.
struct FingerPrint {
    std::string md5;
    std::string dlcMd5;
    std::int32_t resVersion = 0;

    // Throws Engine::Exception when the text is not a fingerprint document.
    static FingerPrint CreateFromContent(std::string_view json);
    // "file." + trimmed md5 + ".json".
    std::string TableFileName() const;
    std::string ToJson() const;
    // Replaces the file atomically (FileUtility::WriteTextToFile); false and one log line on failure.
    [[nodiscard]] bool WriteToFile(const std::string& fileName) const;

    bool operator==(const FingerPrint&) const = default;
};

}  // namespace GameCore
