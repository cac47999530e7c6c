/*
 * Opens a folder or a zip archive as a Package and answers lookups and reads for names below
 * "assets/". Package::Open picks FolderPackage or, through OpenZip, ZipPackage; NativeLibrary
 * first passes names through PackagedName, and both classes append the normalised result to their
 * root or prefix. FolderPackage asks the file system anew on each call. ZipPackage keeps one
 * archive open, serialises its use with a mutex and hands out StoredZipEntry objects that share
 * ownership of it, so the archive stays open until the last of them is gone.
 */
#include "engine/native/detail/Package.h"

#include "engine/base/Log.h"

#include <zip.h>
#include <zlib.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>
#include <vector>

namespace Engine::detail {

namespace {

namespace fs = std::filesystem;

// The trailing slash matters: without it a sibling such as "assets2/x" would match too.
constexpr std::string_view AssetsPrefix = "assets/";

// Uses the error_code overloads, so a missing file or denied access becomes a plain negative
// answer rather than an exception. Names must be relative, because root / name drops root when
// name is absolute.
class FolderPackage final : public Package {
public:
    FolderPackage(std::string path, fs::path packageRoot)
        : Package(std::move(path)), root(std::move(packageRoot)) {}

    bool IsFile(const std::string& name) override {
        std::error_code error;
        return fs::is_regular_file(root / name, error);
    }
    bool IsDirectory(const std::string& name) override {
        std::error_code error;
        return fs::is_directory(root / name, error);
    }
    std::optional<std::uint64_t> FileSize(const std::string& name) override {
        std::error_code error;
        fs::path file = root / name;
        if (!fs::is_regular_file(file, error)) {
            return std::nullopt;
        }
        std::uintmax_t size = fs::file_size(file, error);
        if (error) {
            return std::nullopt;
        }
        return size;
    }
    bool Read(const std::string& name, std::string& out) override {
        std::error_code error;
        fs::path file = root / name;
        if (!fs::is_regular_file(file, error)) {
            return false;
        }
        std::ifstream stream(file, std::ios::binary);
        if (!stream) {
            return false;
        }
        std::uintmax_t size = fs::file_size(file, error);
        if (error) {
            return false;
        }
        // Sized from the file system, then cut to the bytes that arrived, so a file that shrinks
        // meanwhile leaves no zero filler at the end of out.
        out.resize(size);
        stream.read(out.data(), static_cast<std::streamsize>(size));
        out.resize(static_cast<std::size_t>(stream.gcount()));
        return true;
    }
    std::string FilePath(const std::string& name) override {
        std::error_code error;
        fs::path file = root / name;
        return fs::is_regular_file(file, error) ? file.string() : std::string();
    }

private:
    fs::path root;
};

// Declared ahead because the two classes need each other: StoredZipEntry holds a ZipPackage, which
// in turn creates StoredZipEntry objects. StoredZipEntry::ReadAt is defined below ZipPackage for
// the same reason.
class ZipPackage;

// A stored (uncompressed) entry of a zip package: seeking within it is cheap.
class StoredZipEntry final : public PackagedFile {
public:
    StoredZipEntry(std::shared_ptr<ZipPackage> package, zip_uint64_t index, std::uint64_t size)
        : package(std::move(package)), index(index), size(size) {}
    std::uint64_t Size() const override { return size; }
    bool ReadAt(std::uint64_t offset, void* out, std::uint64_t length) override;

private:
    std::shared_ptr<ZipPackage> package;
    zip_uint64_t index;
    std::uint64_t size;
};

// Owns the archive handle from construction on. A libzip handle must not be used by two threads at
// once, so lookups and reads take the mutex; directories needs no lock, since only the constructor
// writes it.
class ZipPackage final : public Package {
public:
    ZipPackage(std::string path, zip_t* archive, std::string entryPrefix)
        : Package(std::move(path)), archive(archive), prefix(std::move(entryPrefix)) {
        zip_int64_t count = zip_get_num_entries(archive, 0);
        for (zip_int64_t i = 0; i < count; ++i) {
            const char* entry = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
            if (entry == nullptr) {
                continue;
            }
            std::string_view text(entry);
            // Archives need not store folder entries, so folders are derived from file names.
            for (std::size_t slash = text.find('/'); slash != std::string_view::npos;
                 slash = text.find('/', slash + 1)) {
                // "pkg/assets/ui/a.png" adds "pkg", "pkg/assets" and "pkg/assets/ui"; the set
                // absorbs repeats from sibling files.
                directories.insert(std::string(text.substr(0, slash)));
            }
        }
    }
    ~ZipPackage() override { zip_discard(archive); }

    bool IsFile(const std::string& name) override { return FileSize(name).has_value(); }
    bool IsDirectory(const std::string& name) override {
        std::string key = prefix + name;
        // Stored keys carry no trailing slash: with prefix "pkg/", the name "assets/ui/" is looked
        // up as "pkg/assets/ui".
        while (!key.empty() && key.back() == '/') {
            key.pop_back();
        }
        return directories.count(key) != 0;
    }
    std::optional<std::uint64_t> FileSize(const std::string& name) override {
        std::lock_guard lock(mutex);
        zip_stat_t stat;
        zip_stat_init(&stat);
        // libzip flags in valid which fields it filled in; size means nothing without its bit.
        if (!Stat(name, stat) || (stat.valid & ZIP_STAT_SIZE) == 0) {
            return std::nullopt;
        }
        return stat.size;
    }
    // The sizes an archive declares are never trusted for allocation: the entry is read to its
    // end in pieces, and what came out must match its declared size and CRC.
    bool Read(const std::string& name, std::string& out) override {
        // Held for the whole read, because the archive and the piece buffer are shared by all
        // readers.
        std::lock_guard lock(mutex);
        zip_stat_t stat;
        zip_stat_init(&stat);
        out.clear();
        if (!Stat(name, stat)) {
            return false;
        }
        zip_file_t* file = zip_fopen_index(archive, stat.index, 0);
        if (file == nullptr) {
            Log::Error("NativeLibrary: cannot open \"" + name + "\" in package \"" + Path() +
                       "\": " + zip_strerror(archive));
            return false;
        }
        bool knownSize = (stat.valid & ZIP_STAT_SIZE) != 0;
        std::string failure;
        uLong crc = crc32(0, nullptr, 0);
        for (;;) {
            zip_int64_t got = zip_fread(file, piece.data(), piece.size());
            if (got < 0) {
                failure = zip_file_strerror(file);
                break;
            }
            if (got == 0) {
                break;
            }
            // Past the declared size the entry lies; stop before it can grow any further.
            if (knownSize && out.size() + static_cast<std::size_t>(got) > stat.size) {
                // With 100000 bytes declared, a first piece of 65536 leaves room for 34464; a
                // second piece of 34465 ends the read before it is appended.
                failure = "longer than its declared " + std::to_string(stat.size) + " bytes";
                break;
            }
            out.append(piece.data(), static_cast<std::size_t>(got));
            crc = crc32(crc, reinterpret_cast<const Bytef*>(piece.data()), static_cast<uInt>(got));
        }
        // Closed ahead of the checks below, so failed and complete reads alike release the handle.
        // The error text was copied into failure before this point.
        zip_fclose(file);
        // Catches an entry that ends early; the loop has already caught one that runs long.
        if (failure.empty() && knownSize && out.size() != stat.size) {
            failure =
                std::to_string(out.size()) + " bytes where " + std::to_string(stat.size) + " are declared";
        }
        if (failure.empty() && (stat.valid & ZIP_STAT_CRC) != 0 && crc != stat.crc) {
            failure = "CRC mismatch";
        }
        if (!failure.empty()) {
            Log::Error("NativeLibrary: damaged entry \"" + name + "\" in package \"" + Path() +
                       "\": " + failure);
            out.clear();
            return false;
        }
        return true;
    }

    std::unique_ptr<PackagedFile> OpenRandomAccess(const std::string& name) override {
        std::lock_guard lock(mutex);
        zip_stat_t stat;
        zip_stat_init(&stat);
        const zip_uint64_t needed =
            ZIP_STAT_INDEX | ZIP_STAT_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
        if (!Stat(name, stat) || (stat.valid & needed) != needed || stat.comp_method != ZIP_CM_STORE ||
            stat.encryption_method != ZIP_EM_NONE) {
            return nullptr;
        }
        // shared_from_this needs a shared_ptr owner, which SetPackage provides by moving the
        // result of Open into one.
        return std::make_unique<StoredZipEntry>(std::static_pointer_cast<ZipPackage>(shared_from_this()),
                                                stat.index, stat.size);
    }

    // Opens the entry afresh on each call, so no read position is carried over between callers.
    // zip_fread may deliver less than asked, hence the loop; an end or error before length bytes
    // makes the result false.
    bool ReadAt(zip_uint64_t index, std::uint64_t offset, void* out, std::uint64_t length) {
        std::lock_guard lock(mutex);
        zip_file_t* file = zip_fopen_index(archive, index, 0);
        if (file == nullptr) {
            return false;
        }
        bool ok = zip_fseek(file, static_cast<zip_int64_t>(offset), SEEK_SET) == 0;
        std::uint64_t got = 0;
        while (ok && got < length) {
            zip_int64_t n = zip_fread(file, static_cast<char*>(out) + got, length - got);
            if (n <= 0) {
                break;
            }
            got += static_cast<std::uint64_t>(n);
        }
        zip_fclose(file);
        return ok && got == length;
    }

private:
    // Caller holds the lock.
    bool Stat(const std::string& name, zip_stat_t& stat) {
        std::string key = prefix + name;
        // A key ending in a slash names a folder entry, which must not pass for a file.
        if (key.empty() || key.back() == '/') {
            return false;
        }
        return zip_stat(archive, key.c_str(), 0, &stat) == 0;
    }

    std::mutex mutex;
    // One read piece, reused under the lock.
    std::vector<char> piece = std::vector<char>(64 * 1024);
    zip_t* archive;
    // Empty when "assets/" is at the archive's root, otherwise the top folder with its slash, such
    // as "pkg/".
    std::string prefix;
    std::set<std::string> directories;
};

bool StoredZipEntry::ReadAt(std::uint64_t offset, void* out, std::uint64_t length) {
    // Written without offset + length, which could wrap around; the first test keeps the
    // subtraction from doing so. With size 100 and offset 90, a length of 10 passes and 11 fails.
    if (offset > size || length > size - offset) {
        return false;
    }
    return length == 0 || package->ReadAt(index, offset, out, length);
}

std::unique_ptr<Package> OpenZip(const std::string& path) {
    int errorCode = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &errorCode);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, errorCode);
        Log::Error("NativeLibrary::SetPackage: cannot open \"" + path + "\": " + zip_error_strerror(&error));
        zip_error_fini(&error);
        return nullptr;
    }
    // assets/ at the root wins; otherwise below one top folder (a zip made of the package folder).
    std::optional<std::string> prefix;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* entry = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        if (entry == nullptr) {
            continue;
        }
        std::string_view text(entry);
        if (text.starts_with(AssetsPrefix)) {
            prefix = "";
            break;
        }
        std::size_t slash = text.find('/');
        // Only the first slash counts, so "pkg/assets/a" yields "pkg/" but "x/pkg/assets/a" yields
        // nothing. The first such folder is kept, yet the scan goes on because a later root
        // "assets/" replaces it.
        if (!prefix && slash != std::string_view::npos && text.substr(slash + 1).starts_with(AssetsPrefix)) {
            prefix = std::string(text.substr(0, slash + 1));
        }
    }
    if (!prefix) {
        Log::Error("NativeLibrary::SetPackage: no \"assets/\" in \"" + path + "\"");
        // No ZipPackage has taken over the handle yet, so it must be released here.
        zip_discard(archive);
        return nullptr;
    }
    return std::make_unique<ZipPackage>(path, archive, *prefix);
}

}  // namespace

std::unique_ptr<Package> Package::Open(const std::string& path) {
    std::error_code error;
    fs::path location(path);
    if (fs::is_directory(location, error)) {
        if (!fs::is_directory(location / "assets", error)) {
            Log::Error("NativeLibrary::SetPackage: no \"assets/\" in \"" + path + "\"");
            return nullptr;
        }
        return std::make_unique<FolderPackage>(path, location);
    }
    // The file name's extension plays no part; libzip decides whether the content is an archive.
    if (fs::is_regular_file(location, error)) {
        return OpenZip(path);
    }
    Log::Error("NativeLibrary::SetPackage: no folder or zip archive at \"" + path + "\"");
    return nullptr;
}

std::optional<std::string> PackagedName(const char* name) {
    if (name == nullptr) {
        return std::nullopt;
    }
    std::string_view text(name);
    // Tested on the text as given, so "./assets/x" is not a packaged name although it would
    // normalise to one.
    if (!text.starts_with(AssetsPrefix) && text != "assets") {
        return std::nullopt;
    }
    // "assets/ui/../a.png" becomes "assets/a.png". Zip entries are looked up by exact text, so dot
    // segments must be resolved and separators be forward slashes.
    std::string normal = fs::path(text).lexically_normal().generic_string();
    // "assets/../x" leaves the package: it is then an ordinary relative path.
    if (normal == "assets" || normal.starts_with(AssetsPrefix)) {
        return normal;
    }
    return std::nullopt;
}

}  // namespace Engine::detail
