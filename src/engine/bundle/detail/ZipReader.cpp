/*
 * Reads entries of a zip archive through libzip, from a memory buffer, a PackagedFile or a path.
 * The open functions put the archive handle in a State and wrap it in a ZipReader once opening has
 * succeeded; otherwise they return nullptr with libzip's message. A PackagedFile is reached
 * through the ReadPackaged callback, which libzip drives with commands. Contains and Read share
 * the one handle under a mutex, so calls from several threads take turns.
 */
#include "engine/bundle/detail/ZipReader.h"

#include <zip.h>

#include <algorithm>

#include "engine/native/NativeLibrary.h"

namespace Engine::detail {
namespace {

// An entry whose declared size passes this is refused before allocating for it.
constexpr zip_uint64_t maxEntrySize = zip_uint64_t{1} << 30;

// libzip's view of a packaged file: a seekable source reading through PackagedFile::ReadAt.
struct PackagedSource {
    std::unique_ptr<PackagedFile> file;
    std::uint64_t position = 0;
    // Holds the reason for the last failed command until libzip fetches it with ZIP_SOURCE_ERROR.
    zip_error_t error;
};

// The meaning of `data` and `length` depends on the command. A negative result means failure, with
// the reason left in source->error.
zip_int64_t ReadPackaged(void* userdata, void* data, zip_uint64_t length, zip_source_cmd_t command) {
    auto* source = static_cast<PackagedSource*>(userdata);
    const std::uint64_t size = source->file->Size();
    switch (command) {
        case ZIP_SOURCE_OPEN:
            source->position = 0;
            return 0;
        case ZIP_SOURCE_READ: {
            // The inner min keeps the unsigned subtraction from wrapping. With size 100, position
            // 90 and length 64 the count is 10; at position 100 it is 0, which tells libzip the
            // data has ended.
            const std::uint64_t count =
                std::min<std::uint64_t>(length, size - std::min(size, source->position));
            if (count > 0 && !source->file->ReadAt(source->position, data, count)) {
                zip_error_set(&source->error, ZIP_ER_READ, 0);
                return -1;
            }
            source->position += count;
            return static_cast<zip_int64_t>(count);
        }
        case ZIP_SOURCE_CLOSE:
            return 0;
        case ZIP_SOURCE_STAT: {
            auto* stat = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, length, &source->error);
            if (stat == nullptr) {
                return -1;
            }
            zip_stat_init(stat);
            stat->size = size;
            stat->valid |= ZIP_STAT_SIZE;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&source->error, data, length);
        // libzip's last call for this source; it ends the ownership that
        // zip_source_function_create took over, so `source` must not be used afterwards.
        case ZIP_SOURCE_FREE:
            zip_error_fini(&source->error);
            delete source;
            return 0;
        case ZIP_SOURCE_SEEK: {
            // `data` carries an offset and its origin; the helper turns them into an absolute
            // position and refuses one outside the file.
            const zip_int64_t at =
                zip_source_seek_compute_offset(source->position, size, data, length, &source->error);
            if (at < 0) {
                return -1;
            }
            source->position = static_cast<std::uint64_t>(at);
            return 0;
        }
        case ZIP_SOURCE_TELL:
            return static_cast<zip_int64_t>(source->position);
        case ZIP_SOURCE_SUPPORTS:
            // Must list exactly the commands handled above; -1 ends the list.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                                  ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                                  ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL, ZIP_SOURCE_SUPPORTS, -1);
        default:
            zip_error_set(&source->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
    }
}

}  // namespace

// Owns the handle and, for an in-memory archive, its bytes. The destructor body runs before the
// members are destroyed, so the archive is closed while the buffer it reads still exists.
// zip_discard closes without writing.
struct ZipReader::State {
    std::string bytes;
    zip_t* archive = nullptr;
    ~State() {
        if (archive != nullptr) {
            zip_discard(archive);
        }
    }
};

ZipReader::ZipReader(std::unique_ptr<State> opened) : state(std::move(opened)) {}

ZipReader::~ZipReader() = default;

std::unique_ptr<ZipReader> ZipReader::Open(std::string bytes, std::string& error) {
    auto state = std::make_unique<State>();
    // Moved into the State before the source is made: libzip does not copy the buffer, and the
    // State stays at one address while its unique_ptr is passed on.
    state->bytes = std::move(bytes);
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_buffer_create(state->bytes.data(), state->bytes.size(), 0, &zipError);
    if (source == nullptr) {
        error = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return nullptr;
    }
    state->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (state->archive == nullptr) {
        error = zip_error_strerror(&zipError);
        // A successful open hands the source to the archive; after a failed one it still belongs
        // to this function. The error text is copied before the error is released.
        zip_source_free(source);
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(state)));
}

std::unique_ptr<ZipReader> ZipReader::Open(std::unique_ptr<PackagedFile> file, std::string& error) {
    auto* userdata = new PackagedSource{std::move(file), 0, {}};
    zip_error_init(&userdata->error);
    zip_error_t zipError;
    zip_error_init(&zipError);
    zip_source_t* source = zip_source_function_create(ReadPackaged, userdata, &zipError);
    if (source == nullptr) {
        error = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        // Without a source no ZIP_SOURCE_FREE will arrive, so the callback's data is released by
        // hand.
        zip_error_fini(&userdata->error);
        delete userdata;
        return nullptr;
    }
    auto state = std::make_unique<State>();
    state->archive = zip_open_from_source(source, ZIP_RDONLY | ZIP_CHECKCONS, &zipError);
    if (state->archive == nullptr) {
        error = zip_error_strerror(&zipError);
        // Freeing the source sends ZIP_SOURCE_FREE, which deletes `userdata`; deleting it here as
        // well would free it twice.
        zip_source_free(source);
        zip_error_fini(&zipError);
        return nullptr;
    }
    zip_error_fini(&zipError);
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(state)));
}

std::unique_ptr<ZipReader> ZipReader::OpenFile(const std::string& path, std::string& error) {
    auto state = std::make_unique<State>();
    int code = 0;
    state->archive = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (state->archive == nullptr) {
        zip_error_t zipError;
        // zip_open reports a bare code, so a temporary error object is needed to get the text.
        zip_error_init_with_code(&zipError, code);
        error = zip_error_strerror(&zipError);
        zip_error_fini(&zipError);
        return nullptr;
    }
    return std::unique_ptr<ZipReader>(new ZipReader(std::move(state)));
}

bool ZipReader::Contains(const std::string& entry) const {
    std::lock_guard lock(mutex);
    return zip_name_locate(state->archive, entry.c_str(), 0) >= 0;
}

// `out` is cleared first and filled at the very end, so a failed read leaves it empty.
bool ZipReader::Read(const std::string& entry, std::string& out, std::string& error) const {
    out.clear();
    std::lock_guard lock(mutex);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(state->archive, entry.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        error = "no entry \"" + entry + "\"";
        return false;
    }
    // The limit itself, 1073741824 bytes, still passes.
    if (stat.size > maxEntrySize) {
        error = "entry \"" + entry + "\" is too large";
        return false;
    }
    zip_file_t* file = zip_fopen(state->archive, entry.c_str(), 0);
    if (file == nullptr) {
        error = "cannot open entry \"" + entry + "\": " + zip_strerror(state->archive);
        return false;
    }
    std::string data(static_cast<std::size_t>(stat.size), '\0');
    zip_uint64_t got = 0;
    // One zip_fread may return less than asked. End of data or an error leaves the loop early, and
    // the shortfall shows as got != stat.size below.
    while (got < stat.size) {
        zip_int64_t n = zip_fread(file, data.data() + got, stat.size - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<zip_uint64_t>(n);
    }
    // Reading one byte more catches an entry longer than its header says; close reports CRC errors.
    char extra = 0;
    const bool longer = got == stat.size && zip_fread(file, &extra, 1) > 0;
    // Copied before zip_fclose, which frees the file along with its error.
    std::string fileError = zip_error_strerror(zip_file_get_error(file));
    const bool closed = zip_fclose(file) == 0;
    if (got != stat.size || longer || !closed) {
        error = "entry \"" + entry + "\" is damaged" + (closed ? "" : ": " + fileError);
        return false;
    }
    out = std::move(data);
    return true;
}

}  // namespace Engine::detail
