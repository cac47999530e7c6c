/*
 * Works out what a client holding one package must fetch to reach another. Compare mounts the old
 * package, loads its fingerprint, table and records into memory, and unmounts it before mounting
 * the new one. ReadAsset reads whichever package is mounted at that moment, so LoadTables and
 * CheckStored give right answers only inside the matching MountedPackage scope. The files left
 * after dropping the real paths the old table lists are checked against the new package's stored
 * bytes, then kept in new-table order for ToJson to print.
 */
#include "PackageDiff.h"

#include <nlohmann/json.hpp>

#include <climits>
#include <set>
#include <stdexcept>
#include <string_view>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/Crypto.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFile.h"
#include "host/files/VirtualFileTableConfig.h"

namespace PlomPack {
namespace {

using GameCore::VirtualFile;

// The engine's package is process-wide: mount one for the duration of a read, then give back the
// one that was there, and fold the engine's error lines into our message instead of stderr.
class MountedPackage {
public:
    // The current package path is saved in the initializer list, before SetPackage replaces it, so
    // Restore has the right value to put back.
    explicit MountedPackage(const std::string& package) : previous(Engine::NativeLibrary::PackagePath()) {
        std::string reasons;
        // The sink holds a reference to the local reasons string, so it must be removed before
        // this constructor ends. Two error lines "a" and "b" are joined as "a; b"; lines of other
        // types are dropped.
        int sink = Engine::Log::AddSink([&reasons](Engine::LogType type, std::string_view line) {
            if (type == Engine::LogType::Error) {
                reasons += reasons.empty() ? "" : "; ";
                reasons += line;
            }
        });
        bool mounted = Engine::NativeLibrary::SetPackage(package);
        Engine::Log::RemoveSink(sink);
        if (!mounted) {
            // A constructor that throws never has its destructor run, so the earlier package must
            // be put back by hand here.
            Restore();
            throw std::runtime_error("\"" + package +
                                     "\" is not a package (a folder or zip holding assets/)" +
                                     (reasons.empty() ? "" : ": " + reasons));
        }
    }
    ~MountedPackage() { Restore(); }
    // A copy would restore the earlier package a second time, perhaps while another one is
    // mounted.
    MountedPackage(const MountedPackage&) = delete;
    MountedPackage& operator=(const MountedPackage&) = delete;

private:
    void Restore() { (void)Engine::NativeLibrary::SetPackage(previous); }

    std::string previous;
};

// Bytes of assets/<name> in the mounted package, or nullopt when it has no such file.
std::optional<std::string> ReadAsset(const std::string& name) {
    std::string packaged = "assets/" + name;
    void* native = cvNewCppString();
    bool read = cvReadFileContent(native, packaged.c_str()) == 0;
    std::int32_t length = cvLenCppString(native);
    std::optional<std::string> bytes;
    // A return of 0 from the read means success. INT32_MAX is refused as a length, and both a
    // failed read and an oversized file come back as nullopt.
    if (read && length < INT32_MAX) {
        // The explicit length keeps zero bytes inside binary files, and the copy must be made
        // before the native string is deleted below.
        bytes.emplace(cvCStrCppString(native), static_cast<std::size_t>(length));
    }
    cvDelCppString(native);
    return bytes;
}

// A real path is joined onto the client's cache folder, so it must stay below it.
bool IsSafeRealPath(std::string_view path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string_view::npos) {
        return false;
    }
    // The bound is <= so that a trailing slash is seen as an empty last part: for "a/" begin
    // reaches 2, equal to the size, and the path is refused. "a//b" and "a/../b" fail on their
    // middle part, while "a/b.png" passes.
    for (std::size_t begin = 0; begin <= path.size();) {
        std::size_t end = path.find('/', begin);
        if (end == std::string_view::npos) {
            end = path.size();
        }
        std::string_view part = path.substr(begin, end - begin);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        begin = end + 1;
    }
    return true;
}

// Everything Compare needs from a package once it is no longer mounted. The raw bytes are kept
// beside the parsed forms so that changes can be found by exact comparison.
struct LoadedPackage {
    std::string location;
    std::string fingerPrintBytes;
    GameCore::FingerPrint fingerPrint;
    std::string tableName;
    std::string tableBytes;
    std::vector<VirtualFile> files;
};

// Fingerprint, the table it names and that table's records; the package must be mounted.
LoadedPackage LoadTables(const std::string& location) {
    LoadedPackage loaded;
    loaded.location = location;
    std::string where = "package \"" + location + "\": ";
    std::optional<std::string> fingerPrint = ReadAsset("fingerprint.json");
    if (!fingerPrint) {
        throw std::runtime_error(where + "no assets/fingerprint.json");
    }
    loaded.fingerPrintBytes = std::move(*fingerPrint);
    try {
        // Engine exceptions are turned into std::runtime_error, the type Compare promises, with
        // the package and file named in front.
        loaded.fingerPrint = GameCore::FingerPrint::CreateFromContent(loaded.fingerPrintBytes);
    } catch (const Engine::Exception& error) {
        throw std::runtime_error(where + "fingerprint.json: " + error.what());
    }
    loaded.tableName = loaded.fingerPrint.TableFileName();
    // As the host reads it: a separator in the md5 names no table.
    if (loaded.tableName == "file..json" || loaded.tableName.find_first_of("/\\") != std::string::npos) {
        throw std::runtime_error(where + "fingerprint.json names no table (md5 \"" + loaded.fingerPrint.md5 +
                                 "\")");
    }
    std::optional<std::string> table = ReadAsset(loaded.tableName);
    if (!table) {
        throw std::runtime_error(where + "no assets/" + loaded.tableName + ", which fingerprint.json names");
    }
    loaded.tableBytes = std::move(*table);
    GameCore::VirtualFileTableConfig config;
    try {
        config = GameCore::VirtualFileTableConfig::CreateFromContent(loaded.tableBytes);
    } catch (const Engine::Exception& error) {
        throw std::runtime_error(where + loaded.tableName + ": " + error.what());
    }
    // Each group holds the path, category, resolution and language shared by its entries.
    // Flattening repeats them in every VirtualFile and keeps the table's order, which the diff's
    // file list follows.
    for (const auto& group : config.layout) {
        for (const auto& entry : group.file) {
            VirtualFile& file =
                loaded.files.emplace_back(group.path, group.category, group.resolution, group.language,
                                          entry.filename, entry.size, entry.hash, entry.md5);
            // The check runs on each record of both packages, so a bad path in the old table also
            // stops the comparison.
            if (!IsSafeRealPath(file.RealPath())) {
                throw std::runtime_error(where + loaded.tableName + " lists the unsafe real path \"" +
                                         file.RealPath() + "\"");
            }
        }
    }
    return loaded;
}

// Describes the table or the fingerprint, which have no table entry of their own: size and digest
// come from the bytes already loaded, and the virtual name, path and other entry fields stay
// empty.
PackageDiff::File WholeFile(const std::string& name, const std::string& bytes) {
    PackageDiff::File file;
    file.realPath = name;
    file.size = static_cast<std::int64_t>(bytes.size());
    file.md5 = GameCore::Crypto::md5bytes(bytes.data(), bytes.size());
    return file;
}

// A client verifies what it fetched against the table, so the package must hold what it lists.
void CheckStored(const LoadedPackage& package, const VirtualFile& file) {
    std::string where = "package \"" + package.location + "\": \"" + file.RealPath() + "\"";
    std::optional<std::string> bytes = ReadAsset(file.RealPath());
    if (!bytes) {
        throw std::runtime_error(where + " is listed in " + package.tableName + " but missing");
    }
    // The size is compared first because it is cheap and gives a clearer message than a digest
    // mismatch. An entry with an empty md5 is checked for presence and size only.
    if (static_cast<std::int64_t>(bytes->size()) != file.Size()) {
        throw std::runtime_error(where + " holds " + std::to_string(bytes->size()) + " bytes; " +
                                 package.tableName + " lists " + std::to_string(file.Size()));
    }
    if (!file.Md5().empty() && GameCore::Crypto::md5bytes(bytes->data(), bytes->size()) != file.Md5()) {
        throw std::runtime_error(where + " does not match the md5 " + file.Md5() + " that " +
                                 package.tableName + " lists");
    }
}

// Each inner pair starts with a string, so nlohmann::json builds an object here, not an array of
// arrays.
nlohmann::ordered_json Stored(const PackageDiff::File& file) {
    return {{"realPath", file.realPath}, {"size", file.size}, {"md5", file.md5}};
}

}  // namespace

// The old package is mounted only in the inner scope, so its restore happens before the new one is
// mounted. The second mount must last until the end because CheckStored still reads from it.
PackageDiff PackageDiff::Compare(const std::string& oldPackage, const std::string& newPackage) {
    LoadedPackage before;
    {
        MountedPackage mounted(oldPackage);
        before = LoadTables(oldPackage);
    }
    MountedPackage mounted(newPackage);
    LoadedPackage after = LoadTables(newPackage);

    // This set does two jobs: it starts with the old real paths and then takes in the new ones as
    // they are met. With old {a, b} and new {b, c, c}, b is skipped as already held, the first c
    // is listed, and the second is skipped as a repeat.
    std::set<std::string> present;
    for (const VirtualFile& file : before.files) {
        present.insert(file.RealPath());
    }
    PackageDiff diff;
    diff.oldMd5 = before.fingerPrint.md5;
    diff.newMd5 = after.fingerPrint.md5;
    diff.resVersion = after.fingerPrint.resVersion;
    for (const VirtualFile& file : after.files) {
        // A real path carries the content's version, so one the client holds needs no fetch.
        if (!present.insert(file.RealPath()).second) {
            continue;
        }
        // Only files that must be fetched are read and hashed; those the old table already lists
        // are not opened.
        CheckStored(after, file);
        // The values are matched to the fields of PackageDiff::File by position. Most are strings,
        // so reordering the fields there without changing this list would compile and put values
        // under the wrong names.
        diff.files.push_back({file.RealPath(), file.Size(), file.Md5(), file.VirtualName(), file.Path(),
                              file.Category(), file.Resolution(), file.Language(), file.Filename(),
                              file.Hash()});
    }
    // A table that keeps its name but has other bytes is listed as well, not just one with a new
    // name.
    if (after.tableName != before.tableName || after.tableBytes != before.tableBytes) {
        diff.table = WholeFile(after.tableName, after.tableBytes);
    }
    if (after.fingerPrintBytes != before.fingerPrintBytes) {
        diff.fingerPrint = WholeFile("fingerprint.json", after.fingerPrintBytes);
    }
    return diff;
}

// Counts the content files only. With files of 100 and 250 bytes the total is 350, even when the
// table and fingerprint must be fetched too.
std::int64_t PackageDiff::TotalBytes() const {
    std::int64_t total = 0;
    for (const File& file : files) {
        total += file.size;
    }
    return total;
}

std::string PackageDiff::ToJson() const {
    // Starting from an explicit array makes an empty diff print [] for "files" instead of null.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const File& file : files) {
        nlohmann::ordered_json item = Stored(file);
        item["virtualName"] = file.virtualName;
        item["path"] = file.path;
        item["category"] = file.category;
        item["resolution"] = file.resolution;
        item["language"] = file.language;
        item["filename"] = file.filename;
        item["hash"] = file.hash;
        list.push_back(std::move(item));
    }
    nlohmann::ordered_json document;
    document["oldMd5"] = oldMd5;
    document["newMd5"] = newMd5;
    document["resVersion"] = resVersion;
    document["totalBytes"] = TotalBytes();
    document["files"] = std::move(list);
    // An unchanged table or fingerprint is written as null, so both members are present in every
    // document.
    document["table"] = table ? Stored(*table) : nlohmann::ordered_json(nullptr);
    document["fingerPrint"] = fingerPrint ? Stored(*fingerPrint) : nlohmann::ordered_json(nullptr);
    // Table texts are UTF-8 already; anything else is replaced rather than failing the dump.
    return document.dump(4, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace PlomPack
