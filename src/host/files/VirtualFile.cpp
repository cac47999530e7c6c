#include "host/files/VirtualFile.h"

#include <utility>

#include "host/files/FileUtility.h"

namespace GameCore {
namespace {

// The tag goes before the last dot of the whole path, even one inside a folder name.
std::string TaggedPath(const std::string& relativePath, const std::string& tag) {
    if (tag.empty()) {
        return relativePath;
    }
    size_t dot = relativePath.rfind('.');
    if (dot == std::string::npos) {
        return relativePath + "." + tag;
    }
    std::string tagged;
    tagged.reserve(relativePath.size() + tag.size() + 1);
    tagged.append(relativePath, 0, dot + 1);
    tagged += tag;
    tagged.append(relativePath, dot);
    return tagged;
}

}  // namespace

VirtualFile::VirtualFile(std::string path, std::string category, std::string resolution, std::string language,
                         std::string filename, std::int64_t size, std::string hash, std::string md5)
    : path(std::move(path)),
      category(std::move(category)),
      resolution(std::move(resolution)),
      language(std::move(language)),
      filename(std::move(filename)),
      size(size),
      hash(std::move(hash)),
      md5(std::move(md5)) {
    virtualName = FileUtility::PathCombine(this->category, {this->filename});
    relativePath = FileUtility::PathCombine(this->path, {this->resolution, this->language, this->filename});
    realPath = TaggedPath(relativePath, !this->hash.empty() ? this->hash : this->md5);
}

}  // namespace GameCore
