#pragma once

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

void ParseTable(std::string_view json, VirtualFileTableConfig& table, std::string_view place);
void ParseDlcTable(std::string_view json, DlcFileTableConfig& table, std::string_view place);
void ParseFingerPrint(std::string_view json, FingerPrint& fingerPrint, std::string_view place);
void ParseLayout(std::string_view json, VirtualFileLayoutConfig& layout, std::string_view place);

}  // namespace GameCore::detail
