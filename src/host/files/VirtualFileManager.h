#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "host/core/BaseManager.h"
#include "host/core/IFileManager.h"
#include "host/files/VirtualFile.h"

namespace GameCore {

class VirtualFileTableConfig;
class DlcFileTableConfig;

// The host's file system: the writable storage layout and the map from virtual name to versioned
// file, resolved across the download cache, the downloadable-content folder and the package, in
// that order. Owned by the engine for the whole process. Main thread only.
class VirtualFileManager : public BaseManager, public IFileManager {
public:
    // writablePath is the Java host's writable directory; tempPath the engine's temporary
    // directory (made absolute here).
    VirtualFileManager(const std::string& writablePath, const std::string& tempPath);

    // Stores the engine, creates the directories and loads the table named by the first
    // "fingerprint.json" found. False with an error line when the fingerprint is missing or
    // malformed, or the table cannot be loaded; start-up stops there.
    [[nodiscard]] bool Init(GameEngine* engine) override;

    // Variant folders whose groups LoadVirtualTable selects: the engine's Resolution and Language
    // ("" and "zh_CN" at run time, the defaults), set by the engine before Init.
    void SetVariants(const std::string& resolution, const std::string& language);

    std::string SearchFile(const std::string& path) override;
    bool IsVirtualFileRealExist(const std::string& virtualName);
    // The listed real path, relative and not searched; "" for an unknown name.
    std::string GetRealPathByVirtualName(const std::string& virtualName) const;
    // Null for an unknown name. Records never change, so a caller may keep one.
    std::shared_ptr<const VirtualFile> GetVirtualFileByVirtualName(const std::string& virtualName) const;
    std::vector<std::shared_ptr<const VirtualFile>> FindFilesByCategory(const std::string& category) const;

    // A missing table loads nothing. Bad JSON or a virtual name already present throws
    // Engine::Exception; entries added before it stay.
    void LoadVirtualTable(const std::string& fileName);
    void LoadVirtualTable(const VirtualFileTableConfig& table);
    void LoadVirtualTableByDlc(const std::string& fileName);
    void LoadVirtualTableByDlc(const DlcFileTableConfig& table);

    // Throws Engine::Exception when the virtual name is present.
    void AddVirtualFile(const std::string& path, const std::string& category, const std::string& resolution,
                        const std::string& language, const std::string& fileName, std::int64_t size,
                        const std::string& hash, const std::string& md5);
    // Replacing keeps the name's place in enumeration and in the written table.
    void AddOrUpdateVirtualFile(const std::string& path, const std::string& category,
                                const std::string& resolution, const std::string& language,
                                const std::string& fileName, std::int64_t size, const std::string& hash,
                                const std::string& md5);
    void ClearTable();
    // Writes the map into the cache as the table the current fingerprint names, replacing the old
    // file atomically. False with an error line when no fingerprint is found or the write fails.
    [[nodiscard]] bool WriteFilesJson();

    // Records in first-insertion order.
    const std::vector<std::shared_ptr<const VirtualFile>>& Files() const { return records; }

    std::string AssetPath() const override { return assetPath; }
    std::string CachePath() const override { return cachePath; }
    std::string DlcPath() const { return dlcPath; }
    std::string TempPath() const override { return tempPath; }
    std::string UserDataPath() const override { return userDataPath; }
    std::string ErrorLogPath() const override { return errorLogPath; }
    std::string StatsLogPath() const override { return statsLogPath; }
    std::string WritablePath() const override { return writablePath; }

private:
    // The four group values as one key, viewing the interned group's own strings.
    struct GroupKey {
        std::string_view path;
        std::string_view category;
        std::string_view resolution;
        std::string_view language;
        bool operator==(const GroupKey&) const = default;
    };
    struct GroupKeyHash {
        size_t operator()(const GroupKey& key) const;
    };

    // Records of equal group values share one group, so WriteFilesJson can regroup by identity.
    std::shared_ptr<const VirtualFileGroup> Intern(std::string_view path, std::string_view category,
                                                   std::string_view resolution, std::string_view language);
    bool IsSelected(std::string_view groupResolution, std::string_view groupLanguage) const;
    void Add(std::shared_ptr<const VirtualFile> file, bool replace);
    void SweepAbandonedTables();
    bool ReadFingerPrintMd5(std::string_view place, std::string& tableName);

    std::string assetPath;
    std::string writablePath;
    std::string cachePath;
    std::string tempPath;
    std::string userDataPath;
    std::string errorLogPath;
    std::string statsLogPath;
    std::string dlcPath;

    std::string resolution;
    std::string language = "zh_CN";

    std::vector<std::shared_ptr<const VirtualFile>> records;
    // Keys view the records' own virtual names, which never change.
    std::unordered_map<std::string_view, size_t> index;
    std::unordered_map<GroupKey, std::shared_ptr<const VirtualFileGroup>, GroupKeyHash> groups;
};

}  // namespace GameCore
