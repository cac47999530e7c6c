/*
 * Maps virtual names to stored files and finds them on disk. Init creates the folders, reads the
 * fingerprint and loads the table it names; further tables and single files can be added
 * afterwards. Records live in a vector in load order, and the index maps each virtual name to a
 * position in it. Index and group keys are views into the records and groups themselves, so these
 * containers must change together, as Add, Intern and ClearTable do. SearchFile turns a name into
 * an existing path, and WriteFilesJson saves the loaded records as the table the fingerprint
 * names.
 */
#include "host/files/VirtualFileManager.h"

#include <algorithm>
#include <filesystem>

#include "engine/base/Exception.h"
#include "engine/base/Log.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FileUtility.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFileTableConfig.h"
#include "host/files/detail/TableParse.h"

namespace GameCore {
namespace {

constexpr const char* FingerPrintName = "fingerprint.json";

std::string AbsoluteTempPath(const std::string& path) {
    // An empty path stays empty and is not turned into the current folder; Init then skips it.
    std::string absolute = path.empty() ? path : std::filesystem::absolute(path).lexically_normal().string();
    std::replace(absolute.begin(), absolute.end(), '\\', '/');
    // Normalizing keeps a closing slash, so it is dropped here: "/a/./b/" ends as "/a/b". The
    // length test preserves a bare "/".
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

// Set these before loading a table: IsSelected reads them while groups are loaded, and records
// already in the table are not filtered again.
void VirtualFileManager::SetVariants(const std::string& resolution, const std::string& language) {
    this->resolution = resolution;
    this->language = language;
}

bool VirtualFileManager::Init(GameEngine* engine) {
    BaseManager::Init(engine);
    for (const std::string* folder :
         {&cachePath, &tempPath, &userDataPath, &errorLogPath, &statsLogPath, &writablePath}) {
        std::error_code error;
        // An empty path counts as success. A folder that already exists is no error either, so
        // repeated starts pass.
        if (!folder->empty()) {
            std::filesystem::create_directories(*folder, error);
        }
        if (error) {
            ::Engine::Log::Error("VirtualFileManager::Init: cannot create \"" + *folder +
                                 "\": " + error.message());
            return false;
        }
    }
    // Runs after the loop above because it walks the cache folder, which has to exist by then.
    SweepAbandonedTables();
    std::string tableName;
    if (!ReadFingerPrintMd5("VirtualFileManager::Init", tableName)) {
        return false;
    }
    // The name is not a virtual name while the index is empty, so it is looked up as written under
    // the cache, DLC and asset roots. When no root has the file, Init still succeeds, with no
    // records loaded.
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

// A crash during WriteFilesJson leaves its temporary file beside the tables; nothing else would
// ever remove it.
void VirtualFileManager::SweepAbandonedTables() {
    std::error_code error;
    // A folder that cannot be opened yields the end iterator and sets error, so the sweep ends
    // quietly; it is not allowed to fail Init.
    for (std::filesystem::directory_iterator it(cachePath, error), end; !error && it != end;
         it.increment(error)) {
        std::string name = it->path().filename().string();
        // Gives "" for ordinary files and for a temporary file whose writer still runs. "" fails
        // both tests below, so those files stay.
        std::string target = FileUtility::AbandonedWriteTarget(name);
        // Limits removal to leftovers of the fingerprint and of "file.*.json" tables; temporary
        // files for other targets in the cache are left alone.
        bool table = target == FingerPrintName || (target.starts_with("file.") && target.ends_with(".json"));
        if (!table || !it->is_regular_file(error)) {
            continue;
        }
        std::error_code removeError;
        // False when the file is already gone or cannot be removed; neither is logged, and the
        // next Init tries again.
        if (std::filesystem::remove(it->path(), removeError)) {
            ::Engine::Log::Info("VirtualFileManager::Init: removed \"" + it->path().string() +
                                "\", left by an interrupted write");
        }
    }
}

// Init and WriteFilesJson share this so that both derive the same table name from the same
// fingerprint. place only prefixes the log lines. tableName can be used only after true.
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

// Returns the first existing file, trying the cache, then the DLC folder, then the packaged
// assets, so a downloaded copy hides the packaged one. "" means that nothing was found.
std::string VirtualFileManager::SearchFile(const std::string& path) {
    if (path.empty()) {
        return "";
    }
    // An absolute path bypasses both the table and the roots.
    if (FileUtility::IsAbsolutePath(path)) {
        return FileUtility::IsFileExist(path) ? path : "";
    }
    auto found = index.find(path);
    // A name in the table is tried only under its real path, version tag included. There is no
    // second try under the plain name, so a file stored without its tag is not found.
    const VirtualFile* record = found != index.end() ? records[found->second].get() : nullptr;
    std::string candidate;
    for (const std::string* root : {&cachePath, &dlcPath, &assetPath}) {
        // Assigning reuses the string's buffer from one root to the next.
        candidate.assign(*root);
        if (record != nullptr) {
            record->AppendRealPathTo(candidate);
        } else {
            if (!candidate.empty() && candidate.back() != '/') {
                candidate.push_back('/');
            }
            candidate += path;
        }
        if (FileUtility::IsFileExist(candidate)) {
            return candidate;
        }
    }
    return "";
}

bool VirtualFileManager::IsVirtualFileRealExist(const std::string& virtualName) {
    return !SearchFile(virtualName).empty();
}

// The path is relative and has no root in front; it says nothing about whether the file exists.
// SearchFile does both.
std::string VirtualFileManager::GetRealPathByVirtualName(const std::string& virtualName) const {
    auto found = index.find(virtualName);
    return found != index.end() ? records[found->second]->RealPath() : "";
}

std::shared_ptr<const VirtualFile> VirtualFileManager::GetVirtualFileByVirtualName(
    const std::string& virtualName) const {
    auto found = index.find(virtualName);
    // The caller shares ownership, so the record stays valid after it is replaced or the table is
    // cleared, but it then shows the old values.
    return found != index.end() ? records[found->second] : nullptr;
}

std::vector<std::shared_ptr<const VirtualFile>> VirtualFileManager::FindFilesByCategory(
    const std::string& category) const {
    std::vector<std::shared_ptr<const VirtualFile>> files;
    // Walks all records, so the cost grows with the table. Results come in load order, and a
    // replaced record keeps its place.
    for (const auto& record : records) {
        if (record->Category() == category) {
            files.push_back(record);
        }
    }
    return files;
}

// Records straight from the parsed text: the table document itself would be a second copy of
// every string, built only to be dropped.
void VirtualFileManager::LoadVirtualTable(const std::string& fileName) {
    std::string text;
    // When no text can be had, the table is left as it was and the caller is not told.
    if (!detail::ReadTableText(fileName, text)) {
        return;
    }
    struct Loader : detail::TableSink {
        VirtualFileManager& manager;
        std::shared_ptr<const VirtualFileGroup> group;
        explicit Loader(VirtualFileManager& manager) : manager(manager) {}
        bool Group(std::string_view path, std::string_view category, std::string_view resolution,
                   std::string_view language) override {
            if (!manager.IsSelected(resolution, language)) {
                // group still holds the previous selected group here, so this relies on the parser
                // passing over the entries of a refused group.
                return false;
            }
            // Entry calls that follow build their records on this shared group, so the group
            // strings are stored once.
            group = manager.Intern(path, category, resolution, language);
            return true;
        }
        void Entry(std::string_view filename, std::int64_t size, std::string_view hash,
                   std::string_view md5) override {
            manager.Add(std::make_shared<const VirtualFile>(group, filename, size, hash, md5), false);
        }
    } loader(*this);
    detail::ParseTable(text, loader, "VirtualFileTableConfig::CreateFromFile: \"" + fileName + "\"");
}

bool VirtualFileManager::IsSelected(std::string_view groupResolution, std::string_view groupLanguage) const {
    // A matching language is enough, whatever the resolution. With "hd" and "en" set, group ("sd",
    // "en") is taken, as are ("hd", "") and ("", ""), while ("sd", "") and ("hd", "fr") are not.
    return groupLanguage == language ||
           (groupLanguage.empty() && (groupResolution.empty() || groupResolution == resolution));
}

void VirtualFileManager::LoadVirtualTable(const VirtualFileTableConfig& table) {
    // Counts the files of skipped groups too, so this is an upper bound; it spares the vector and
    // the index from growing step by step.
    size_t count = 0;
    for (const VirtualFileGroupConfig& group : table.layout) {
        count += group.file.size();
    }
    records.reserve(records.size() + count);
    index.reserve(index.size() + count);
    for (const VirtualFileGroupConfig& group : table.layout) {
        if (!IsSelected(group.resolution, group.language)) {
            continue;
        }
        std::shared_ptr<const VirtualFileGroup> shared =
            Intern(group.path, group.category, group.resolution, group.language);
        for (const VirtualFileEntryConfig& entry : group.file) {
            // A duplicate name throws, and the records added before it stay in the table.
            Add(std::make_shared<const VirtualFile>(shared, entry.filename, entry.size, entry.hash,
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
        // DLC groups carry no resolution or language, so they are loaded without asking
        // IsSelected.
        std::shared_ptr<const VirtualFileGroup> shared = Intern(group.path, group.category, "", "");
        for (const VirtualFileEntryConfig& entry : group.file) {
            Add(std::make_shared<const VirtualFile>(shared, entry.filename, entry.size, entry.hash,
                                                    entry.md5),
                false);
        }
    }
}

void VirtualFileManager::AddVirtualFile(const std::string& path, const std::string& category,
                                        const std::string& resolution, const std::string& language,
                                        const std::string& fileName, std::int64_t size,
                                        const std::string& hash, const std::string& md5) {
    // Files added singly are not checked against the selected variants. A name already in the
    // table throws; AddOrUpdateVirtualFile replaces the record.
    Add(std::make_shared<const VirtualFile>(Intern(path, category, resolution, language), fileName, size,
                                            hash, md5),
        false);
}

void VirtualFileManager::AddOrUpdateVirtualFile(const std::string& path, const std::string& category,
                                                const std::string& resolution, const std::string& language,
                                                const std::string& fileName, std::int64_t size,
                                                const std::string& hash, const std::string& md5) {
    Add(std::make_shared<const VirtualFile>(Intern(path, category, resolution, language), fileName, size,
                                            hash, md5),
        true);
}

size_t VirtualFileManager::GroupKeyHash::operator()(const GroupKey& key) const {
    std::hash<std::string_view> hash;
    size_t seed = hash(key.path);
    for (std::string_view part : {key.category, key.resolution, key.language}) {
        // Mixing in the running seed makes the order of the parts count, so swapping resolution
        // and language normally gives another hash.
        seed ^= hash(part) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
    }
    return seed;
}

std::shared_ptr<const VirtualFileGroup> VirtualFileManager::Intern(std::string_view path,
                                                                   std::string_view category,
                                                                   std::string_view resolution,
                                                                   std::string_view language) {
    // This lookup key views the caller's strings, which is fine for the length of the call.
    auto found = groups.find(GroupKey{path, category, resolution, language});
    if (found != groups.end()) {
        return found->second;
    }
    auto group = std::make_shared<const VirtualFileGroup>(std::string(path), std::string(category),
                                                          std::string(resolution), std::string(language));
    // The stored key must view the new group's own strings, since the caller's may vanish after
    // the call. The shared pointer in the same map entry keeps them alive.
    groups.emplace(GroupKey{group->path, group->category, group->resolution, group->language}, group);
    return group;
}

void VirtualFileManager::Add(std::shared_ptr<const VirtualFile> file, bool replace) {
    auto found = index.find(file->VirtualName());
    if (found == index.end()) {
        // The key views the record's own name. Records sit on the heap behind shared pointers, so
        // growth of the vector does not move that text. The size before push_back is the position
        // the record is about to take.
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
    // A key can only be changed while its node is outside the map. The new name has equal text, so
    // the entry still leads to the same position.
    auto node = index.extract(found);
    node.key() = file->VirtualName();
    index.insert(std::move(node));
    records[position] = std::move(file);
}

// All three go together: index holds positions in records and views of their names. Records that
// callers still hold live on and keep their group alive.
void VirtualFileManager::ClearTable() {
    index.clear();
    records.clear();
    groups.clear();
}

bool VirtualFileManager::WriteFilesJson() {
    // Records of one group share its object, so one lookup per record finds the group.
    VirtualFileTableConfig table;
    std::unordered_map<const VirtualFileGroup*, size_t> placed;
    for (const auto& record : records) {
        // The size is taken before the group is appended, so it is the group's position. For
        // records of groups A, B, A the first two get 0 and 1, and the third finds A at 0. Groups
        // thus come out in order of first appearance.
        auto [at, added] = placed.emplace(record->Group().get(), table.layout.size());
        if (added) {
            VirtualFileGroupConfig& group = table.layout.emplace_back();
            group.path = record->Path();
            group.category = record->Category();
            group.resolution = record->Resolution();
            group.language = record->Language();
        }
        // The output holds what is loaded: groups refused by IsSelected are absent, while DLC
        // records and files added singly are included.
        table.layout[at->second].file.push_back(
            {record->Filename(), record->Size(), record->Hash(), record->Md5()});
    }
    std::string tableName;
    // The fingerprint is only read here, so it must already carry the md5 the table is to be
    // stored under. It may come from any root, but the table goes to the cache, which SearchFile
    // tries first at the next Init.
    if (!ReadFingerPrintMd5("VirtualFileManager::WriteFilesJson", tableName)) {
        return false;
    }
    // Written beside the old table and renamed over it, so a failed write keeps the old one whole.
    return FileUtility::WriteTextToFile(table.ToJson(), FileUtility::PathCombine(cachePath, {tableName}));
}

}  // namespace GameCore
