/*
 * Turns a bundle's JSON manifest into a BundleManifest and back. Parse checks the head of the
 * document, then hands each element of "assets" to ParseAsset, which picks the reader for the
 * asset's type; the readers share ReadManifestString for strings, ReadTable for objects of named
 * values and ParseReference for links to other assets. A reader that fails returns false with a
 * reason in `error` and may leave its output half filled, so Parse works on a local manifest and
 * hands it over only when complete. ToJson goes the other way and has to write keys and shapes the
 * readers accept, so the two sides change together.
 */
#include "engine/bundle/BundleManifest.h"

#include <array>
#include <nlohmann/json.hpp>

#include "engine/bundle/detail/JsonValues.h"
#include "engine/bundle/detail/References.h"

namespace Engine {
namespace {

using detail::Lowered;
using detail::ParseReference;
using detail::ReadColor;
using detail::ReadFloat;
using detail::ReadVector;
using nlohmann::ordered_json;

// Searched in both directions, by AssetTypeName and ParseAssetType, so a name here is both what
// ToJson writes and what Parse accepts. A new AssetType needs a row and a larger array size:
// without the row AssetTypeName falls back to "Object", which ParseAsset refuses as the type of an
// asset.
constexpr std::array<std::pair<AssetType, std::string_view>, 12> typeNames{{
    {AssetType::Any, "Object"},
    {AssetType::Texture2D, "Texture2D"},
    {AssetType::Sprite, "Sprite"},
    {AssetType::TextAsset, "TextAsset"},
    {AssetType::AudioClip, "AudioClip"},
    {AssetType::Shader, "Shader"},
    {AssetType::Material, "Material"},
    {AssetType::Prefab, "Prefab"},
    {AssetType::UIAtlas, "UIAtlas"},
    {AssetType::Font, "Font"},
    {AssetType::SkeletonAtlas, "SkeletonAtlas"},
    {AssetType::SkeletonData, "SkeletonData"},
}};

// A missing key fails only when `required`; otherwise the result is true and `out` keeps its
// value, so the caller's default stands. A key that is present must hold a string even when it is
// optional: "bundle": null is an error, not an absence.
bool ReadManifestString(const ordered_json& object, const char* key, std::string& out, bool required,
                        std::string& error) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required) {
            error = std::string("missing \"") + key + "\"";
        }
        return !required;
    }
    if (!it->is_string()) {
        error = std::string("\"") + key + "\" is not a string";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// Reads an optional object into name and value pairs, in document order because ordered_json keeps
// it. `read` converts one value and returns false to reject it; the message is then made here and
// names both the key and the property. Pairs read before the bad one stay in `out`.
template <class Value, class Read>
bool ReadTable(const ordered_json& object, const char* key, std::vector<std::pair<std::string, Value>>& out,
               std::string& error, Read read) {
    auto it = object.find(key);
    if (it == object.end()) {
        return true;
    }
    if (!it->is_object()) {
        error = std::string("\"") + key + "\" is not an object";
        return false;
    }
    for (const auto& [property, value] : it->items()) {
        Value parsed{};
        if (!read(value, parsed)) {
            error = std::string("\"") + key + "\": bad value for \"" + property + "\"";
            return false;
        }
        out.emplace_back(property, parsed);
    }
    return true;
}

// Only "texture" is required. Other keys, when missing, leave the defaults of SpriteDescription,
// such as no rect, a pivot of (0.5, 0.5) and 100 pixels per unit. A key that is present but
// malformed fails the sprite instead of falling back to the default.
bool ParseSprite(const ordered_json& entry, SpriteDescription& out, std::string& error) {
    auto texture = entry.find("texture");
    if (texture == entry.end()) {
        error = "missing \"texture\"";
        return false;
    }
    if (!ParseReference(*texture, AssetType::Texture2D, out.texture, error)) {
        return false;
    }
    if (auto it = entry.find("rect"); it != entry.end()) {
        Vector4 rect;
        if (!ReadVector(*it, 4, rect)) {
            error = "\"rect\" is not [x, y, width, height]";
            return false;
        }
        // The vector only carries the four numbers: z is the width and w the height, so [10, 20,
        // 64, 32] is an area 64 wide and 32 high at (10, 20).
        out.rect = Rect(rect.x, rect.y, rect.z, rect.w);
    }
    if (auto it = entry.find("pivot"); it != entry.end()) {
        Vector4 pivot;
        if (!ReadVector(*it, 2, pivot)) {
            error = "\"pivot\" is not [x, y]";
            return false;
        }
        out.pivot = {pivot.x, pivot.y};
    }
    if (auto it = entry.find("pixelsPerUnit"); it != entry.end() && !ReadFloat(*it, out.pixelsPerUnit)) {
        error = "\"pixelsPerUnit\" is not a number";
        return false;
    }
    if (auto it = entry.find("border"); it != entry.end() && !ReadVector(*it, 4, out.border)) {
        error = "\"border\" is not [left, bottom, right, top]";
        return false;
    }
    return true;
}

bool ParseMaterial(const ordered_json& entry, MaterialDescription& out, std::string& error) {
    auto shader = entry.find("shader");
    if (shader == entry.end()) {
        error = "missing \"shader\"";
        return false;
    }
    // A plain string names a registered program here, while ParseReference would take it as an
    // asset name. A shader asset must therefore be given as an object, the form ReferenceJson
    // writes.
    if (shader->is_string()) {
        out.shaderName = shader->get<std::string>();
    } else {
        AssetReference reference;
        if (!ParseReference(*shader, AssetType::Shader, reference, error)) {
            return false;
        }
        out.shaderAsset = reference;
    }
    if (auto it = entry.find("renderQueue"); it != entry.end()) {
        // A number written with a fraction, even 2000.0, is stored as floating point and refused.
        if (!it->is_number_integer()) {
            error = "\"renderQueue\" is not an integer";
            return false;
        }
        out.renderQueue = it->get<int>();
    }
    // The chain stops at the first table that fails, so `error` still holds that table's message.
    // A missing table counts as an empty one.
    bool ok = ReadTable(entry, "floats", out.floats, error,
                        [](const ordered_json& v, float& f) { return ReadFloat(v, f); }) &&
              ReadTable(entry, "colors", out.colors, error,
                        [](const ordered_json& v, Color& c) { return ReadColor(v, c); }) &&
              ReadTable(entry, "vectors", out.vectors, error,
                        [](const ordered_json& v, Vector4& vector) { return ReadVector(v, 4, vector); }) &&
              ReadTable(entry, "textures", out.textures, error, [](const ordered_json& v, AssetReference& r) {
                  // ReadTable reports a bad value in its own words, so the reason from
                  // ParseReference is dropped.
                  std::string ignored;
                  return ParseReference(v, AssetType::Texture2D, r, ignored);
              });
    if (!ok) {
        return false;
    }
    if (auto it = entry.find("keywords"); it != entry.end()) {
        if (!it->is_array()) {
            error = "\"keywords\" is not an array";
            return false;
        }
        for (const auto& keyword : *it) {
            if (!keyword.is_string()) {
                error = "\"keywords\" holds a non-string";
                return false;
            }
            out.keywords.push_back(keyword.get<std::string>());
        }
    }
    return true;
}

// "textures" may be missing, which leaves the list empty. A page given as a plain string becomes a
// Texture2D reference into the bundle that holds the atlas.
bool ParseSkeletonAtlas(const ordered_json& entry, SkeletonAtlasDescription& out, std::string& error) {
    return ReadTable(entry, "textures", out.textures, error, [](const ordered_json& v, AssetReference& r) {
        std::string ignored;
        return ParseReference(v, AssetType::Texture2D, r, ignored);
    });
}

// All keys are optional: without them there are no atlases, and scale and defaultMix keep 0.01 and
// 0.2 from SkeletonDataDescription.
bool ParseSkeletonData(const ordered_json& entry, SkeletonDataDescription& out, std::string& error) {
    if (auto it = entry.find("atlases"); it != entry.end()) {
        if (!it->is_array()) {
            error = "\"atlases\" is not an array";
            return false;
        }
        for (const auto& each : *it) {
            AssetReference reference;
            if (!ParseReference(each, AssetType::SkeletonAtlas, reference, error)) {
                return false;
            }
            out.atlases.push_back(std::move(reference));
        }
    }
    // Both numbers go through one check, each paired with a pointer to the field it fills.
    for (auto [key, target] : {std::pair{"scale", &out.scale}, std::pair{"defaultMix", &out.defaultMix}}) {
        if (auto it = entry.find(key); it != entry.end()) {
            // Written as a negated >= so that NaN, for which any such comparison is false, is
            // refused along with negative values. Zero is refused for "scale" alone: "defaultMix":
            // 0 passes. The key is wrapped in a std::string to compare its text, not its pointer.
            if (!ReadFloat(*it, *target) || !(*target >= 0) || (*target == 0 && std::string(key) == "scale")) {
                error = std::string("\"") + key + "\" is not a number above 0";
                return false;
            }
        }
    }
    return true;
}

// Reads name and type first, since the type decides which other keys are looked at; keys that
// belong to another type are ignored. The reasons carry no position, as Parse puts "assets[i]: "
// in front of them.
bool ParseAsset(const ordered_json& entry, AssetDescription& out, std::string& error) {
    if (!entry.is_object()) {
        error = "not an object";
        return false;
    }
    std::string typeName;
    if (!ReadManifestString(entry, "name", out.name, true, error) ||
        !ReadManifestString(entry, "type", typeName, true, error)) {
        return false;
    }
    if (out.name.empty()) {
        error = "empty name";
        return false;
    }
    auto type = ParseAssetType(typeName);
    // ParseAssetType knows "Object" as Any, because a reference may ask for any type, but an asset
    // itself needs a concrete one.
    if (!type || *type == AssetType::Any) {
        error = "unknown type \"" + typeName + "\"";
        return false;
    }
    out.type = *type;
    switch (out.type) {
        case AssetType::Texture2D:
        case AssetType::TextAsset:
        case AssetType::AudioClip:
        case AssetType::Prefab:
        case AssetType::Font:
        case AssetType::SkeletonAtlas:
        case AssetType::SkeletonData:
            // These types keep their data in an archive entry, so a non-empty "file" is checked
            // once for the whole group before the keys peculiar to one type.
            if (!ReadManifestString(entry, "file", out.file, true, error)) {
                return false;
            }
            if (out.file.empty()) {
                error = "empty \"file\"";
                return false;
            }
            if (out.type == AssetType::SkeletonAtlas) {
                return ParseSkeletonAtlas(entry, out.skeletonAtlas, error);
            }
            if (out.type == AssetType::SkeletonData) {
                return ParseSkeletonData(entry, out.skeletonData, error);
            }
            if (out.type == AssetType::Font && entry.contains("face")) {
                const ordered_json& face = entry["face"];
                // The range is tested on 64 bits, before the value is narrowed to int: 4294967296
                // is refused here, where a 32-bit int would have turned it into 0.
                if (!face.is_number_integer() || face.get<std::int64_t>() < 0 || face.get<std::int64_t>() > 0xFFFF) {
                    error = "\"face\" is not a face number";
                    return false;
                }
                out.face = face.get<int>();
            }
            return true;
        case AssetType::Shader:
            if (!ReadManifestString(entry, "shader", out.program, true, error)) {
                return false;
            }
            if (out.program.empty()) {
                error = "empty \"shader\"";
                return false;
            }
            return true;
        case AssetType::Sprite:
            return ParseSprite(entry, out.sprite, error);
        case AssetType::UIAtlas: {
            if (!ReadManifestString(entry, "file", out.file, true, error)) {
                return false;
            }
            if (out.file.empty()) {
                error = "empty \"file\"";
                return false;
            }
            auto texture = entry.find("texture");
            if (texture == entry.end()) {
                error = "missing \"texture\"";
                return false;
            }
            return ParseReference(*texture, AssetType::Texture2D, out.atlasPage, error);
        }
        case AssetType::Material:
            return ParseMaterial(entry, out.material, error);
        case AssetType::Any:
            break;
    }
    // Reached only through the Any case, which was refused before the switch; the other cases
    // return by themselves. With no default label, a compiler that checks switches over enums can
    // point out a type that has no case.
    return false;
}

// Gives the object form even for a reference that was read from a plain string. An empty bundle is
// left out and reads back as empty, so the reference still points into its own bundle.
ordered_json ReferenceJson(const AssetReference& reference) {
    ordered_json out;
    out["asset"] = reference.asset;
    // Always written: a missing type would read back as the place's default, not as any type.
    out["type"] = AssetTypeName(reference.type);
    if (!reference.bundle.empty()) {
        out["bundle"] = reference.bundle;
    }
    return out;
}

}  // namespace

namespace detail {

// Accepts a name or an object. With a default type of Texture2D, "logo" gives asset "logo", type
// Texture2D and an empty bundle. `out` is reset first, so nothing from an earlier use remains, but
// after a failure it may be partly filled.
bool ParseReference(const ordered_json& value, AssetType defaultType, AssetReference& out,
                    std::string& error) {
    out = {};
    out.type = defaultType;
    if (value.is_string()) {
        out.asset = value.get<std::string>();
    } else if (value.is_object()) {
        if (!ReadManifestString(value, "asset", out.asset, true, error) ||
            !ReadManifestString(value, "bundle", out.bundle, false, error)) {
            return false;
        }
        std::string typeName;
        if (!ReadManifestString(value, "type", typeName, false, error)) {
            return false;
        }
        // An absent or empty "type" keeps the default. "Object" is a valid choice and replaces the
        // default with Any. The type is not held against the default, so a reference in a
        // texture's place may name another type.
        if (!typeName.empty()) {
            auto type = ParseAssetType(typeName);
            if (!type) {
                error = "unknown type \"" + typeName + "\"";
                return false;
            }
            out.type = *type;
        }
    } else {
        error = "a reference is a name or an object with \"asset\"";
        return false;
    }
    if (out.asset.empty()) {
        error = "a reference names no asset";
        return false;
    }
    return true;
}

}  // namespace detail

std::string_view AssetTypeName(AssetType type) {
    for (const auto& [value, name] : typeNames) {
        if (value == type) {
            return name;
        }
    }
    return "Object";
}

// The match is exact, including case: "sprite" is unknown. "Object" gives Any, so a caller that
// needs a concrete type has to refuse that itself, as ParseAsset does.
std::optional<AssetType> ParseAssetType(std::string_view name) {
    for (const auto& [value, typeName] : typeNames) {
        if (typeName == name) {
            return value;
        }
    }
    return std::nullopt;
}

// `out` is cleared at the start and assigned only at the end, so a failure at any step in between
// leaves it reset.
bool BundleManifest::Parse(std::string_view text, BundleManifest& out, std::string& error) {
    out = {};
    BundleManifest parsed;
    // With exceptions turned off, malformed text gives a discarded value instead of a throw, and
    // takes the same path as the other failures.
    const ordered_json document = ordered_json::parse(text, nullptr, false);
    if (document.is_discarded() || !document.is_object()) {
        error = "not a JSON object";
        return false;
    }
    auto format = document.find("format");
    if (format == document.end() || !format->is_number_integer()) {
        error = "missing \"format\"";
        return false;
    }
    // Compared as long long, because narrowing to a 32-bit int first would let 4294967297 pass as
    // 1. The parsed format field needs no assignment: its default is the one value accepted here.
    if (format->get<long long>() != currentFormat) {
        error = "unsupported format " + format->dump();
        return false;
    }
    if (!ReadManifestString(document, "name", parsed.name, true, error)) {
        return false;
    }
    if (parsed.name.empty()) {
        error = "empty \"name\"";
        return false;
    }
    if (auto it = document.find("dependencies"); it != document.end()) {
        if (!it->is_array()) {
            error = "\"dependencies\" is not an array";
            return false;
        }
        for (const auto& dependency : *it) {
            if (!dependency.is_string() || dependency.get<std::string>().empty()) {
                error = "\"dependencies\" holds something other than a bundle name";
                return false;
            }
            parsed.dependencies.push_back(dependency.get<std::string>());
        }
    }
    auto assets = document.find("assets");
    if (assets == document.end() || !assets->is_array()) {
        error = "missing \"assets\"";
        return false;
    }
    // Holds a key for each asset accepted so far, to find duplicates. The search is linear, so its
    // cost grows with the square of the asset count.
    std::vector<std::pair<std::string, AssetType>> seen;
    for (std::size_t i = 0; i < assets->size(); ++i) {
        AssetDescription asset;
        std::string reason;
        if (!ParseAsset((*assets)[i], asset, reason)) {
            error = "assets[" + std::to_string(i) + "]: " + reason;
            return false;
        }
        // A name has to be unique only within its type, so a texture and a sprite may both be
        // called "logo". Names are compared as Lowered returns them, while the asset keeps its own
        // spelling.
        std::pair<std::string, AssetType> key{Lowered(asset.name), asset.type};
        for (const auto& other : seen) {
            if (other == key) {
                error = "assets[" + std::to_string(i) + "]: a second " +
                        std::string(AssetTypeName(asset.type)) + " named \"" + asset.name + "\"";
                return false;
            }
        }
        seen.push_back(std::move(key));
        parsed.assets.push_back(std::move(asset));
    }
    out = std::move(parsed);
    return true;
}

// Keys come out in the order they are assigned, so equal manifests give equal text, which
// BundleWriter needs for reproducible archives. Optional values are left out where the readers
// would restore the same default.
std::string BundleManifest::ToJson() const {
    ordered_json document;
    document["format"] = format;
    document["name"] = name;
    document["dependencies"] = dependencies;
    // Made an array explicitly: a plain json value would stay null with no assets to add, and
    // Parse refuses a null "assets".
    ordered_json list = ordered_json::array();
    for (const AssetDescription& asset : assets) {
        ordered_json entry;
        entry["name"] = asset.name;
        entry["type"] = AssetTypeName(asset.type);
        switch (asset.type) {
            case AssetType::Texture2D:
            case AssetType::TextAsset:
            case AssetType::AudioClip:
            case AssetType::Prefab:
                entry["file"] = asset.file;
                break;
            case AssetType::Font:
                entry["file"] = asset.file;
                if (asset.face != 0) {
                    entry["face"] = asset.face;
                }
                break;
            case AssetType::SkeletonAtlas:
                entry["file"] = asset.file;
                // The first assignment creates the "textures" object. With no pages the key is
                // absent, which ReadTable reads as an empty table; the material tables below work
                // the same way.
                for (const auto& [page, reference] : asset.skeletonAtlas.textures) {
                    entry["textures"][page] = ReferenceJson(reference);
                }
                break;
            case AssetType::SkeletonData: {
                entry["file"] = asset.file;
                ordered_json atlases = ordered_json::array();
                for (const AssetReference& reference : asset.skeletonData.atlases) {
                    atlases.push_back(ReferenceJson(reference));
                }
                entry["atlases"] = std::move(atlases);
                // The json value holds a double, so the float 0.01 appears in the text as
                // 0.009999999776482582.
                entry["scale"] = asset.skeletonData.scale;
                entry["defaultMix"] = asset.skeletonData.defaultMix;
                break;
            }
            case AssetType::Shader:
                entry["shader"] = asset.program;
                break;
            case AssetType::UIAtlas:
                entry["file"] = asset.file;
                entry["texture"] = ReferenceJson(asset.atlasPage);
                break;
            case AssetType::Sprite: {
                const SpriteDescription& sprite = asset.sprite;
                entry["texture"] = ReferenceJson(sprite.texture);
                if (sprite.rect) {
                    entry["rect"] = {sprite.rect->x, sprite.rect->y, sprite.rect->width, sprite.rect->height};
                }
                entry["pivot"] = {sprite.pivot.x, sprite.pivot.y};
                entry["pixelsPerUnit"] = sprite.pixelsPerUnit;
                entry["border"] = {sprite.border.x, sprite.border.y, sprite.border.z, sprite.border.w};
                break;
            }
            case AssetType::Material: {
                const MaterialDescription& material = asset.material;
                // shaderAsset wins when both fields are set. The object or string written here is
                // also what tells ParseMaterial which of the two to fill.
                if (material.shaderAsset) {
                    entry["shader"] = ReferenceJson(*material.shaderAsset);
                } else {
                    entry["shader"] = material.shaderName;
                }
                if (material.renderQueue) {
                    entry["renderQueue"] = *material.renderQueue;
                }
                for (const auto& [property, value] : material.floats) {
                    entry["floats"][property] = value;
                }
                for (const auto& [property, value] : material.colors) {
                    entry["colors"][property] = {value.r, value.g, value.b, value.a};
                }
                for (const auto& [property, value] : material.vectors) {
                    entry["vectors"][property] = {value.x, value.y, value.z, value.w};
                }
                for (const auto& [property, value] : material.textures) {
                    entry["textures"][property] = ReferenceJson(value);
                }
                if (!material.keywords.empty()) {
                    entry["keywords"] = material.keywords;
                }
                break;
            }
            case AssetType::Any:
                break;
        }
        list.push_back(std::move(entry));
    }
    document["assets"] = std::move(list);
    return document.dump(2);
}

}  // namespace Engine
