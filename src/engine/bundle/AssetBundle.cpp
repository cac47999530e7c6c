#include "engine/bundle/AssetBundle.h"

#include <algorithm>
#include <filesystem>
#include <set>
#include <span>

#include "engine/base/Log.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/Prefab.h"
#include "engine/bundle/TextAsset.h"
#include "engine/text/Font.h"
#include "engine/bundle/detail/JsonValues.h"
#include "engine/bundle/detail/ZipReader.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"

namespace Engine {
namespace {

struct Registry {
    // Paths open or being opened, in their normal form.
    std::set<std::string> reserved;
    std::vector<std::shared_ptr<AssetBundle>> loaded;
};

Registry& Bundles() {
    static Registry registry;
    return registry;
}

// "<data path>!assets/x" names the packaged file "assets/x", as the host forms package paths.
std::string ReadableName(const std::string& path) {
    const std::size_t bang = path.find('!');
    if (bang != std::string::npos && path.compare(bang + 1, 7, "assets/") == 0) {
        return path.substr(bang + 1);
    }
    return path;
}

std::string NormalKey(const std::string& path) {
    return std::filesystem::path(ReadableName(path)).lexically_normal().generic_string();
}

bool ReadBytes(const std::string& path, std::string& out) {
    void* native = cvNewCppString();
    const bool ok = cvReadFileContent(native, ReadableName(path).c_str()) == 0;
    if (ok) {
        out.assign(cvCStrCppString(native), static_cast<std::size_t>(cvLenCppString(native)));
    }
    cvDelCppString(native);
    return ok;
}

std::span<const std::uint8_t> Bytes(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

bool UsesFile(AssetType type) {
    return type == AssetType::Texture2D || type == AssetType::TextAsset || type == AssetType::AudioClip ||
           type == AssetType::Prefab || type == AssetType::Font;
}

}  // namespace

AssetBundle::AssetBundle(Key, std::string path, BundleManifest manifest,
                         std::unique_ptr<detail::ZipReader> zip)
    : Object(manifest.name),
      filePath(std::move(path)),
      manifestValue(std::move(manifest)),
      archive(std::move(zip)) {
    entries.reserve(manifestValue.assets.size());
    for (std::size_t i = 0; i < manifestValue.assets.size(); ++i) {
        entries.push_back({&manifestValue.assets[i], {}, false, noEntry});
        auto [it, added] = byName.try_emplace(detail::Lowered(manifestValue.assets[i].name), i);
        if (!added) {
            std::size_t last = it->second;
            while (entries[last].nextSameName != noEntry) {
                last = entries[last].nextSameName;
            }
            entries[last].nextSameName = i;
        }
    }
}

AssetBundle::~AssetBundle() = default;

bool AssetBundle::Reserve(const std::string& key, const std::string& place, const std::string& path) {
    if (!Bundles().reserved.insert(key).second) {
        Log::Error(place + ": \"" + path + "\" is already open");
        return false;
    }
    return true;
}

void AssetBundle::Release(const std::string& key) {
    Bundles().reserved.erase(key);
}

std::shared_ptr<AssetBundle> AssetBundle::Open(const std::string& path, std::string bytes,
                                               const std::string& place) {
    auto fail = [&](const std::string& reason) {
        Log::Error(place + ": \"" + path + "\": " + reason);
        return nullptr;
    };
    std::string error;
    std::unique_ptr<detail::ZipReader> zip = detail::ZipReader::Open(std::move(bytes), error);
    if (!zip) {
        return fail("not a bundle archive (" + error + ")");
    }
    std::string manifestText;
    if (!zip->Contains(BundleManifest::entryName)) {
        return fail(std::string("no ") + BundleManifest::entryName);
    }
    if (!zip->Read(BundleManifest::entryName, manifestText, error)) {
        return fail(error);
    }
    BundleManifest manifest;
    if (!BundleManifest::Parse(manifestText, manifest, error)) {
        return fail("manifest: " + error);
    }
    for (const AssetDescription& asset : manifest.assets) {
        if (UsesFile(asset.type) && !zip->Contains(asset.file)) {
            return fail("manifest names the absent entry \"" + asset.file + "\"");
        }
    }
    if (std::shared_ptr<AssetBundle> other = FindLoaded(manifest.name)) {
        return fail("a bundle named \"" + manifest.name + "\" is already loaded from \"" + other->path() +
                    "\"");
    }
    auto bundle = MakeObject<AssetBundle>(Key{}, path, std::move(manifest), std::move(zip));
    bundle->reservationKey = NormalKey(path);
    Bundles().loaded.push_back(bundle);
    return bundle;
}

std::shared_ptr<AssetBundle> AssetBundle::LoadFromFile(const std::string& path) {
    const std::string place = "AssetBundle::LoadFromFile";
    const std::string key = NormalKey(path);
    if (!Reserve(key, place, path)) {
        return nullptr;
    }
    std::string bytes;
    if (!ReadBytes(path, bytes)) {
        Log::Error(place + ": cannot read \"" + path + "\"");
        Release(key);
        return nullptr;
    }
    std::shared_ptr<AssetBundle> bundle = Open(path, std::move(bytes), place);
    if (!bundle) {
        Release(key);
    }
    return bundle;
}

std::shared_ptr<AssetBundleCreateRequest> AssetBundle::LoadFromFileAsync(const std::string& path) {
    const std::string key = NormalKey(path);
    if (!Reserve(key, "AssetBundle::LoadFromFileAsync", path)) {
        return nullptr;
    }
    auto request = std::make_shared<AssetBundleCreateRequest>(AssetBundleCreateRequest::Key{}, path, key);
    AsyncOperation::Enqueue(request);
    return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    return Bundles().loaded;
}

std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view bundleName) {
    for (const auto& bundle : Bundles().loaded) {
        if (bundle->manifestValue.name == bundleName) {
            return bundle;
        }
    }
    return nullptr;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
    std::vector<std::shared_ptr<AssetBundle>> loaded = Bundles().loaded;
    for (const auto& bundle : loaded) {
        bundle->Unload(unloadAllLoadedObjects);
    }
}

void AssetBundle::ResetAll() {
    Registry& registry = Bundles();
    std::vector<std::shared_ptr<AssetBundle>> loaded;
    loaded.swap(registry.loaded);
    for (const auto& bundle : loaded) {
        bundle->archive.reset();
        for (Entry& entry : bundle->entries) {
            entry.loaded.reset();
        }
    }
    registry.reserved.clear();
}

bool AssetBundle::Contains(std::string_view assetName) const {
    return byName.find(detail::Lowered(assetName)) != byName.end();
}

std::vector<std::string> AssetBundle::GetAllAssetNames() const {
    std::vector<std::string> names;
    for (const AssetDescription& asset : manifestValue.assets) {
        if (std::find(names.begin(), names.end(), asset.name) == names.end()) {
            names.push_back(asset.name);
        }
    }
    return names;
}

AssetBundle::Entry* AssetBundle::FindEntry(std::string_view assetName, AssetType type) {
    std::string lowered;
    std::string_view key = assetName;
    if (detail::HasUpper(assetName)) {
        lowered = detail::Lowered(assetName);
        key = lowered;
    }
    auto it = byName.find(key);
    if (it == byName.end()) {
        return nullptr;
    }
    for (std::size_t index = it->second; index != noEntry; index = entries[index].nextSameName) {
        if (type == AssetType::Any || entries[index].description->type == type) {
            return &entries[index];
        }
    }
    return nullptr;
}

std::shared_ptr<Object> AssetBundle::LoadAsset(std::string_view assetName, AssetType type) {
    if (!archive) {
        Log::Error("AssetBundle::LoadAsset: \"" + name + "\" is unloaded; cannot load \"" +
                   std::string(assetName) + "\"");
        return nullptr;
    }
    Entry* entry = FindEntry(assetName, type);
    if (entry == nullptr) {
        return nullptr;
    }
    if (std::shared_ptr<Object> loaded = entry->loaded.lock(); loaded && !loaded->IsDestroyed()) {
        return loaded;
    }
    return Build(*entry);
}

std::vector<std::shared_ptr<Object>> AssetBundle::LoadAllAssets() {
    std::vector<std::shared_ptr<Object>> assets;
    if (!archive) {
        Log::Error("AssetBundle::LoadAllAssets: \"" + name + "\" is unloaded");
        return assets;
    }
    for (const AssetDescription& asset : manifestValue.assets) {
        if (std::shared_ptr<Object> loaded = LoadAsset(asset.name, asset.type)) {
            assets.push_back(std::move(loaded));
        }
    }
    return assets;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAssetAsync(std::string_view assetName, AssetType type) {
    if (!archive) {
        Log::Error("AssetBundle::LoadAssetAsync: \"" + name + "\" is unloaded; cannot load \"" +
                   std::string(assetName) + "\"");
        return nullptr;
    }
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    auto request = std::make_shared<AssetBundleRequest>(
        AssetBundleRequest::Key{}, self,
        std::vector<AssetBundleRequest::Item>{{std::string(assetName), type}});
    AsyncOperation::Enqueue(request);
    return request;
}

std::shared_ptr<AssetBundleRequest> AssetBundle::LoadAllAssetsAsync() {
    if (!archive) {
        Log::Error("AssetBundle::LoadAllAssetsAsync: \"" + name + "\" is unloaded");
        return nullptr;
    }
    std::vector<AssetBundleRequest::Item> items;
    for (const AssetDescription& asset : manifestValue.assets) {
        items.push_back({asset.name, asset.type});
    }
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    auto request = std::make_shared<AssetBundleRequest>(AssetBundleRequest::Key{}, self, std::move(items));
    AsyncOperation::Enqueue(request);
    return request;
}

void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!archive) {
        return;
    }
    // The registry may hold the last reference.
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    std::vector<std::shared_ptr<Object>> doomed;
    for (Entry& entry : entries) {
        if (std::shared_ptr<Object> loaded = entry.loaded.lock(); loaded && unloadAllLoadedObjects) {
            if (entry.description->type != AssetType::Shader) {
                doomed.push_back(std::move(loaded));
            }
        }
        entry.loaded.reset();
    }
    archive.reset();
    auto& loaded = Bundles().loaded;
    loaded.erase(std::remove(loaded.begin(), loaded.end(), self), loaded.end());
    Release(reservationKey);
    for (const auto& asset : doomed) {
        AssetMemory::Forget(asset.get());
        Object::DestroyImmediate(asset.get());
    }
}

void AssetBundle::OnDestroyObject() {
    Unload(false);
}

std::size_t AssetBundle::loadedAssetCount() const {
    std::size_t count = 0;
    for (const Entry& entry : entries) {
        std::shared_ptr<Object> loaded = entry.loaded.lock();
        count += loaded && !loaded->IsDestroyed() ? 1 : 0;
    }
    return count;
}

bool AssetBundle::ReadEntry(const AssetDescription& asset, std::string& out) {
    std::string error;
    if (!archive->Read(asset.file, out, error)) {
        Log::Error("AssetBundle::LoadAsset: \"" + name + "\": " + std::string(AssetTypeName(asset.type)) +
                   " \"" + asset.name + "\": " + error);
        return false;
    }
    return true;
}

std::shared_ptr<Object> AssetBundle::Resolve(const AssetReference& reference, const AssetDescription& from) {
    auto fail = [&](const std::string& reason) {
        Log::Error("AssetBundle::LoadAsset: \"" + name + "\": " + std::string(AssetTypeName(from.type)) +
                   " \"" + from.name + "\": " + reason);
        return nullptr;
    };
    AssetBundle* owner = this;
    std::shared_ptr<AssetBundle> dependency;
    if (!reference.bundle.empty() && reference.bundle != manifestValue.name) {
        const auto& dependencies = manifestValue.dependencies;
        if (std::find(dependencies.begin(), dependencies.end(), reference.bundle) == dependencies.end()) {
            return fail("refers to bundle \"" + reference.bundle + "\", which is not a dependency");
        }
        dependency = FindLoaded(reference.bundle);
        if (!dependency) {
            return fail("the dependency \"" + reference.bundle + "\" is not loaded");
        }
        owner = dependency.get();
    }
    if (owner->FindEntry(reference.asset, reference.type) == nullptr) {
        return fail("refers to the absent " + std::string(AssetTypeName(reference.type)) + " \"" +
                    reference.asset + "\" of \"" + owner->name + "\"");
    }
    std::shared_ptr<Object> asset = owner->LoadAsset(reference.asset, reference.type);
    if (!asset) {
        return fail("the asset \"" + reference.asset + "\" it refers to did not load");
    }
    return asset;
}

std::shared_ptr<Object> AssetBundle::Build(Entry& entry) {
    const AssetDescription& asset = *entry.description;
    auto fail = [&](const std::string& reason) {
        Log::Error("AssetBundle::LoadAsset: \"" + name + "\": " + std::string(AssetTypeName(asset.type)) +
                   " \"" + asset.name + "\": " + reason);
        return nullptr;
    };
    if (entry.loading) {
        return fail("refers to itself through its references");
    }
    entry.loading = true;
    struct Guard {
        Entry& entry;
        ~Guard() { entry.loading = false; }
    } guard{entry};

    std::shared_ptr<Object> result;
    std::string data;
    switch (asset.type) {
        case AssetType::Texture2D: {
            if (!ReadEntry(asset, data)) {
                return nullptr;
            }
            auto texture = MakeObject<Texture2D>(1, 1, asset.name);
            if (!texture->LoadImage(Bytes(data))) {
                return fail("the image in \"" + asset.file + "\" cannot be decoded");
            }
            result = texture;
            break;
        }
        case AssetType::Sprite: {
            const SpriteDescription& sprite = asset.sprite;
            std::shared_ptr<Object> resolved = Resolve(sprite.texture, asset);
            auto texture = std::dynamic_pointer_cast<Texture2D>(resolved);
            if (!texture) {
                return resolved ? fail("its texture \"" + sprite.texture.asset + "\" is not a Texture2D")
                                : nullptr;
            }
            const Rect rect = sprite.rect.value_or(
                Rect(0, 0, static_cast<float>(texture->width()), static_cast<float>(texture->height())));
            auto made = Sprite::Create(texture, rect, sprite.pivot, sprite.pixelsPerUnit, sprite.border);
            if (!made) {
                return fail("the sprite's rect, pivot or pixels per unit do not fit its texture");
            }
            made->name = asset.name;
            result = made;
            break;
        }
        case AssetType::TextAsset:
            if (!ReadEntry(asset, data)) {
                return nullptr;
            }
            result = MakeObject<TextAsset>(asset.name, std::move(data));
            break;
        case AssetType::AudioClip: {
            if (!ReadEntry(asset, data)) {
                return nullptr;
            }
            result = AudioClip::FromWav(Bytes(data), asset.name);
            if (!result) {
                return fail("the clip in \"" + asset.file + "\" cannot be decoded");
            }
            break;
        }
        case AssetType::Font: {
            if (!ReadEntry(asset, data)) {
                return nullptr;
            }
            result = Font::FromMemory(asset.name, std::move(data), asset.face);
            if (!result) {
                return fail("the font in \"" + asset.file + "\" cannot be read");
            }
            break;
        }
        case AssetType::Shader: {
            // Shaders belong to the registry: the bundle only names them, so they are not tracked.
            std::shared_ptr<Shader> shader = Shader::Find(asset.program);
            if (!shader) {
                return fail("no registered shader \"" + asset.program + "\"");
            }
            entry.loaded = shader;
            return shader;
        }
        case AssetType::Material: {
            const MaterialDescription& description = asset.material;
            std::shared_ptr<Shader> shader;
            if (description.shaderAsset) {
                std::shared_ptr<Object> resolved = Resolve(*description.shaderAsset, asset);
                shader = std::dynamic_pointer_cast<Shader>(resolved);
                if (resolved && !shader) {
                    return fail("its shader \"" + description.shaderAsset->asset + "\" is not a Shader");
                }
            } else {
                shader = Shader::Find(description.shaderName);
                if (!shader) {
                    return fail("no registered shader \"" + description.shaderName + "\"");
                }
            }
            if (!shader) {
                return nullptr;
            }
            auto material = MakeObject<Material>(shader);
            material->name = asset.name;
            if (description.renderQueue) {
                material->SetRenderQueue(*description.renderQueue);
            }
            for (const auto& [property, value] : description.floats) {
                material->SetFloat(property, value);
            }
            for (const auto& [property, value] : description.colors) {
                material->SetColor(property, value);
            }
            for (const auto& [property, value] : description.vectors) {
                material->SetVector(property, value);
            }
            for (const auto& [property, reference] : description.textures) {
                auto texture = std::dynamic_pointer_cast<Texture>(Resolve(reference, asset));
                if (!texture) {
                    return fail("texture \"" + property + "\" is not a texture");
                }
                material->SetTexture(property, texture);
            }
            for (const std::string& keyword : description.keywords) {
                material->EnableKeyword(keyword);
            }
            result = material;
            break;
        }
        case AssetType::Prefab: {
            if (!ReadEntry(asset, data)) {
                return nullptr;
            }
            result = Prefab::FromJson(data, asset.name, [this, &asset](const AssetReference& reference) {
                return Resolve(reference, asset);
            });
            if (!result) {
                return fail("the prefab document \"" + asset.file + "\" was refused");
            }
            break;
        }
        case AssetType::Any:
            return nullptr;
    }
    entry.loaded = result;
    AssetMemory::Track(result);
    return result;
}

AssetBundleCreateRequest::AssetBundleCreateRequest(Key, std::string path, std::string key)
    : filePath(std::move(path)), reservationKey(std::move(key)) {}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    // Dropped unfinished (a queue reset): the path is free again.
    if (!isDone()) {
        AssetBundle::Release(reservationKey);
    }
}

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::assetBundle() {
    Complete();
    return result;
}

void AssetBundleCreateRequest::Step() {
    const std::string place = "AssetBundle::LoadFromFileAsync";
    if (!read) {
        read = true;
        if (!ReadBytes(filePath, bytes)) {
            Log::Error(place + ": cannot read \"" + filePath + "\"");
            AssetBundle::Release(reservationKey);
            Finish();
            return;
        }
        SetProgress(0.5f);
        return;
    }
    result = AssetBundle::Open(filePath, std::move(bytes), place);
    bytes = {};
    if (!result) {
        AssetBundle::Release(reservationKey);
    }
    Finish();
}

AssetBundleRequest::AssetBundleRequest(Key, std::shared_ptr<AssetBundle> owner, std::vector<Item> wanted)
    : bundle(std::move(owner)), items(std::move(wanted)) {
    if (items.empty()) {
        Finish();
    }
}

AssetBundleRequest::~AssetBundleRequest() = default;

std::shared_ptr<Object> AssetBundleRequest::asset() {
    Complete();
    return results.empty() ? nullptr : results.front();
}

std::vector<std::shared_ptr<Object>> AssetBundleRequest::allAssets() {
    Complete();
    std::vector<std::shared_ptr<Object>> assets;
    for (const auto& result : results) {
        if (result) {
            assets.push_back(result);
        }
    }
    return assets;
}

void AssetBundleRequest::Step() {
    if (next < items.size()) {
        const Item& item = items[next++];
        results.push_back(bundle && bundle->isLoaded() ? bundle->LoadAsset(item.name, item.type) : nullptr);
        SetProgress(static_cast<float>(next) / static_cast<float>(items.size()));
    }
    if (next >= items.size()) {
        bundle.reset();
        Finish();
    }
}

}  // namespace Engine
