#include "PackBuilder.h"

#include "BundleBuilder.h"

#include <zip.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <stdexcept>

#include "engine/base/Exception.h"
#include "engine/native/EncodedFile.h"
#include "engine/native/NativeLibrary.h"
#include "host/files/Crypto.h"
#include "host/files/DlcFileTableConfig.h"
#include "host/files/FingerPrint.h"
#include "host/files/VirtualFile.h"
#include "host/files/VirtualFileLayoutConfig.h"
#include "host/files/VirtualFileTableConfig.h"

namespace PlomPack {
namespace {

namespace fs = std::filesystem;
using GameCore::VirtualFile;
using GameCore::VirtualFileLayoutConfig;

// Entries get a fixed time so the same tree always gives the same archive bytes.
constexpr time_t ZipTime = 315532800;  // 1980-01-01 00:00 UTC, the format's earliest

const char* const ScriptPrefixes[] = {"x64", "x86"};

std::string Md5Hex(const std::string& bytes) {
    return GameCore::Crypto::md5bytes(bytes.data(), bytes.size());
}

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

// A stored file: its group and entry, and the bytes written under its real path.
struct Stored {
    std::string path;
    std::string category;
    std::string resolution;
    std::string language;
    std::string name;
    std::string bytes;
};

// Every stored file of the tree, in walk order; scripts come out once per word-size prefix.
std::vector<Stored> Collect(const fs::path& source, const VirtualFileLayoutConfig& layout, bool dlc,
                            const std::optional<Engine::NativeLibrary::AesKey>& key,
                            const Progress& progress) {
    std::vector<std::string> files = ListSources(source);
    std::vector<Stored> stored;
    for (size_t i = 0; i < files.size(); ++i) {
        const std::string& relative = files[i];
        if (progress) {
            progress("hashing", i, files.size());
        }
        if (relative == "file_layout.json" || (!dlc && relative == "config.json") ||
            (!dlc && BundleBuilder::IsBundleSource(relative)) || layout.IsIgnored(relative)) {
            continue;
        }
        VirtualFileLayoutConfig::Attributes attributes = layout.ParseAttributes(relative);
        std::string bytes = ReadFile(source / relative);
        if (IsScript(relative)) {
            // Scripts are asked for by prefix + virtual name, so that name becomes the entry's file name.
            std::string name =
                VirtualFile("", attributes.category, "", "", attributes.name, 0, "", "").VirtualName();
            std::string encoded = Engine::EncodedFile::Encode(bytes, key);
            for (const char* prefix : ScriptPrefixes) {
                stored.push_back({prefix, prefix, attributes.resolution, attributes.language, name, encoded});
            }
        } else {
            stored.push_back({attributes.path, attributes.category, attributes.resolution,
                              attributes.language, attributes.name, std::move(bytes)});
        }
    }
    if (progress) {
        progress("hashing", files.size(), files.size());
    }
    return stored;
}

void AddToZip(zip_t* archive, const std::string& name, const std::string& bytes) {
    zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
    if (source == nullptr) {
        throw std::runtime_error(std::string("zip: ") + zip_strerror(archive));
    }
    zip_int64_t index = zip_file_add(archive, name.c_str(), source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
        zip_source_free(source);
        throw std::runtime_error("zip: cannot add \"" + name + "\": " + zip_strerror(archive));
    }
    auto entry = static_cast<zip_uint64_t>(index);
    zip_file_set_mtime(archive, entry, ZipTime, 0);
    zip_file_set_external_attributes(archive, entry, 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(0100644) << 16);
    // Bundles are archives already: stored as they are, the host reads their entries in place.
    const bool nested = bytes.size() >= 4 && bytes.compare(0, 4, "PK\x03\x04") == 0;
    zip_set_file_compression(archive, entry, nested ? ZIP_CM_STORE : ZIP_CM_DEFLATE, nested ? 0 : 9);
}

// The files below folder (relative names, sorted) into a fresh archive.
void WriteZip(const fs::path& zipFile, const fs::path& folder, const std::vector<std::string>& names,
              const Progress& progress) {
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
    // The buffers must live until zip_close, which does the writing.
    std::vector<std::string> contents;
    contents.reserve(names.size());
    try {
        for (size_t i = 0; i < names.size(); ++i) {
            if (progress) {
                progress("zipping", i, names.size());
            }
            contents.push_back(ReadFile(folder / names[i]));
            AddToZip(archive, names[i], contents.back());
        }
    } catch (...) {
        zip_discard(archive);
        fs::remove(temporary);
        throw;
    }
    if (zip_close(archive) != 0) {
        std::string message = zip_strerror(archive);
        zip_discard(archive);
        fs::remove(temporary);
        throw std::runtime_error("cannot write \"" + zipFile.string() + "\": " + message);
    }
    if (progress) {
        progress("zipping", names.size(), names.size());
    }
    fs::rename(temporary, zipFile);
}

// A previous package's assets folder is replaced; anything else there is not ours to delete.
void PrepareAssets(const fs::path& assets) {
    // Build tools may create the folder empty before running us.
    if (!fs::exists(assets) || (fs::is_directory(assets) && fs::is_empty(assets))) {
        return;
    }
    if (!fs::is_regular_file(assets / "fingerprint.json")) {
        throw std::runtime_error("\"" + assets.string() +
                                 "\" exists and is not a package built here; remove it first");
    }
    fs::remove_all(assets);
}

std::string StoredRealPath(const Stored& file) {
    return VirtualFile(file.path, file.category, file.resolution, file.language, file.name,
                       static_cast<std::int64_t>(file.bytes.size()), "", Md5Hex(file.bytes))
        .RealPath();
}

// Bundles go into the table like every file, and the asset table after them. A tree without
// descriptions may bring its own asset table; one with descriptions may not.
void AddBundles(const fs::path& source, const VirtualFileLayoutConfig& layout, const fs::path& work,
                std::vector<Stored>& stored, const Progress& progress) {
    std::vector<std::string> sources = ListSources(source);
    std::erase_if(sources, [&layout](const std::string& relative) { return layout.IsIgnored(relative); });
    std::vector<BundleBuilder::Bundle> bundles;
    try {
        bundles = BundleBuilder::Build(source, sources, work, progress);
    } catch (...) {
        fs::remove_all(work);
        throw;
    }
    fs::remove_all(work);
    const std::string folder = BundleBuilder::StoreFolder;
    const std::string assetTable = folder + "/" + BundleBuilder::AssetTableName;
    for (const Stored& file : stored) {
        if (VirtualFile("", file.category, "", "", file.name, 0, "", "").VirtualName() != assetTable) {
            continue;
        }
        if (!bundles.empty()) {
            throw std::runtime_error("the tree holds its own " + assetTable +
                                     " beside bundle descriptions; remove it, plompack writes it");
        }
        return;
    }
    std::vector<std::string> realPaths;
    for (BundleBuilder::Bundle& bundle : bundles) {
        stored.push_back({folder, folder, "", "", bundle.fileName, std::move(bundle.bytes)});
        realPaths.push_back(StoredRealPath(stored.back()));
    }
    stored.push_back({folder, folder, "", "", BundleBuilder::AssetTableName,
                      BundleBuilder::AssetTable(bundles, realPaths)});
}

}  // namespace

BuildResult BuildPackage(const BuildOptions& options) {
    fs::path source(options.source);
    fs::path out(options.out);
    if (!fs::is_directory(source)) {
        throw std::runtime_error("source folder \"" + options.source + "\" does not exist");
    }
    VirtualFileLayoutConfig layout = ReadLayout(source);
    std::vector<Stored> stored = Collect(source, layout, false, ScriptKey(options.encrypt), options.progress);

    // Before the old package goes, so a bad description leaves it in place.
    AddBundles(source, layout, out / "assets.bundles.part", stored, options.progress);
    fs::path assets = out / "assets";
    PrepareAssets(assets);
    GameCore::VirtualFileTableConfig table;
    BuildResult result;
    std::map<std::string, std::string> names;  // virtual name within a group variant -> source, for clashes
    for (size_t i = 0; i < stored.size(); ++i) {
        const Stored& file = stored[i];
        if (options.progress) {
            options.progress("writing", i, stored.size());
        }
        std::string md5 = Md5Hex(file.bytes);
        VirtualFile record(file.path, file.category, file.resolution, file.language, file.name,
                           static_cast<std::int64_t>(file.bytes.size()), "", md5);
        std::string key = record.VirtualName() + "\n" + file.resolution + "\n" + file.language;
        if (!names.emplace(key, record.RealPath()).second) {
            throw std::runtime_error("two source files give the virtual name \"" + record.VirtualName() +
                                     "\" (stored as \"" + names[key] + "\" and \"" + record.RealPath() +
                                     "\")");
        }
        WriteFile(assets / record.RealPath(), file.bytes);
        result.written.push_back("assets/" + record.RealPath());
        table.AddVirtualFileEntry(file.path, file.category, file.resolution, file.language, file.name,
                                  record.Size(), "", md5);
    }
    if (options.progress) {
        options.progress("writing", stored.size(), stored.size());
    }
    std::string tableText = table.ToJson();
    result.tableMd5 = Md5Hex(tableText);
    GameCore::FingerPrint fingerPrint{result.tableMd5, "", options.resVersion};
    WriteFile(assets / fingerPrint.TableFileName(), tableText);
    WriteFile(assets / "fingerprint.json", fingerPrint.ToJson());
    result.written.push_back("assets/" + fingerPrint.TableFileName());
    result.written.push_back("assets/fingerprint.json");
    if (fs::is_regular_file(source / "config.json")) {
        WriteFile(assets / "config.json", ReadFile(source / "config.json"));
        result.written.push_back("assets/config.json");
    }
    std::sort(result.written.begin(), result.written.end());
    result.files = stored.size();
    if (!options.zip.empty()) {
        WriteZip(options.zip, out, result.written, options.progress);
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
    std::vector<Stored> stored = Collect(source, layout, true, ScriptKey(options.encrypt), options.progress);

    fs::path staging = out / (options.section + ".files");
    fs::remove_all(staging);
    GameCore::DlcFileTableConfig table(options.section);
    BuildResult result;
    std::map<std::string, std::string> names;
    for (const Stored& file : stored) {
        std::string md5 = Md5Hex(file.bytes);
        VirtualFile record(file.path, file.category, "", "", file.name,
                           static_cast<std::int64_t>(file.bytes.size()), "", md5);
        if (!names.emplace(record.VirtualName(), record.RealPath()).second) {
            throw std::runtime_error("two source files give the virtual name \"" + record.VirtualName() +
                                     "\"");
        }
        WriteFile(staging / record.RealPath(), file.bytes);
        result.written.push_back(record.RealPath());
        table.AddVirtualFileEntry(file.path, file.category, file.name, record.Size(), "", md5);
    }
    for (GameCore::DlcFileGroupConfig& group : table.groups) {
        group.section = options.section;
    }
    std::string tableText = table.ToJson();
    result.tableMd5 = Md5Hex(tableText);
    WriteFile(out / (options.section + ".json"), tableText);
    std::sort(result.written.begin(), result.written.end());
    WriteZip(out / (options.section + ".zip"), staging, result.written, options.progress);
    fs::remove_all(staging);
    result.files = stored.size();
    return result;
}

}  // namespace PlomPack
