#pragma once

#include <cstdint>
#include <string>

namespace GameCore {

// A resolved table entry. The three derived names are computed once, here.
class VirtualFile {
public:
    VirtualFile(std::string path, std::string category, std::string resolution, std::string language,
                std::string filename, std::int64_t size, std::string hash, std::string md5);

    const std::string& Path() const { return path; }
    const std::string& Category() const { return category; }
    const std::string& Resolution() const { return resolution; }
    const std::string& Language() const { return language; }
    const std::string& Filename() const { return filename; }
    std::int64_t Size() const { return size; }
    const std::string& Hash() const { return hash; }
    const std::string& Md5() const { return md5; }
    const std::string& VirtualName() const { return virtualName; }
    const std::string& RelativePath() const { return relativePath; }
    const std::string& RealPath() const { return realPath; }

private:
    std::string path;
    std::string category;
    std::string resolution;
    std::string language;
    std::string filename;
    std::int64_t size;
    std::string hash;
    std::string md5;
    std::string virtualName;
    std::string relativePath;
    std::string realPath;
};

}  // namespace GameCore
