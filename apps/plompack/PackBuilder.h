#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace PlomPack {

// Progress of a long step: done of total items, with a short label.
using Progress = std::function<void(const std::string& step, std::size_t done, std::size_t total)>;

struct BuildOptions {
    std::string source;
    std::string out;
    // Also write the package as a zip archive here when not "".
    std::string zip;
    std::int32_t resVersion = 0;
    // Encrypt encoded scripts with the key of the PLOM_AES_KEY setting.
    bool encrypt = false;
    Progress progress;
};

struct DlcOptions {
    std::string source;
    std::string section;
    std::string out;
    bool encrypt = false;
    Progress progress;
};

struct BuildResult {
    std::string tableMd5;
    std::size_t files = 0;
    // Files written, relative to the output folder, sorted.
    std::vector<std::string> written;
};

// Builds a package from a source tree: every file under its versioned stored name below
// out/assets/, scripts encoded under the x64/ and x86/ prefixes, the bundles described under
// bundles/ with the asset table naming them, the file table and the fingerprint naming it. The output depends
// only on the tree's contents. Throws std::runtime_error with a message for the user on any failure.
BuildResult BuildPackage(const BuildOptions& options);

// Builds a downloadable-content table out/<section>.json and its archive out/<section>.zip, whose
// entries are the stored names, ready to unpack into the downloadable-content folder.
BuildResult BuildDlc(const DlcOptions& options);

}  // namespace PlomPack
