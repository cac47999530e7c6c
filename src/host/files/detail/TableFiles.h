#pragma once

#include <string>
#include <string_view>

// File helpers shared by the table documents of host/files; not included from outside the module.
namespace GameCore::detail {

// Writes a temporary file beside fileName, flushes it to disk and renames it over fileName, so a
// crash or a full disk leaves the previous file whole. Creates the folder. False and one error
// line naming `place` and the file on failure.
[[nodiscard]] bool WriteFileAtomically(const std::string& fileName, std::string_view bytes, std::string_view place);

// Reads a whole file; false when it cannot be opened.
[[nodiscard]] bool ReadWholeFile(const std::string& fileName, std::string& bytes);

}  // namespace GameCore::detail
