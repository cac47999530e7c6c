/*
 * Wraps the engine's C-style file calls in std::string functions and adds a path joiner.
 */
#include "host/files/detail/FileAccess.h"

#include "engine/native/NativeEntryPoints.h"

namespace GameCore::detail {

bool IsFileExist(const std::string& fileName) { return cvIsFileExist(fileName.c_str()) != 0; }

bool IsAbsolutePath(const std::string& path) { return cvIsAbsolutePath(path.c_str()) != 0; }

bool ReadText(const std::string& fileName, std::string& text) {
    text.clear();
    if (!IsFileExist(fileName)) {
        return false;
    }
    void* native = cvNewCppString();
    cvReadFileContent(native, fileName.c_str());
    // Copied by length, and before the native string is deleted, since the pointer belongs to it.
    text.assign(cvCStrCppString(native), static_cast<size_t>(cvLenCppString(native)));
    cvDelCppString(native);
    return true;
}

// "a" with {"b", "c"} gives "a/b/c". An empty last part leaves a trailing slash, "a/b/", and an
// empty root adds none in front.
std::string PathCombine(const std::string& root, const std::vector<std::string>& parts) {
    std::string joined = root;
    for (const std::string& part : parts) {
        if (!joined.empty()) {
            if (joined.back() != '/') {
                joined += '/';
            }
            if (part.empty()) {
                continue;
            }
        }
        joined += part;
    }
    return joined;
}

}  // namespace GameCore::detail
