/*
 * Extracts an archive on one worker thread that reports through atomics. ExtractZip joins the
 * previous worker, resets the flags and starts Run, which works in two passes: the first checks
 * every entry name, the second creates folders and extracts file by file. Run ends in Fail or in
 * the complete flag, and both paths clear running before they raise a flag. An error in the second
 * pass stops the run but leaves the entries already extracted in place.
 */
#include "host/files/ZipFileHelper.h"

#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <unordered_set>
#include <vector>

#include "engine/base/Log.h"

namespace GameCore {
namespace {

namespace fs = std::filesystem;

// One slot for Instance and ResetInstance. Being a function-local static, it is destroyed at
// process exit, where the helper's destructor joins its worker.
std::unique_ptr<ZipFileHelper>& SharedInstance() {
    static std::unique_ptr<ZipFileHelper> instance;
    return instance;
}

// Why an entry name may not be written, or "" when it is safe. Both separators count, since
// archives made elsewhere may use either.
std::string UnsafeReason(const std::string& name) {
    if (name.empty()) {
        return "empty name";
    }
    // The colon test catches drive prefixes such as "C:x", which have no leading separator.
    if (name.front() == '/' || name.front() == '\\' || (name.size() > 1 && name[1] == ':')) {
        return "absolute path";
    }
    size_t start = 0;
    // Compares whole components: "a/../b" yields "a", then "..", and is refused, while "a..b"
    // passes. The <= lets a name ending in a separator yield one last empty component, after which
    // start is size + 1 and the loop ends.
    while (start <= name.size()) {
        size_t end = name.find_first_of("/\\", start);
        if (end == std::string::npos) {
            end = name.size();
        }
        if (name.compare(start, end - start, "..") == 0) {
            return "\"..\" component";
        }
        start = end + 1;
    }
    return "";
}

bool IsSymbolicLink(zip_t* archive, zip_uint64_t index) {
    zip_uint8_t system = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(archive, index, 0, &system, &attributes) != 0) {
        return false;
    }
    // Archives made on Unix keep the file mode in the upper 16 bits. For attributes 0xA1FF0000 the
    // shift gives 0xA1FF and the mask 0xA000, which is S_IFLNK.
    return system == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

// Component-wise: "/a/bc" is not inside "/a/b".
bool IsInside(const fs::path& folder, const fs::path& candidate) {
    auto f = folder.begin();
    auto c = candidate.begin();
    for (; f != folder.end(); ++f, ++c) {
        // A path ending in "/" iterates with an empty last component, which the candidate need not
        // have.
        if (f->empty() && std::next(f) == folder.end()) {
            break;  // trailing separator of the folder
        }
        if (c == candidate.end() || *f != *c) {
            return false;
        }
    }
    return true;
}

// Writes one entry to a temporary file beside its target and renames it over the target only
// after its data ended cleanly with the right length and CRC, so a corrupt entry never destroys a
// good file already there. "" or why it failed.
std::string ExtractEntry(zip_t* archive, zip_uint64_t index, const std::string& name,
                         const std::string& zipName, const fs::path& destination, std::vector<char>& buffer) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat_index(archive, index, 0, &stat) != 0) {
        return "cannot read \"" + name + "\" in \"" + zipName + "\": " + zip_strerror(archive);
    }
    zip_file_t* entry = zip_fopen_index(archive, index, 0);
    if (entry == nullptr) {
        return "cannot open \"" + name + "\" in \"" + zipName + "\": " + zip_strerror(archive);
    }
    // mkstemp replaces the X's in this string with a unique suffix, so temporary holds the real
    // name afterwards. Staying in the destination's folder keeps the later rename within one file
    // system.
    std::string temporary = destination.string() + ".XXXXXX";
    int out = ::mkstemp(temporary.data());
    if (out < 0) {
        zip_fclose(entry);
        return "cannot write \"" + destination.string() + "\": " + std::strerror(errno);
    }
    std::string failure;
    zip_uint64_t total = 0;
    uLong crc = crc32(0, nullptr, 0);
    while (failure.empty()) {
        zip_int64_t read = zip_fread(entry, buffer.data(), buffer.size());
        if (read < 0) {
            failure = "cannot read \"" + name + "\" in \"" + zipName + "\": " + zip_file_strerror(entry);
            break;
        }
        if (read == 0) {
            break;
        }
        total += static_cast<zip_uint64_t>(read);
        crc = crc32(crc, reinterpret_cast<const Bytef*>(buffer.data()), static_cast<uInt>(read));
        // write may take fewer bytes than asked, so the loop continues from done. An interrupted
        // call adds 0 and is tried again.
        for (zip_int64_t done = 0; done < read && failure.empty();) {
            ssize_t wrote = ::write(out, buffer.data() + done, static_cast<size_t>(read - done));
            if (wrote < 0 && errno != EINTR) {
                failure = "cannot write \"" + destination.string() + "\": " + std::strerror(errno);
            }
            done += wrote > 0 ? wrote : 0;
        }
    }
    zip_fclose(entry);
    // Size and CRC are compared only where the archive states them, as the valid bits tell.
    if (failure.empty() && (((stat.valid & ZIP_STAT_SIZE) != 0 && total != stat.size) ||
                            ((stat.valid & ZIP_STAT_CRC) != 0 && crc != stat.crc))) {
        failure =
            "damaged entry \"" + name + "\" in \"" + zipName + "\": its data does not match its size or CRC";
    }
    // close can be the first call to report a failed write, so it has to succeed before the
    // rename. An earlier failure keeps its own message.
    if (::close(out) != 0 && failure.empty()) {
        failure = "cannot write \"" + destination.string() + "\": " + std::strerror(errno);
    }
    // mkstemp creates the file with mode 0600, which would leave it unreadable for other users.
    if (failure.empty() && ::chmod(temporary.c_str(), 0644) != 0) {
        failure = "cannot write \"" + destination.string() + "\": " + std::strerror(errno);
    }
    if (failure.empty() && ::rename(temporary.c_str(), destination.c_str()) != 0) {
        failure = "cannot write \"" + destination.string() + "\": " + std::strerror(errno);
    }
    // Whichever step failed, the temporary file is still under its own name and is removed here.
    if (!failure.empty()) {
        ::unlink(temporary.c_str());
    }
    return failure;
}

// Discarding frees the archive without writing anything back to it, which suits one that is only
// read.
struct ArchiveCloser {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

}  // namespace

ZipFileHelper::~ZipFileHelper() {
    Wait();
}

ZipFileHelper& ZipFileHelper::Instance() {
    auto& instance = SharedInstance();
    if (!instance) {
        instance = std::make_unique<ZipFileHelper>();
    }
    return *instance;
}

void ZipFileHelper::ResetInstance() {
    SharedInstance().reset();
}

void ZipFileHelper::Wait() {
    // Not joinable when no worker was ever started or it has been joined already; join would throw
    // then.
    if (worker.joinable()) {
        worker.join();
    }
}

std::string ZipFileHelper::GetErrorMsg() const {
    std::lock_guard lock(errorMutex);
    return ErrorMsg;
}

void ZipFileHelper::ExtractZip(const std::string& zipToExtract, const std::string& targetDirectory) {
    if (running.load()) {
        // Scripts poll the flags, so a refusal must show there and not only in the log.
        IsCompleteFlag = false;
        Fail("an extraction is running, \"" + zipToExtract + "\" refused", false);
        return;
    }
    // The last worker may have cleared running and still be finishing. Assigning to a joinable
    // std::thread ends the process, and resetting the flags before the join would let that worker
    // set one again afterwards.
    Wait();
    IsCompleteFlag = false;
    IsExtractErrorFlag = false;
    // Set before the thread starts, so a second call right after this one is already refused.
    running = true;
    worker = std::thread(&ZipFileHelper::Run, this, zipToExtract, targetDirectory);
}

// Stores the message before raising the error flag, so a poller that sees the flag finds the text
// in place.
void ZipFileHelper::Fail(const std::string& message, bool endsRun) {
    {
        std::lock_guard lock(errorMutex);
        ErrorMsg = message;
    }
    Engine::Log::Error("ZipFileHelper::ExtractZip: " + message);
    // A script that starts the next archive on seeing a flag must not be refused.
    if (endsRun) {
        running = false;
    }
    IsExtractErrorFlag = true;
}

// Publishes the counts first, then calls the listener on the same thread, so a slow listener holds
// up the extraction.
void ZipFileHelper::Report(std::int64_t extracted, std::int64_t total) {
    extractedCount = extracted;
    totalCount = total;
    if (progressListener) {
        progressListener(extracted, total);
    }
}

void ZipFileHelper::Run(std::string zipToExtract, std::string targetDirectory) {
    // Clears running on every way out. It can't disturb a later run, because ExtractZip joins this
    // worker before setting running again.
    struct Done {
        std::atomic<bool>& flag;
        ~Done() { flag = false; }
    } done{running};

    int code = 0;
    std::unique_ptr<zip_t, ArchiveCloser> archive(zip_open(zipToExtract.c_str(), ZIP_RDONLY, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        Fail("cannot open \"" + zipToExtract + "\": " + zip_error_strerror(&error));
        zip_error_fini(&error);
        return;
    }
    zip_int64_t count = zip_get_num_entries(archive.get(), 0);
    std::vector<std::string> names;
    // The clamp keeps a negative count from becoming a huge size_t.
    names.reserve(static_cast<size_t>(std::max<zip_int64_t>(count, 0)));
    // Every name is checked before the first byte is written, so a refused archive leaves no trace.
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* name = zip_get_name(archive.get(), static_cast<zip_uint64_t>(i), 0);
        if (name == nullptr) {
            Fail("cannot read entry " + std::to_string(i) + " of \"" + zipToExtract +
                 "\": " + zip_strerror(archive.get()));
            return;
        }
        std::string reason = UnsafeReason(name);
        if (reason.empty() && IsSymbolicLink(archive.get(), static_cast<zip_uint64_t>(i))) {
            reason = "symbolic link";
        }
        if (!reason.empty()) {
            Fail("refused entry \"" + std::string(name) + "\" of \"" + zipToExtract + "\": " + reason);
            return;
        }
        // Names stay at their entry's index, which the second pass relies on.
        names.emplace_back(name);
    }

    std::error_code error;
    fs::create_directories(targetDirectory, error);
    // Resolved through links, so that IsInside compares it with the equally resolved entry
    // folders.
    fs::path root = fs::weakly_canonical(fs::absolute(targetDirectory), error);
    if (error) {
        Fail("cannot create \"" + targetDirectory + "\": " + error.message());
        return;
    }
    // Folders already created and checked; a hundred files in one folder cost one check.
    std::unordered_set<std::string> checkedFolders;
    std::vector<char> buffer(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        // Counts the entries finished before this one: three entries give (0, 3), (1, 3), (2, 3).
        Report(i, count);
        const std::string& name = names[static_cast<size_t>(i)];
        // back() needs a non-empty name, which the first pass has ensured.
        bool isFolder = name.back() == '/';
        fs::path destination = root / fs::path(name).relative_path();
        fs::path folder = isFolder ? destination : destination.parent_path();
        if (checkedFolders.insert(folder.string()).second) {
            fs::create_directories(folder, error);
            // A link already in the target folder could still lead out of it.
            fs::path resolved = fs::canonical(folder, error);
            if (error || !IsInside(root, resolved)) {
                Fail(error ? "cannot create the folder of \"" + name + "\": " + error.message()
                           : "refused entry \"" + name + "\" of \"" + zipToExtract +
                                 "\": outside the target folder");
                return;
            }
        }
        if (isFolder) {
            continue;
        }
        if (fs::is_symlink(destination, error)) {
            // Removes the link itself and not the file it points to.
            fs::remove(destination, error);
        }
        std::string failure = ExtractEntry(archive.get(), static_cast<zip_uint64_t>(i), name, zipToExtract,
                                           destination, buffer);
        if (!failure.empty()) {
            Fail(failure);
            return;
        }
    }
    // The library reports the end with zero counts; scripts see those before the flag.
    Report(0, 0);
    running = false;
    IsCompleteFlag = true;
}

}  // namespace GameCore
