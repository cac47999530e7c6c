#include "engine/bundle/detail/ZipReader.h"

#include <zip.h>

namespace Engine::detail {
namespace {

// An entry whose declared size passes this is refused before allocating for it.
constexpr zip_uint64_t maxEntrySize = zip_uint64_t{1} << 30;

}  // namespace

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

bool ZipReader::Read(const std::string& entry, std::string& out, std::string& error) const {
    out.clear();
    std::lock_guard lock(mutex);
    zip_stat_t stat;
    zip_stat_init(&stat);
    if (zip_stat(state->archive, entry.c_str(), 0, &stat) != 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        error = "no entry \"" + entry + "\"";
        return false;
    }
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
