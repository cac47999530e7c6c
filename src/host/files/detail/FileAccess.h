#pragma once

#include <string>
#include <vector>

// The few file services the virtual file system needs, in one place so the module reads every
// file through the same rules (packaged "assets/" names included).
namespace GameCore::detail {

bool IsFileExist(const std::string& fileName);
bool IsAbsolutePath(const std::string& path);
// False when the file does not exist.
[[nodiscard]] bool ReadText(const std::string& fileName, std::string& text);
std::string PathCombine(const std::string& root, const std::vector<std::string>& parts);

}  // namespace GameCore::detail
