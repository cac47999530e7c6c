/*
 * Builds one table record and derives its names. The constructor joins category and file name into
 * the virtual name, remembers where the file name starts in it, and packs a usual md5 into 16
 * bytes. The storage folder comes from the shared group, so the path methods only join that folder
 * with the tail of the virtual name. AppendRealPathTo also works the version tag into the name;
 * RealPath is the same call on an empty string.
 */
#include "host/files/VirtualFile.h"

#include <utility>

#include "host/files/FileUtility.h"

namespace GameCore {
namespace {

constexpr char HexDigits[] = "0123456789abcdef";

int HexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

// Only the table's usual form packs into bytes; anything else (upper case, other lengths) must
// come back exactly as written.
bool PackMd5(std::string_view md5, std::array<std::uint8_t, 16>& bytes) {
    if (md5.size() != 32) {
        return false;
    }
    for (size_t i = 0; i < 16; ++i) {
        int high = HexValue(md5[2 * i]);
        int low = HexValue(md5[2 * i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        // "a7" gives 10 << 4 | 7 = 167. A bad digit further on leaves bytes partly filled, which
        // does no harm as long as the caller keeps the false result and does not read them.
        bytes[i] = static_cast<std::uint8_t>(high << 4 | low);
    }
    return true;
}

// One step of the join rule (FileUtility::PathCombine) on the text from `start` on.
void JoinStep(std::string& out, size_t start, std::string_view part) {
    // With nothing after start the part goes in without a slash, so an empty first part adds no
    // leading one. After that an empty part still leaves a closing slash: "a" and "" give "a/".
    if (out.size() > start) {
        if (out.back() != '/') {
            out.push_back('/');
        }
        if (part.empty()) {
            return;
        }
    }
    out += part;
}

}  // namespace

// The parameters hide the members and have been moved from by the time folder is built, hence
// this->. It also needs folder to stay declared after the other four members, as members are
// initialized in declaration order.
VirtualFileGroup::VirtualFileGroup(std::string path, std::string category, std::string resolution,
                                   std::string language)
    : path(std::move(path)),
      category(std::move(category)),
      resolution(std::move(resolution)),
      language(std::move(language)),
      folder(FileUtility::PathCombine(this->path, {this->resolution, this->language})) {}

VirtualFile::VirtualFile(std::string path, std::string category, std::string resolution, std::string language,
                         std::string filename, std::int64_t size, std::string hash, std::string md5)
    : VirtualFile(std::make_shared<const VirtualFileGroup>(std::move(path), std::move(category),
                                                           std::move(resolution), std::move(language)),
                  filename, size, hash, md5) {}

VirtualFile::VirtualFile(std::shared_ptr<const VirtualFileGroup> group, std::string_view filename,
                         std::int64_t size, std::string_view hash, std::string_view md5)
    : group(std::move(group)), size(size) {
    virtualName = this->group->category;
    JoinStep(virtualName, 0, filename);
    // Counting back from the end holds with or without a slash: category "ui" and "a.png" give
    // "ui/a.png" and 8 - 5 = 3, while an empty category gives 0.
    filenameOffset = static_cast<std::uint32_t>(virtualName.size() - filename.size());
    compactMd5 = PackMd5(md5, md5Bytes);
    // An md5 that did not pack is kept here as written, so Md5() can return it unchanged. Most
    // records need no allocation.
    if (!hash.empty() || (!compactMd5 && !md5.empty())) {
        texts = std::make_unique<const Texts>(
            Texts{std::string(hash), compactMd5 ? std::string() : std::string(md5)});
    }
}

std::string VirtualFile::Hash() const {
    return texts ? texts->hash : std::string();
}

std::string VirtualFile::Md5() const {
    if (!compactMd5) {
        return texts ? texts->md5 : std::string();
    }
    std::string hex(32, '0');
    for (size_t i = 0; i < 16; ++i) {
        hex[2 * i] = HexDigits[md5Bytes[i] >> 4];
        hex[2 * i + 1] = HexDigits[md5Bytes[i] & 15];
    }
    return hex;
}

std::string VirtualFile::RelativePath() const {
    std::string out = group->folder;
    JoinStep(out, 0, std::string_view(virtualName).substr(filenameOffset));
    return out;
}

std::string VirtualFile::RealPath() const {
    std::string out;
    AppendRealPathTo(out);
    return out;
}

void VirtualFile::AppendRealPathTo(std::string& out) const {
    if (!out.empty() && out.back() != '/') {
        out.push_back('/');
    }
    // Marks where the relative path begins, so that the join and the dot search below leave the
    // caller's root alone.
    const size_t start = out.size();
    out += group->folder;
    JoinStep(out, start, std::string_view(virtualName).substr(filenameOffset));
    // The tag: hash, else md5, else none.
    char hex[32];
    std::string_view tag;
    if (texts && !texts->hash.empty()) {
        tag = texts->hash;
    } else if (compactMd5) {
        for (size_t i = 0; i < 16; ++i) {
            hex[2 * i] = HexDigits[md5Bytes[i] >> 4];
            hex[2 * i + 1] = HexDigits[md5Bytes[i] & 15];
        }
        tag = std::string_view(hex, sizeof hex);
    } else if (texts) {
        tag = texts->md5;
    }
    if (tag.empty()) {
        return;
    }
    // Before the last dot of the whole relative path, even one inside a folder name.
    size_t dot = out.rfind('.');
    // A dot before start belongs to the root folder, so a name without its own dot gets the tag at
    // its end: "a" with tag "12" becomes "a.12".
    if (dot == std::string::npos || dot < start) {
        out += '.';
        out += tag;
        return;
    }
    // Opens the gap with a single shift of the tail, then overwrites all but the first dot:
    // "a.png" with tag "12" becomes "a....png", then "a.12.png".
    out.insert(dot, tag.size() + 1, '.');
    out.replace(dot + 1, tag.size(), tag);
}

}  // namespace GameCore
