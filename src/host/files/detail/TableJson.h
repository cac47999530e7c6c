#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/files/VirtualFileEntryConfig.h"

// Shared by the table documents of host/files; not included from outside the module.
namespace GameCore::detail {

// Small indented JSON writer: tables must come out byte-identical for identical input, so the
// layout is fixed here rather than left to a library's defaults.
class JsonWriter {
public:
    void BeginObject(std::string_view key = {});
    void EndObject();
    void BeginArray(std::string_view key);
    void EndArray();
    void String(std::string_view key, std::string_view value);
    void Int(std::string_view key, std::int64_t value);
    void Entries(std::string_view key, const std::vector<VirtualFileEntryConfig>& entries);
    std::string Take();

private:
    void Open(std::string_view key, char bracket);
    void Close(char bracket);
    void Item(std::string_view key);

    std::string out;
    std::vector<bool> firstInLevel;
};

}  // namespace GameCore::detail
