#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace PlomPack {

// What a client holding one built package must fetch to hold another: the files of the new table
// whose real paths the old table lacks, and the new table and fingerprint themselves. Reads the
// packages through Engine::NativeLibrary (folders or zips), restoring its package afterwards.
struct PackageDiff {
    // A file to fetch, relative to the package's assets/ root and to the client's cache folder.
    struct File {
        std::string realPath;
        std::int64_t size = 0;
        std::string md5;
        // The table entry, for AddOrUpdateVirtualFile; empty for the table and fingerprint.
        std::string virtualName;
        std::string path;
        std::string category;
        std::string resolution;
        std::string language;
        std::string filename;
        std::string hash;
    };

    // The fingerprints' "md5" members: a client checks oldMd5 against its own before applying.
    std::string oldMd5;
    std::string newMd5;
    std::int32_t resVersion = 0;
    // Content files in new-table order, each real path once.
    std::vector<File> files;
    // Set when the new table's name is not the old one's.
    std::optional<File> table;
    // Set when the new fingerprint's bytes differ from the old one's.
    std::optional<File> fingerPrint;

    // Throws std::runtime_error with a message for the user when either package is missing or
    // malformed, or when the new one lacks a listed file or holds it with another size or digest.
    static PackageDiff Compare(const std::string& oldPackage, const std::string& newPackage);

    std::int64_t TotalBytes() const;
    // Indented JSON, members in a fixed order, so equal diffs give equal bytes.
    std::string ToJson() const;
};

}  // namespace PlomPack
