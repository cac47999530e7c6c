// Every table document the virtual file system reads from outside: file table, downloadable-content
// table, fingerprint and layout rules. Bad input must end in Engine::Exception, never a crash.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/base/Exception.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFile.h"
#include "host/files/VirtualFileLayoutConfig.h"
#include "host/files/VirtualFileTableConfig.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    try {
        auto table = GameCore::VirtualFileTableConfig::CreateFromContent(text);
        for (const auto& group : table.layout) {
            // Records share their group, as the file manager builds them, and give back what they were given.
            auto shared = std::make_shared<const GameCore::VirtualFileGroup>(group.path, group.category,
                                                                             group.resolution, group.language);
            for (const auto& entry : group.file) {
                GameCore::VirtualFile file(shared, entry.filename, entry.size, entry.hash, entry.md5);
                if (file.Filename() != entry.filename || file.Size() != entry.size || file.Hash() != entry.hash ||
                    file.Md5() != entry.md5) {
                    __builtin_trap();
                }
                (void)file.RealPath();
            }
        }
        // What we write must read back as the same table.
        if (!(GameCore::VirtualFileTableConfig::CreateFromContent(table.ToJson()) == table)) {
            __builtin_trap();
        }
    } catch (const Engine::Exception&) {
    }
    try {
        (void)GameCore::DlcFileTableConfig::CreateFromContent(text);
    } catch (const Engine::Exception&) {
    }
    try {
        (void)GameCore::FingerPrint::CreateFromContent(text).TableFileName();
    } catch (const Engine::Exception&) {
    }
    try {
        auto layout = GameCore::VirtualFileLayoutConfig::CreateFromContent(text);
        (void)layout.ParseAttributes("res/ui/hd/zh_CN/a.png");
    } catch (const Engine::Exception&) {
    }
    return 0;
}
