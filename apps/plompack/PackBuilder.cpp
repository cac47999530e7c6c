#include "PackBuilder.h"

#include "BundleBuilder.h"

#include <fcntl.h>
#include <stdio.h>
#include <zip.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <stdexcept>

#include "engine/base/Exception.h"
#include "engine/native/EncodedFile.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/Crypto.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FileUtility.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFile.h"
#include "host/files/VirtualFileLayoutConfig.h"
#include "host/files/VirtualFileTableConfig.h"

namespace PlomPack {
namespace {

namespace fs = std::filesystem;
using GameCore::VirtualFile;
using GameCore::VirtualFileLayoutConfig;

// Entries get a fixed time so the same tree always gives the same archive bytes: 1980-01-01 00:00,
// the format's earliest, given as the archive's own date and time fields so no time zone enters.
constexpr zip_uint16_t ZipDosTime = 0;
constexpr zip_uint16_t ZipDosDate = (0 << 9) | (1 << 5) | 1;

const char* const ScriptPrefixes[] = {"x64", "x86"};

// Where a build writes before it replaces DIR/assets, and its scratch folder inside.
constexpr const char* StagingName = "assets.part";
constexpr const char* ScratchName = ".plompack-scratch";

std::string ReadFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read \"" + file.string() + "\"");
    }
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteFile(const fs::path& file, const std::string& bytes) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        throw std::runtime_error("cannot write \"" + file.string() + "\"");
    }
}

bool IsScript(const std::string& relative) {
    return relative.size() > 4 && relative.ends_with(".lua");
}

std::string VirtualName(const std::string& category, const std::string& name) {
    return GameCore::FileUtility::PathCombine(category, {name});
}

// Source files below root as "/"-separated relative paths in byte order, so the walk order (and
// with it the table) does not depend on the file system.
std::vector<std::string> ListSources(const fs::path& root) {
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(root, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            files.push_back(it->path().lexically_relative(root).generic_string());
        }
    }
    if (error) {
        throw std::runtime_error("cannot list \"" + root.string() + "\": " + error.message());
    }
    std::sort(files.begin(), files.end());
    return files;
}

VirtualFileLayoutConfig ReadLayout(const fs::path& source) {
    fs::path rules = source / "file_layout.json";
    if (!fs::is_regular_file(rules)) {
        throw std::runtime_error("no layout rules: \"" + rules.string() + "\" is missing");
    }
    try {
        return VirtualFileLayoutConfig::CreateFromFile(rules.string());
    } catch (const Engine::Exception& error) {
        throw std::runtime_error(error.what());
    }
}

std::optional<Engine::NativeLibrary::AesKey> ScriptKey(bool encrypt) {
    if (!encrypt) {
        return std::nullopt;
    }
    if (!Engine::NativeLibrary::LoadAesKeyFromEnvironment()) {
        throw std::runtime_error(std::string("--encrypt needs the key in ") +
                                 Engine::NativeLibrary::AesKeySetting);
    }
    return Engine::NativeLibrary::GetAesKey();
}

// A stored file: its group and entry, where its bytes lie (never in memory, so a tree of any size
// builds), and what the author calls it.
struct Stored {
    std::string path;
    std::string category;
    std::string resolution;
    std::string language;
    std::string name;
    fs::path file;
    std::string source;
};

// Every stored file of the tree, in walk order; scripts come out once per word-size prefix, encoded
// into `scratch`.
std::vector<Stored> Collect(const fs::path& source, const VirtualFileLayoutConfig& layout, bool dlc,
                            const std::optional<Engine::NativeLibrary::AesKey>& key, const fs::path& scratch,
                            const Progress& progress) {
    std::vector<std::string> files = ListSources(source);
    std::vector<Stored> stored;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& relative = files[i];
        if (progress) {
            progress("reading", i, files.size());
        }
        if (relative == "file_layout.json" || (!dlc && relative == "config.json") ||
            (!dlc && BundleBuilder::IsBundleSource(relative)) || layout.IsIgnored(relative)) {
            continue;
        }
        VirtualFileLayoutConfig::Attributes attributes = layout.ParseAttributes(relative);
        if (IsScript(relative)) {
            // Scripts are asked for by prefix + virtual name, so that name becomes the entry's file name.
            std::string name = VirtualName(attributes.category, attributes.name);
            fs::path encoded = scratch / "scripts" / relative;
            WriteFile(encoded, Engine::EncodedFile::Encode(ReadFile(source / relative), key));
            for (const char* prefix : ScriptPrefixes) {
                stored.push_back(
                    {prefix, prefix, attributes.resolution, attributes.language, name, encoded, relative});
            }
        } else {
            stored.push_back({attributes.path, attributes.category, attributes.resolution,
                              attributes.language, attributes.name, source / relative, relative});
        }
    }
    if (progress) {
        progress("reading", files.size(), files.size());
    }
    return stored;
}

// The host selects the groups of one resolution and one language and stops at a virtual name it
// meets twice, so no pair it can select may see two files of one name: a language folder beside
// the plain file, or one file under two resolution folders of one language. `languages` holds
// the language folders; a language without a folder selects only the plain groups.
void RefuseClashes(const std::vector<Stored>& stored, const std::vector<std::string>& resolutions,
                   const std::vector<std::string>& languages) {
    std::map<std::string, std::vector<const Stored*>> byName;
    for (const Stored& file : stored) {
        byName[VirtualName(file.category, file.name)].push_back(&file);
    }
    std::vector<std::string> engineResolutions{""};
    engineResolutions.insert(engineResolutions.end(), resolutions.begin(), resolutions.end());
    std::vector<std::optional<std::string>> engineLanguages{std::nullopt};
    engineLanguages.insert(engineLanguages.end(), languages.begin(), languages.end());
    for (const auto& [name, files] : byName) {
        if (files.size() < 2) {
            continue;
        }
        for (const std::string& resolution : engineResolutions) {
            for (const std::optional<std::string>& language : engineLanguages) {
                const Stored* first = nullptr;
                for (const Stored* file : files) {
                    bool selected = (language && file->language == *language) ||
                                    (file->language.empty() &&
                                     (file->resolution.empty() || file->resolution == resolution));
                    if (!selected) {
                        continue;
                    }
                    if (first == nullptr) {
                        first = file;
                        continue;
                    }
                    throw std::runtime_error("\"" + first->source + "\" and \"" + file->source +
                                             "\" give the host the virtual name \"" + name +
                                             "\" twice (resolution \"" + resolution + "\", language " +
                                             (language ? "\"" + *language + "\"" : "without a folder") +
                                             "); keep one of them");
                }
            }
        }
    }
}

// The file starts like a zip archive.
bool IsZipArchive(const fs::path& file) {
    char head[4] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(head, sizeof head) && std::memcmp(head, "PK\x03\x04", sizeof head) == 0;
}

// MD5 and size of a file read in pieces.
std::pair<std::string, std::int64_t> Digest(const fs::path& file) {
    auto size = static_cast<std::int64_t>(fs::file_size(file));
    std::string md5 = GameCore::FileUtility::GetFileMD5(fs::absolute(file).string());
    // The digest of no bytes is what a read error gives.
    if (size != 0 && md5 == GameCore::Crypto::md5bytes(nullptr, 0)) {
        throw std::runtime_error("cannot read \"" + file.string() + "\"");
    }
    return {md5, size};
}

// Copies `file` under its real path below `folder` and gives its table record.
VirtualFile Place(const Stored& file, const fs::path& folder, const std::string& resolution,
                  const std::string& language) {
    auto [md5, size] = Digest(file.file);
    VirtualFile record(file.path, file.category, resolution, language, file.name, size, "", md5);
    fs::path target = folder / record.RealPath();
    fs::create_directories(target.parent_path());
    fs::copy_file(file.file, target, fs::copy_options::overwrite_existing);
    return record;
}

// The files below folder (relative names, sorted) into a fresh archive as prefix + name. libzip
// reads each file while it compresses at the close, so nothing is held in memory; its progress
// callback keeps the counter moving through that long step.
void WriteZip(const fs::path& zipFile, const fs::path& folder, const std::string& prefix,
              const std::vector<std::string>& names, const Progress& progress) {
    fs::create_directories(zipFile.parent_path().empty() ? fs::path(".") : zipFile.parent_path());
    fs::path temporary = zipFile;
    temporary += ".part";
    int code = 0;
    zip_t* archive = zip_open(temporary.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string message = zip_error_strerror(&error);
        zip_error_fini(&error);
        throw std::runtime_error("cannot create \"" + zipFile.string() + "\": " + message);
    }
    auto fail = [&](const std::string& message) {
        zip_discard(archive);
        std::error_code ignored;
        fs::remove(temporary, ignored);
        throw std::runtime_error(message);
    };
    for (const std::string& name : names) {
        fs::path file = folder / name;
        zip_source_t* source = zip_source_file(archive, file.c_str(), 0, -1);
        if (source == nullptr) {
            fail("zip: cannot read \"" + file.string() + "\": " + zip_strerror(archive));
        }
        std::string entry = prefix + name;
        zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (index < 0) {
            zip_source_free(source);
            fail("zip: cannot add \"" + entry + "\": " + zip_strerror(archive));
        }
        auto added = static_cast<zip_uint64_t>(index);
        zip_file_set_dostime(archive, added, ZipDosTime, ZipDosDate, 0);
        zip_file_set_external_attributes(archive, added, 0, ZIP_OPSYS_UNIX,
                                         static_cast<zip_uint32_t>(0100644) << 16);
        // Bundles are archives already: stored as they are, the host reads their entries in place.
        const bool nested = IsZipArchive(file);
        zip_set_file_compression(archive, added, nested ? ZIP_CM_STORE : ZIP_CM_DEFLATE, nested ? 0 : 9);
    }
    constexpr std::size_t Steps = 1000;
    std::function<void(double)> report = [&progress](double done) {
        progress("zipping", static_cast<std::size_t>(done * Steps), Steps);
    };
    if (progress) {
        report(0);
        zip_register_progress_callback_with_state(
            archive, 0.001,
            [](zip_t*, double done, void* state) {
                (*static_cast<std::function<void(double)>*>(state))(done);
            },
            nullptr, &report);
    }
    if (zip_close(archive) != 0) {
        fail("cannot write \"" + zipFile.string() + "\": " + zip_strerror(archive));
    }
    fs::rename(temporary, zipFile);
}

// Bundles go into the table like every file, and the asset table after them. A tree without
// descriptions may bring its own asset table; one with descriptions may not.
void AddBundles(const fs::path& source, const VirtualFileLayoutConfig& layout, const fs::path& work,
                std::vector<Stored>& stored, const Progress& progress) {
    std::vector<std::string> sources = ListSources(source);
    std::erase_if(sources, [&layout](const std::string& relative) { return layout.IsIgnored(relative); });
    std::vector<BundleBuilder::Bundle> bundles = BundleBuilder::Build(source, sources, work, progress);
    const std::string folder = BundleBuilder::StoreFolder;
    const std::string assetTable = folder + "/" + BundleBuilder::AssetTableName;
    for (const Stored& file : stored) {
        if (VirtualName(file.category, file.name) != assetTable) {
            continue;
        }
        if (!bundles.empty()) {
            throw std::runtime_error("the tree holds its own " + assetTable +
                                     " beside bundle descriptions; remove it, plompack writes it");
        }
        return;
    }
    std::vector<std::string> realPaths;
    for (const BundleBuilder::Bundle& bundle : bundles) {
        auto [md5, size] = Digest(bundle.file);
        realPaths.push_back(VirtualFile(folder, folder, "", "", bundle.fileName, size, "", md5).RealPath());
        stored.push_back({folder, folder, "", "", bundle.fileName, bundle.file, bundle.description});
    }
    fs::path table = work / BundleBuilder::AssetTableName;
    WriteFile(table, BundleBuilder::AssetTable(bundles, realPaths));
    stored.push_back(
        {folder, folder, "", "", BundleBuilder::AssetTableName, table, "the asset table plompack writes"});
}

// Only a previous package's assets folder is ours to replace.
void CheckReplaceable(const fs::path& assets) {
    // Build tools may create the folder empty before running us.
    if (!fs::exists(assets) || (fs::is_directory(assets) && fs::is_empty(assets))) {
        return;
    }
    if (!fs::is_regular_file(assets / "fingerprint.json")) {
        throw std::runtime_error("\"" + assets.string() +
                                 "\" exists and is not a package built here; remove it first");
    }
}

fs::path SteppedAside(const fs::path& assets) {
    fs::path old = assets;
    old += ".old";
    return old;
}

// On file systems without an exchanging rename the old package steps aside for a moment; a build
// cut short in that moment left it there, and it comes back.
void RecoverSteppedAside(const fs::path& assets) {
    fs::path old = SteppedAside(assets);
    if (!fs::is_regular_file(old / "fingerprint.json")) {
        return;
    }
    if (fs::exists(assets)) {
        fs::remove_all(old);
    } else {
        fs::rename(old, assets);
    }
}

// The finished package takes the place of the old one in one step; the old one then goes. A build
// interrupted before this leaves only the staging folder, which the next build clears.
void SwapIn(const fs::path& staging, const fs::path& assets) {
    if (!fs::exists(assets)) {
        fs::rename(staging, assets);
        return;
    }
    if (::renameat2(AT_FDCWD, staging.c_str(), AT_FDCWD, assets.c_str(), RENAME_EXCHANGE) != 0) {
        fs::path old = SteppedAside(assets);
        fs::rename(assets, old);
        fs::rename(staging, assets);
        fs::remove_all(old);
        return;
    }
    fs::remove_all(staging);
}

// Removes the staging folder on every way out but success.
struct StagingGuard {
    fs::path folder;
    bool kept = false;
    ~StagingGuard() {
        if (!kept) {
            std::error_code ignored;
            fs::remove_all(folder, ignored);
        }
    }
};

}  // namespace

BuildResult BuildPackage(const BuildOptions& options) {
    fs::path source(options.source);
    fs::path out(options.out);
    if (!fs::is_directory(source)) {
        throw std::runtime_error("source folder \"" + options.source + "\" does not exist");
    }
    VirtualFileLayoutConfig layout = ReadLayout(source);
    fs::path assets = out / "assets";
    RecoverSteppedAside(assets);
    CheckReplaceable(assets);
    StagingGuard staging{out / StagingName};
    fs::remove_all(staging.folder);
    fs::path scratch = staging.folder / ScratchName;
    fs::create_directories(scratch);

    std::vector<Stored> stored =
        Collect(source, layout, false, ScriptKey(options.encrypt), scratch, options.progress);
    AddBundles(source, layout, scratch / "bundles", stored, options.progress);
    RefuseClashes(stored, layout.resolutionSupport, layout.languageSupport);

    GameCore::VirtualFileTableConfig table;
    BuildResult result;
    for (size_t i = 0; i < stored.size(); ++i) {
        const Stored& file = stored[i];
        if (options.progress) {
            options.progress("writing", i, stored.size());
        }
        VirtualFile record = Place(file, staging.folder, file.resolution, file.language);
        result.written.push_back(record.RealPath());
        table.AddVirtualFileEntry(file.path, file.category, file.resolution, file.language, file.name,
                                  record.Size(), "", record.Md5());
    }
    if (options.progress) {
        options.progress("writing", stored.size(), stored.size());
    }
    fs::remove_all(scratch);
    std::string tableText = table.ToJson();
    result.tableMd5 = GameCore::Crypto::md5bytes(tableText.data(), tableText.size());
    GameCore::FingerPrint fingerPrint{result.tableMd5, "", options.resVersion};
    WriteFile(staging.folder / fingerPrint.TableFileName(), tableText);
    WriteFile(staging.folder / "fingerprint.json", fingerPrint.ToJson());
    result.written.push_back(fingerPrint.TableFileName());
    result.written.push_back("fingerprint.json");
    if (fs::is_regular_file(source / "config.json")) {
        fs::copy_file(source / "config.json", staging.folder / "config.json");
        result.written.push_back("config.json");
    }
    std::sort(result.written.begin(), result.written.end());
    result.files = stored.size();
    if (!options.zip.empty()) {
        WriteZip(options.zip, staging.folder, "assets/", result.written, options.progress);
    }
    SwapIn(staging.folder, assets);
    staging.kept = true;
    for (std::string& name : result.written) {
        name = "assets/" + name;
    }
    return result;
}

BuildResult BuildDlc(const DlcOptions& options) {
    fs::path source(options.source);
    fs::path out(options.out);
    if (!fs::is_directory(source)) {
        throw std::runtime_error("source folder \"" + options.source + "\" does not exist");
    }
    if (options.section.empty() || options.section.find_first_of("/\\") != std::string::npos ||
        options.section == "." || options.section == "..") {
        throw std::runtime_error("section \"" + options.section + "\" cannot name a file");
    }
    VirtualFileLayoutConfig layout;
    if (fs::is_regular_file(source / "file_layout.json")) {
        layout = ReadLayout(source);
    }
    // Downloadable content has no variant folders: they stay part of the file name.
    layout.resolutionSupport.clear();
    layout.languageSupport.clear();
    StagingGuard staging{out / (options.section + ".files")};
    fs::remove_all(staging.folder);
    fs::path scratch = staging.folder / ScratchName;
    std::vector<Stored> stored =
        Collect(source, layout, true, ScriptKey(options.encrypt), scratch, options.progress);
    RefuseClashes(stored, {}, {});

    GameCore::DlcFileTableConfig table(options.section);
    BuildResult result;
    for (const Stored& file : stored) {
        VirtualFile record = Place(file, staging.folder, "", "");
        result.written.push_back(record.RealPath());
        table.AddVirtualFileEntry(file.path, file.category, file.name, record.Size(), "", record.Md5());
    }
    fs::remove_all(scratch);
    for (GameCore::DlcFileGroupConfig& group : table.groups) {
        group.section = options.section;
    }
    std::string tableText = table.ToJson();
    result.tableMd5 = GameCore::Crypto::md5bytes(tableText.data(), tableText.size());
    std::sort(result.written.begin(), result.written.end());
    WriteZip(out / (options.section + ".zip"), staging.folder, "", result.written, options.progress);
    WriteFile(out / (options.section + ".json"), tableText);
    result.files = stored.size();
    return result;
}

}  // namespace PlomPack
