#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// simdjson readers of the table documents, shared inside host/files. Missing members keep their
// defaults, unknown members are skipped; anything else throws Engine::Exception naming `place`.
namespace GameCore {
class VirtualFileTableConfig;
class DlcFileTableConfig;
class VirtualFileLayoutConfig;
struct FingerPrint;
}  // namespace GameCore

namespace GameCore::detail {

// The whole file through the native library (packaged names included), without the UTF-8 clean-up
// of FileUtility::ReadTextFromFile: the parser rejects invalid UTF-8 itself, and a 100,000-entry
// table loads about four times faster this way. False when the file does not exist.
[[nodiscard]] bool ReadTableText(const std::string& fileName, std::string& text);

// Receives a file table as it is read, without building the document: views last one call.
class TableSink {
public:
    virtual ~TableSink() = default;
    // True when the group's entries are wanted; they are checked either way.
    virtual bool Group(std::string_view path, std::string_view category, std::string_view resolution,
                       std::string_view language) = 0;
    virtual void Entry(std::string_view filename, std::int64_t size, std::string_view hash,
                       std::string_view md5) = 0;
};

void ParseTable(std::string_view json, VirtualFileTableConfig& table, std::string_view place);
void ParseTable(std::string_view json, TableSink& sink, std::string_view place);
void ParseDlcTable(std::string_view json, DlcFileTableConfig& table, std::string_view place);
void ParseFingerPrint(std::string_view json, FingerPrint& fingerPrint, std::string_view place);
void ParseLayout(std::string_view json, VirtualFileLayoutConfig& layout, std::string_view place);

}  // namespace GameCore::detail
