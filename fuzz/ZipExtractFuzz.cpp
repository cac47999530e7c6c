// Downloaded archives are outside input: any bytes must extract or fail with the error flag set,
// through the real extraction code, into a scratch folder emptied after each input.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "engine/base/Log.h"
#include "host/files/ZipFileHelper.h"

namespace {

namespace fs = std::filesystem;

const fs::path& Scratch() {
    static const fs::path folder = [] {
        fs::path path = fs::temp_directory_path() / ("plom-zip-extract-fuzz-" + std::to_string(::getpid()));
        fs::create_directories(path);
        return path;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int sink = Engine::Log::AddSink([](Engine::LogType, std::string_view) {});
    (void)sink;
    fs::path archive = Scratch() / "input.zip";
    fs::path target = Scratch() / "out";
    {
        std::ofstream out(archive, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    GameCore::ZipFileHelper helper;
    helper.ExtractZip(archive.string(), target.string());
    helper.Wait();
    // Exactly one outcome, and a failure always says why.
    if (helper.IsCompleteFlag == helper.IsExtractErrorFlag ||
        (helper.IsExtractErrorFlag && helper.GetErrorMsg().empty())) {
        __builtin_trap();
    }
    std::error_code error;
    fs::remove_all(target, error);
    return 0;
}
