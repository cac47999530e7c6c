#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace GameCore {

// The four values a table group gives each of its files, with the folder they join to. Records of
// one group share one of these, so a 100,000-entry table keeps its group strings once.
struct VirtualFileGroup {
    VirtualFileGroup(std::string path, std::string category, std::string resolution, std::string language);

    std::string path;
    std::string category;
    std::string resolution;
    std::string language;
    // join(path, resolution, language): the relative path up to the file name.
    std::string folder;
};

// A resolved table entry, immutable. The virtual name is derived once, here; the relative and real
// paths are derived from the group's folder when asked for, which keeps a record to about the size
// of its table text.
class VirtualFile {
public:
    VirtualFile(std::string path, std::string category, std::string resolution, std::string language,
                std::string filename, std::int64_t size, std::string hash, std::string md5);
    VirtualFile(std::shared_ptr<const VirtualFileGroup> group, std::string_view filename, std::int64_t size,
                std::string_view hash, std::string_view md5);

    const std::string& Path() const { return group->path; }
    const std::string& Category() const { return group->category; }
    const std::string& Resolution() const { return group->resolution; }
    const std::string& Language() const { return group->language; }
    std::string Filename() const { return virtualName.substr(filenameOffset); }
    std::int64_t Size() const { return size; }
    std::string Hash() const;
    std::string Md5() const;
    const std::string& VirtualName() const { return virtualName; }
    std::string RelativePath() const;
    std::string RealPath() const;

    // Appends join(out, real path) to out: resolution builds its candidates without temporaries.
    void AppendRealPathTo(std::string& out) const;
    const std::shared_ptr<const VirtualFileGroup>& Group() const { return group; }

private:
    // Hash and md5 text that cannot be kept as 16 bytes; absent for almost every record.
    struct Texts {
        std::string hash;
        std::string md5;
    };

    std::shared_ptr<const VirtualFileGroup> group;
    std::string virtualName;
    std::unique_ptr<const Texts> texts;
    std::int64_t size;
    std::array<std::uint8_t, 16> md5Bytes{};
    std::uint32_t filenameOffset = 0;
    // md5Bytes holds the md5 (32 lower-case hex digits in the table).
    bool compactMd5 = false;
};

}  // namespace GameCore
