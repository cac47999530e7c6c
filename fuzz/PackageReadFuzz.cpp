// A package is read in place from a zip archive: any archive must open or be refused, and every
// entry must read whole or fail, never read short or allocate by a size the archive declares.
#include <unistd.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Log.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/native/NativeLibrary.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Package() {
    static const fs::path file = [] {
        fs::path folder =
            fs::temp_directory_path() / ("plom-package-read-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(folder);
        return folder / "package.zip";
    }();
    return file;
}

// The "assets/..." names the archive holds, at its root or below one top folder.
std::vector<std::string> AssetNames(const std::string& path) {
    std::vector<std::string> names;
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, &code);
    if (archive == nullptr) {
        return names;
    }
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count && names.size() < 64; ++i) {
        const char* name = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0);
        std::string_view text = name == nullptr ? std::string_view() : std::string_view(name);
        std::size_t at = text.find("assets/");
        if (at != std::string_view::npos) {
            names.emplace_back(text.substr(at));
        }
    }
    zip_discard(archive);
    return names;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int sink = Engine::Log::AddSink([](Engine::LogType, std::string_view) {});
    (void)sink;
    {
        std::ofstream out(Package(), std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    if (!Engine::NativeLibrary::SetPackage(Package().string())) {
        return 0;
    }
    for (const std::string& name : AssetNames(Package().string())) {
        void* content = cvNewCppString();
        std::int32_t status = cvReadFileContent(content, name.c_str());
        std::int32_t length = cvLenCppString(content);
        // A read that succeeds gives the whole entry; one that fails gives nothing.
        if ((status != 0 && length != 0) || (status == 0 && length != cvGetFileSize(name.c_str()))) {
            __builtin_trap();
        }
        cvDelCppString(content);
        (void)cvIsFileExist(name.c_str());
        (void)cvIsDirectoryExist(name.c_str());
    }
    Engine::NativeLibrary::Reset();
    return 0;
}
