#include "host/files/VirtualFileManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FileUtility.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFileTableConfig.h"

namespace GameCore {
namespace {

constexpr const char* FingerPrintName = "fingerprint.json";

std::string AbsoluteTempPath(const std::string& path) {
    std::string absolute = path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
    std::replace(absolute.begin(), absolute.end(), '\\', '/');
    if (absolute.size() > 1 && absolute.back() == '/') {
        absolute.pop_back();
    }
    return absolute;
}

}  // namespace

VirtualFileManager::VirtualFileManager(const std::string& writablePath, const std::string& tempPath)
    : assetPath("assets"),
      writablePath(writablePath),
      cachePath(FileUtility::PathCombine(writablePath, {"Caches"})),
      tempPath(AbsoluteTempPath(tempPath)),
      userDataPath(FileUtility::PathCombine(writablePath, {"Data"})),
      errorLogPath(FileUtility::PathCombine(writablePath, {"Error"})),
      statsLogPath(FileUtility::PathCombine(writablePath, {"Stats"})),
      dlcPath(FileUtility::PathCombine(writablePath, {"Dlc"})) {}

void VirtualFileManager::SetVariants(const std::string& resolution, const std::string& language) {
    this->resolution = resolution;
    this->language = language;
}

bool VirtualFileManager::Init(GameEngine* engine) {
    BaseManager::Init(engine);
    for (const std::string* folder :
         {&cachePath, &tempPath, &userDataPath, &errorLogPath, &statsLogPath, &writablePath}) {
        std::error_code error;
        if (!folder->empty()) {
            std::filesystem::create_directories(*folder, error);
        }
        if (error) {
            ::Engine::Log::Error("VirtualFileManager::Init: cannot create \"" + *folder +
                                 "\": " + error.message());
            return false;
        }
    }
    std::string tableName;
    if (!ReadFingerPrintMd5("VirtualFileManager::Init", tableName)) {
        return false;
    }
    std::string table = SearchFile(tableName);
    if (table.empty()) {
        return true;
    }
    try {
        LoadVirtualTable(table);
    } catch (const ::Engine::Exception& error) {
        ::Engine::Log::Error(std::string("VirtualFileManager::Init: ") + error.what());
        return false;
    }
    return true;
}

bool VirtualFileManager::ReadFingerPrintMd5(std::string_view place, std::string& tableName) {
    std::string found = SearchFile(FingerPrintName);
    if (found.empty()) {
        ::Engine::Log::Error(std::string(place) + ": cannot find \"" + FingerPrintName + "\"");
        return false;
    }
    try {
        tableName = FingerPrint::CreateFromContent(FileUtility::ReadTextFromFile(found)).TableFileName();
    } catch (const ::Engine::Exception& error) {
        ::Engine::Log::Error(std::string(place) + ": \"" + found +
                             "\" is not a fingerprint: " + error.what());
        return false;
    }
    // The fingerprint arrives with content updates; its md5 must not lead the table out of the cache.
    if (tableName.find_first_of("/\\") != std::string::npos) {
        ::Engine::Log::Error(std::string(place) + ": \"" + found + "\" names no table file: \"" + tableName +
                             "\"");
        tableName.clear();
        return false;
    }
    return true;
}

std::string VirtualFileManager::SearchFile(const std::string& path) {
    if (path.empty()) {
        return "";
    }
    if (FileUtility::IsAbsolutePath(path)) {
        return FileUtility::IsFileExist(path) ? path : "";
    }
    auto found = index.find(path);
    const std::string& relative = found != index.end() ? records[found->second]->RealPath() : path;
    for (const std::string* root : {&cachePath, &dlcPath, &assetPath}) {
        std::string candidate = FileUtility::PathCombine(*root, {relative});
        if (FileUtility::IsFileExist(candidate)) {
            return candidate;
        }
    }
    return "";
}

bool VirtualFileManager::IsVirtualFileRealExist(const std::string& virtualName) {
    return !SearchFile(virtualName).empty();
}

std::string VirtualFileManager::GetRealPathByVirtualName(const std::string& virtualName) const {
    auto found = index.find(virtualName);
    return found != index.end() ? records[found->second]->RealPath() : "";
}

std::shared_ptr<const VirtualFile> VirtualFileManager::GetVirtualFileByVirtualName(
    const std::string& virtualName) const {
    auto found = index.find(virtualName);
    return found != index.end() ? records[found->second] : nullptr;
}

std::vector<std::shared_ptr<const VirtualFile>> VirtualFileManager::FindFilesByCategory(
    const std::string& category) const {
    std::vector<std::shared_ptr<const VirtualFile>> files;
    for (const auto& record : records) {
        if (record->Category() == category) {
            files.push_back(record);
        }
    }
    return files;
}

void VirtualFileManager::LoadVirtualTable(const std::string& fileName) {
    LoadVirtualTable(VirtualFileTableConfig::CreateFromFile(fileName));
}

void VirtualFileManager::LoadVirtualTable(const VirtualFileTableConfig& table) {
    size_t count = 0;
    for (const VirtualFileGroupConfig& group : table.layout) {
        count += group.file.size();
    }
    records.reserve(records.size() + count);
    index.reserve(index.size() + count);
    for (const VirtualFileGroupConfig& group : table.layout) {
        bool selected =
            group.language == language ||
            (group.language.empty() && (group.resolution.empty() || group.resolution == resolution));
        if (!selected) {
            continue;
        }
        for (const VirtualFileEntryConfig& entry : group.file) {
            Add(std::make_shared<const VirtualFile>(group.path, group.category, group.resolution,
                                                    group.language, entry.filename, entry.size, entry.hash,
                                                    entry.md5),
                false);
        }
    }
}

void VirtualFileManager::LoadVirtualTableByDlc(const std::string& fileName) {
    LoadVirtualTableByDlc(DlcFileTableConfig::CreateFromFile(fileName));
}

void VirtualFileManager::LoadVirtualTableByDlc(const DlcFileTableConfig& table) {
    for (const DlcFileGroupConfig& group : table.groups) {
        for (const VirtualFileEntryConfig& entry : group.file) {
            Add(std::make_shared<const VirtualFile>(group.path, group.category, "", "", entry.filename,
                                                    entry.size, entry.hash, entry.md5),
                false);
        }
    }
}

void VirtualFileManager::AddVirtualFile(const std::string& path, const std::string& category,
                                        const std::string& resolution, const std::string& language,
                                        const std::string& fileName, std::int64_t size,
                                        const std::string& hash, const std::string& md5) {
    Add(std::make_shared<const VirtualFile>(path, category, resolution, language, fileName, size, hash, md5),
        false);
}

void VirtualFileManager::AddOrUpdateVirtualFile(const std::string& path, const std::string& category,
                                                const std::string& resolution, const std::string& language,
                                                const std::string& fileName, std::int64_t size,
                                                const std::string& hash, const std::string& md5) {
    Add(std::make_shared<const VirtualFile>(path, category, resolution, language, fileName, size, hash, md5),
        true);
}

void VirtualFileManager::Add(std::shared_ptr<const VirtualFile> file, bool replace) {
    auto found = index.find(file->VirtualName());
    if (found == index.end()) {
        index.emplace(file->VirtualName(), records.size());
        records.push_back(std::move(file));
        return;
    }
    if (!replace) {
        throw ::Engine::Exception("VirtualFileManager::AddVirtualFile: duplicate virtual name \"" +
                                  file->VirtualName() + "\"");
    }
    // The key views the old record's text, so it moves to the new record before that one goes.
    size_t position = found->second;
    auto node = index.extract(found);
    node.key() = file->VirtualName();
    index.insert(std::move(node));
    records[position] = std::move(file);
}

void VirtualFileManager::ClearTable() {
    index.clear();
    records.clear();
}

bool VirtualFileManager::WriteFilesJson() {
    VirtualFileTableConfig table;
    for (const auto& record : records) {
        table.AddVirtualFileEntry(record->Path(), record->Category(), record->Resolution(),
                                  record->Language(), record->Filename(), record->Size(), record->Hash(),
                                  record->Md5());
    }
    std::string tableName;
    if (!ReadFingerPrintMd5("VirtualFileManager::WriteFilesJson", tableName)) {
        return false;
    }
    // Written beside the old table and renamed over it, so a failed write keeps the old one whole.
    return FileUtility::WriteTextToFile(table.ToJson(), FileUtility::PathCombine(cachePath, {tableName}));
}

}  // namespace GameCore
