/*
 * Collects assets and their bytes in memory and writes them as one zip archive with a manifest.
 * The Add methods fill two stores, the manifest's asset list and the entries by file name, and
 * nothing reaches the disk until Write, which turns the manifest into JSON and adds it ahead of
 * the files. WriteFromDescription fills the same stores from a manifest on disk and the files next
 * to it, then calls Write. Failures are logged and returned as false.
 */
#include "engine/bundle/BundleWriter.h"

#include <zip.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/base/Log.h"

namespace Engine {
namespace {

// 1980-01-01 00:00, the zip format's earliest, as the archive's own date and time fields: a time_t
// would pass through the local time zone and change the bytes from one machine to the next.
constexpr zip_uint16_t FixedEntryTime = 0;
// Years since 1980 sit from bit 9 up, the month from bit 5 and the day in the lowest bits: 0 + 32
// + 1 = 33.
constexpr zip_uint16_t FixedEntryDate = (0 << 9) | (1 << 5) | 1;


// Binary mode keeps line ends as they are. An empty file succeeds with an empty `out`, since a
// copy of no characters marks `buffer` as failed, not `in`.
bool ReadFile(const std::filesystem::path& path, std::string& out) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return false;
    }
    std::ostringstream buffer;
    buffer << in.rdbuf();
    out = buffer.str();
    return static_cast<bool>(in) || in.eof();
}

// A relative path that stays below its folder: no root, no "..", not empty.
bool IsContainedRelative(const std::string& file) {
    // The root name is tested apart from the root directory because a Windows path like
    // "C:logo.png" has only the first. Backslashes are refused since they separate folders on some
    // platforms and are plain characters on others.
    const std::filesystem::path path(file);
    if (file.empty() || path.has_root_name() || path.has_root_directory() ||
        file.find('\\') != std::string::npos) {
        return false;
    }
    // Normalizing first resolves inner steps: "a/../b" becomes "b" and passes, while "a/../../b"
    // becomes "../b" and is refused.
    for (const auto& part : path.lexically_normal()) {
        if (part == "..") {
            return false;
        }
    }
    return true;
}

}  // namespace

BundleWriter::BundleWriter(std::string bundleName) {
    manifestValue.name = std::move(bundleName);
}

void BundleWriter::AddDependency(std::string bundleName) {
    manifestValue.dependencies.push_back(std::move(bundleName));
}

// `file` is copied into the asset before it is moved into the entry, so both hold the same name;
// the order of these steps matters. The other Add methods that take bytes follow the same pattern.
void BundleWriter::AddTexture(std::string name, std::string file, std::string imageBytes) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::Texture2D;
    asset.file = file;
    AddAsset(std::move(asset));
    AddEntry(std::move(file), std::move(imageBytes));
}

// Adds no entry, since the pixels belong to the texture that the sprite refers to.
void BundleWriter::AddSprite(std::string name, SpriteDescription sprite) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::Sprite;
    asset.sprite = std::move(sprite);
    AddAsset(std::move(asset));
}

void BundleWriter::AddTextAsset(std::string name, std::string file, std::string text) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::TextAsset;
    asset.file = file;
    AddAsset(std::move(asset));
    AddEntry(std::move(file), std::move(text));
}

void BundleWriter::AddAudioClip(std::string name, std::string file, std::string wavBytes) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::AudioClip;
    asset.file = file;
    AddAsset(std::move(asset));
    AddEntry(std::move(file), std::move(wavBytes));
}

void BundleWriter::AddShader(std::string name, std::string program) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::Shader;
    asset.program = std::move(program);
    AddAsset(std::move(asset));
}

void BundleWriter::AddMaterial(std::string name, MaterialDescription material) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::Material;
    asset.material = std::move(material);
    AddAsset(std::move(asset));
}

void BundleWriter::AddFont(std::string name, std::string file, std::string fontBytes, int face) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::Font;
    asset.file = file;
    asset.face = face;
    AddAsset(std::move(asset));
    AddEntry(std::move(file), std::move(fontBytes));
}

void BundleWriter::AddPrefab(std::string name, std::string file, std::string prefabJson) {
    AssetDescription asset;
    asset.name = std::move(name);
    asset.type = AssetType::Prefab;
    asset.file = file;
    AddAsset(std::move(asset));
    AddEntry(std::move(file), std::move(prefabJson));
}

// Keeps the order of the calls. Callers must keep names unique within a type, as
// BundleManifest::Parse refuses a repeated one.
void BundleWriter::AddAsset(AssetDescription asset) {
    manifestValue.assets.push_back(std::move(asset));
}

// Bytes given later under the same entry name replace the earlier ones.
void BundleWriter::AddEntry(std::string file, std::string bytes) {
    files[std::move(file)] = std::move(bytes);
}

// The flag is kept apart from the text so that an empty text has a meaning of its own: Write then
// adds no manifest entry.
void BundleWriter::SetManifestText(std::string text) {
    manifestOverride = std::move(text);
    overridden = true;
}

bool BundleWriter::Write(const std::string& path) const {
    auto fail = [&path](const std::string& reason) {
        Log::Error("BundleWriter::Write: \"" + path + "\": " + reason);
        return false;
    };
    // An error here is not reported by itself; if the folder is unusable, opening or closing the
    // archive fails and gives the reason.
    std::error_code ignored;
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    if (!parent.empty()) {
        std::filesystem::create_directories(parent, ignored);
    }
    int code = 0;
    // ZIP_TRUNCATE starts from an empty archive, so entries of an older file at this path are not
    // carried over.
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (archive == nullptr) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        std::string reason = zip_error_strerror(&error);
        zip_error_fini(&error);
        return fail(reason);
    }
    // libzip reads the buffers at zip_close, so they must live until then.
    const std::string manifestText = overridden ? manifestOverride : manifestValue.ToJson();
    auto add = [archive](const std::string& entry, const std::string& bytes) {
        zip_source_t* source = zip_source_buffer(archive, bytes.data(), bytes.size(), 0);
        if (source == nullptr) {
            return false;
        }
        // On success the archive owns the source; on failure it stays with the caller and has to
        // be freed.
        zip_int64_t index = zip_file_add(archive, entry.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            return false;
        }
        // Fixed time and attributes: the same bundle must give the same bytes (and hash) on every build.
        auto added = static_cast<zip_uint64_t>(index);
        zip_file_set_dostime(archive, added, FixedEntryTime, FixedEntryDate, 0);
        // The cast comes before the shift because 0100644 is 0x81A4, and 0x81A40000 does not fit a
        // signed 32-bit int.
        zip_file_set_external_attributes(archive, added, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(0100644) << 16);
        return true;
    };
    bool ok = overridden && manifestText.empty() ? true : add(BundleManifest::entryName, manifestText);
    for (const auto& [entry, bytes] : files) {
        ok = ok && add(entry, bytes);
    }
    if (!ok) {
        // The text belongs to the archive, so it is copied before zip_discard frees it.
        std::string reason = zip_strerror(archive);
        zip_discard(archive);
        return fail(reason);
    }
    // The data is written at this point, so a full disk shows up here. A failed close leaves the
    // archive open, hence the discard.
    if (zip_close(archive) != 0) {
        std::string reason = zip_strerror(archive);
        zip_discard(archive);
        return fail(reason);
    }
    return true;
}

bool BundleWriter::WriteFromDescription(const std::string& descriptionPath, const std::string& outPath) {
    auto fail = [&descriptionPath](const std::string& reason) {
        Log::Error("BundleWriter::WriteFromDescription: \"" + descriptionPath + "\": " + reason);
        return false;
    };
    std::string text;
    if (!ReadFile(descriptionPath, text)) {
        return fail("cannot read the description");
    }
    BundleManifest description;
    std::string error;
    if (!BundleManifest::Parse(text, description, error)) {
        return fail(error);
    }
    const std::filesystem::path folder = std::filesystem::path(descriptionPath).parent_path();
    BundleWriter writer(description.name);
    // Write makes the JSON anew from this copy, so a reference given as "logo" is written out in
    // its object form.
    writer.manifestValue = description;
    for (const AssetDescription& asset : description.assets) {
        // Assets without a file are skipped, and a shared file is read once, as with two fonts
        // that use faces 0 and 1 of one collection.
        if (asset.file.empty() || writer.files.count(asset.file) != 0) {
            continue;
        }
        if (!IsContainedRelative(asset.file)) {
            return fail("the file \"" + asset.file + "\" of \"" + asset.name +
                        "\" leaves the description's folder");
        }
        std::string bytes;
        if (!ReadFile(folder / asset.file, bytes)) {
            return fail("cannot read \"" + asset.file + "\" of \"" + asset.name + "\"");
        }
        writer.files[asset.file] = std::move(bytes);
    }
    return writer.Write(outPath);
}

}  // namespace Engine
