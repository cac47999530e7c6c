/*
 * Opens zip bundles, indexes the assets of their manifests by lowercase name and builds engine
 * objects from them on request. Reading and decoding can run ahead as pool jobs that fill plain
 * data; LoadAsset and the requests' steps then build the objects, decoding in place where no job
 * did. A registry reserves a path before its opening starts and lists the loaded bundles, which is
 * how references reach other bundles. Entries hold built objects weakly, so a repeated load
 * returns the live object and a dropped one is built again. Unloading gives up the archive, after
 * which loads fail.
 */
#include "engine/bundle/AssetBundle.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <span>

#include "engine/base/Log.h"
#include "engine/base/WorkerPool.h"
#include "engine/bundle/AssetBundleCreateRequest.h"
#include "engine/bundle/AssetBundleRequest.h"
#include "engine/bundle/AssetMemory.h"
#include "engine/bundle/AudioClip.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/bundle/LoadingBudget.h"
#include "engine/bundle/Prefab.h"
#include "engine/bundle/TextAsset.h"
#include "engine/bundle/detail/BundleLoading.h"
#include "engine/bundle/detail/JsonValues.h"
#include "engine/bundle/detail/ZipReader.h"
#include "engine/native/NativeEntryPoints.h"
#include "engine/native/NativeLibrary.h"
#include "engine/render/ImageCodec.h"
#include "engine/render/Material.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/render/Shader.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"

namespace Engine {
namespace {

struct Registry {
    // Paths open or being opened, in their normal form.
    std::set<std::string> reserved;
    // Strong references: a bundle nobody else holds stays loaded until Unload or ResetAll takes it
    // off this list.
    std::vector<std::shared_ptr<AssetBundle>> loaded;
};

// There is no lock here. The jobs this code gives to the workers stay clear of the registry, and
// new ones must do the same.
Registry& Bundles() {
    static Registry registry;
    return registry;
}

// "<data path>!assets/x" names the packaged file "assets/x", as the host forms package paths.
std::string ReadableName(const std::string& path) {
    // In "/data/app.zip!assets/ui/main" the first '!' is at 13 and the seven characters from 14
    // are "assets/", so the result is "assets/ui/main". A path without that pair comes back
    // unchanged.
    const std::size_t bang = path.find('!');
    if (bang != std::string::npos && path.compare(bang + 1, 7, "assets/") == 0) {
        return path.substr(bang + 1);
    }
    return path;
}

// Gives one key to different spellings of a path: "assets/a/../b" and "assets/b" both become
// "assets/b". It works on the text alone and never asks the disk, so links are not followed.
std::string NormalKey(const std::string& path) {
    return std::filesystem::path(ReadableName(path)).lexically_normal().generic_string();
}

bool ReadBytes(const std::string& path, std::string& out) {
    // The native string is deleted on both outcomes, after its content has been copied. The length
    // is passed along because archive bytes may contain zeros, which would end a plain C string
    // early.
    void* native = cvNewCppString();
    const bool ok = cvReadFileContent(native, ReadableName(path).c_str()) == 0;
    if (ok) {
        out.assign(cvCStrCppString(native), static_cast<std::size_t>(cvLenCppString(native)));
    }
    cvDelCppString(native);
    return ok;
}

// Only a view: the string must stay alive and unchanged while the span is in use.
std::span<const std::uint8_t> Bytes(const std::string& data) {
    return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
}

// True for the types with an archive entry of their own. It decides which entries PrepareBundle
// insists on, which assets Prefetch starts a job for and which ones Build fetches data for.
// Sprites, materials and shaders are described in the manifest alone, so a new type with a file
// has to be added here.
bool UsesFile(AssetType type) {
    return type == AssetType::Texture2D || type == AssetType::TextAsset || type == AssetType::AudioClip ||
           type == AssetType::Prefab || type == AssetType::UIAtlas || type == AssetType::Font ||
           type == AssetType::SkeletonAtlas || type == AssetType::SkeletonData;
}

// Opens the archive for reading entry by entry: from its file, or in place inside a zip package
// where it is stored uncompressed, else from its bytes. Touches no engine state, so workers may call it.
bool PrepareBundle(const std::string& path, detail::PreparedBundle& out) {
    const std::string readable = ReadableName(path);
    // An empty path for a packaged name means there is no plain file to open, which leads to the
    // two package routes below.
    std::string file =
        NativeLibrary::IsPackagedName(readable) ? NativeLibrary::PackagedFilePath(readable) : readable;
    std::string error;
    std::unique_ptr<detail::ZipReader> zip;
    if (!file.empty()) {
        // With an error code the check does not throw: a missing file, a directory and a failed
        // query all end up as unreadable. Open logs that flag as its own message, without a reason
        // text.
        std::error_code ignored;
        if (!std::filesystem::is_regular_file(file, ignored)) {
            out.unreadable = true;
            return false;
        }
        zip = detail::ZipReader::OpenFile(file, error);
    } else if (std::unique_ptr<PackagedFile> packaged = NativeLibrary::OpenPackagedFile(readable)) {
        zip = detail::ZipReader::Open(std::move(packaged), error);
    } else {
        // A deflated entry of a zip package offers no random access: its bytes are kept.
        std::string bytes;
        if (!ReadBytes(path, bytes)) {
            out.unreadable = true;
            return false;
        }
        zip = detail::ZipReader::Open(std::move(bytes), error);
    }
    if (!zip) {
        out.error = "not a bundle archive (" + error + ")";
        return false;
    }
    if (!zip->Contains(BundleManifest::entryName)) {
        out.error = std::string("no ") + BundleManifest::entryName;
        return false;
    }
    std::string manifestText;
    if (!zip->Read(BundleManifest::entryName, manifestText, error)) {
        out.error = error;
        return false;
    }
    if (!BundleManifest::Parse(manifestText, out.manifest, error)) {
        out.error = "manifest: " + error;
        return false;
    }
    // Checking the entries now refuses an incomplete bundle at opening, instead of letting one of
    // its assets fail at some later load.
    for (const AssetDescription& asset : out.manifest.assets) {
        if (UsesFile(asset.type) && !zip->Contains(asset.file)) {
            out.error = "manifest names the absent entry \"" + asset.file + "\"";
            return false;
        }
    }
    // Handed over last, because Open takes a null zip as the sign of failure and then reads the
    // error text. An archive stored earlier would let a bundle with a bad manifest through.
    out.zip = std::move(zip);
    return true;
}

// Reads one entry and decodes it into plain data. Touches no engine state, so workers may call it.
void DecodeEntry(const detail::ZipReader& zip, const AssetDescription& asset, detail::DecodedEntry& out) {
    const AssetType type = asset.type;
    const std::string& file = asset.file;
    std::string error;
    // Failures are recorded rather than logged. A Read failure makes TakeDecoded log and give up,
    // while a Decode failure passes through it to Build, which words the message for the type.
    // Types without a branch below keep their raw bytes for Build.
    if (!zip.Read(file, out.bytes, error)) {
        out.failure = detail::DecodedEntry::Failure::Read;
        out.error = error;
        return;
    }
    if (type == AssetType::Texture2D) {
        if (!ImageCodec::Decode(Bytes(out.bytes), out.image, error)) {
            out.failure = detail::DecodedEntry::Failure::Decode;
            out.error = error;
        }
        // The encoded form is dropped here, so a result waiting for its build does not hold the
        // data twice.
        out.bytes = {};
    } else if (type == AssetType::AudioClip) {
        if (!AudioClip::DecodeWav(Bytes(out.bytes), out.wav, error)) {
            out.failure = detail::DecodedEntry::Failure::Decode;
            out.error = error;
        }
        out.bytes = {};
    } else if (type == AssetType::Prefab) {
        out.document = Prefab::ParseDocument(out.bytes);
        out.bytes = {};
    } else if (type == AssetType::SkeletonAtlas || type == AssetType::SkeletonData) {
        // The readers log their own line; the loader adds its own after, naming the bundle.
        if (type == AssetType::SkeletonAtlas) {
            out.atlas = Atlas::Parse(out.bytes, asset.name);
        } else {
            SkeletonJson reader;
            reader.scale = asset.skeletonData.scale;
            out.skeleton = reader.Read(out.bytes, asset.name);
        }
        // At most one of the two is set, depending on the type, so both being null means this
        // asset's own reader failed.
        if (out.atlas == nullptr && out.skeleton == nullptr) {
            out.failure = detail::DecodedEntry::Failure::Decode;
            out.error = "cannot be read";
        }
        out.bytes = {};
    }
}

}  // namespace

// The base class is initialized first, so it reads the manifest's name before the manifest is
// moved into its member. The index is built once and the asset list must not change size
// afterwards, since entries point into it.
AssetBundle::AssetBundle(Key, std::string path, BundleManifest manifest,
                         std::shared_ptr<detail::ZipReader> zip)
    : Object(manifest.name),
      filePath(std::move(path)),
      manifestValue(std::move(manifest)),
      archive(std::move(zip)) {
    entries.reserve(manifestValue.assets.size());
    for (std::size_t i = 0; i < manifestValue.assets.size(); ++i) {
        entries.push_back({&manifestValue.assets[i], {}, false, noEntry, nullptr});
        auto [it, added] = byName.try_emplace(detail::Lowered(manifestValue.assets[i].name), i);
        if (!added) {
            // Assets that share a lowercase name form a chain in manifest order. With "Hero",
            // "hero" and "HERO" at 0, 3 and 5, byName maps "hero" to 0, entry 0 links to 3 and
            // entry 3 to 5. FindEntry walks this chain to tell them apart by type.
            std::size_t last = it->second;
            while (entries[last].nextSameName != noEntry) {
                last = entries[last].nextSameName;
            }
            entries[last].nextSameName = i;
        }
    }
}

// Jobs own what they use, so one already running may outlive the bundle; only queued ones are
// stopped here.
AssetBundle::~AssetBundle() {
    CancelDecodes();
}

void AssetBundle::CancelDecodes() {
    for (Entry& entry : entries) {
        if (entry.pending) {
            // Cancel has no effect on a running job, which finishes into the PendingDecode its
            // lambda still holds. For a queued job it also clears that lambda, which ends the
            // circle of job, lambda and PendingDecode holding each other.
            entry.pending->job->Cancel();
            entry.pending.reset();
        }
    }
}

// Starts the decodes an asset needs and returns one to wait for, or null when there is nothing to
// wait for: the bundle is unloaded, the object is alive, or the references lead nowhere. Depth
// grows by one with each reference followed, so references that form a circle stop at
// maxPrefetchDepth.
std::shared_ptr<detail::PendingDecode> AssetBundle::Prefetch(Entry& entry, int depth) {
    const AssetDescription& asset = *entry.description;
    if (!archive || depth > maxPrefetchDepth) {
        return nullptr;
    }
    if (std::shared_ptr<Object> loaded = entry.loaded.lock(); loaded && !loaded->IsDestroyed()) {
        return nullptr;
    }
    if (UsesFile(asset.type)) {
        // A second request for the same asset shares the job already started, whatever state it is
        // in.
        if (!entry.pending) {
            auto pending = std::make_shared<detail::PendingDecode>();
            std::shared_ptr<detail::ZipReader> zip = archive;
            // The lambda holds the archive, a copy of the description and the result, never the
            // bundle. Unloading or destroying the bundle therefore leaves a running job with valid
            // data.
            pending->job =
                WorkerPool::Shared().Submit([zip, asset, result = pending] {
                    DecodeEntry(*zip, asset, result->result);
                    // A cancelled job also counts as done, so this flag tells real results from
                    // untouched ones. It is set before the job takes its mutex to become Done, so
                    // whoever sees Done through that mutex sees the flag and the result too.
                    result->ran = true;
                });
            entry.pending = std::move(pending);
        }
        return entry.pending;
    }
    // Sprites and materials decode nothing themselves; what they refer to may.
    auto follow = [&](const AssetReference& reference) { return FollowReference(reference, entry, depth); };
    if (asset.type == AssetType::Sprite) {
        return follow(asset.sprite.texture);
    }
    if (asset.type == AssetType::Material) {
        // Each texture is followed so that all their decodes start, but only the last one found is
        // returned. The others may still be running when the material is built; TakeDecoded then
        // waits for them.
        std::shared_ptr<detail::PendingDecode> last;
        for (const auto& [property, reference] : asset.material.textures) {
            if (auto pending = follow(reference)) {
                last = std::move(pending);
            }
        }
        return last;
    }
    return nullptr;
}

// Inserting before any reading starts keeps a second open of the same path out while the first is
// still on a worker. Every successful call needs a matching Release: after a failed or dropped
// open, or from Unload once the bundle was loaded.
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

// Turns prepared data into a registered bundle. The path must be reserved already, and a failure
// leaves it reserved: the caller releases it. It uses the registry, so it belongs on the thread
// that loads bundles, not in a worker job.
std::shared_ptr<AssetBundle> AssetBundle::Open(const std::string& path, detail::PreparedBundle prepared,
                                               const std::string& place) {
    auto fail = [&](const std::string& reason) {
        Log::Error(place + ": \"" + path + "\": " + reason);
        return nullptr;
    };
    if (prepared.unreadable) {
        Log::Error(place + ": cannot read \"" + path + "\"");
        return nullptr;
    }
    if (!prepared.zip) {
        return fail(prepared.error);
    }
    BundleManifest manifest = std::move(prepared.manifest);
    std::shared_ptr<detail::ZipReader> zip = std::move(prepared.zip);
    // The name is known only once the manifest has been read, so reserving paths cannot catch this
    // case. Of two files that carry the same bundle name, the first to arrive here is loaded and
    // the second is refused.
    if (std::shared_ptr<AssetBundle> other = FindLoaded(manifest.name)) {
        return fail("a bundle named \"" + manifest.name + "\" is already loaded from \"" + other->path() +
                    "\"");
    }
    auto bundle = MakeObject<AssetBundle>(Key{}, path, std::move(manifest), std::move(zip));
    // The same function made the key that was reserved for this path, so Unload will free exactly
    // that one.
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
    // The returned flag is not needed, because Open learns the outcome from the fields of this
    // struct.
    detail::PreparedBundle prepared;
    (void)PrepareBundle(path, prepared);
    std::shared_ptr<AssetBundle> bundle = Open(path, std::move(prepared), place);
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
    // The request now owns the reservation. It gives the path back when opening fails or when it
    // is destroyed unfinished; on success the bundle holds it until unloaded.
    auto request = std::make_shared<AssetBundleCreateRequest>(AssetBundleCreateRequest::Key{}, path, key);
    AsyncOperation::Enqueue(request);
    return request;
}

std::vector<std::shared_ptr<AssetBundle>> AssetBundle::GetAllLoadedAssetBundles() {
    // A copy, so the caller may unload bundles while going through it.
    return Bundles().loaded;
}

// Bundle names are compared exactly as written, unlike asset names, which ignore case.
std::shared_ptr<AssetBundle> AssetBundle::FindLoaded(std::string_view bundleName) {
    for (const auto& bundle : Bundles().loaded) {
        if (bundle->manifestValue.name == bundleName) {
            return bundle;
        }
    }
    return nullptr;
}

void AssetBundle::UnloadAllAssetBundles(bool unloadAllLoadedObjects) {
    // Unload erases the bundle from the registry's list, so the loop has to run over a copy.
    std::vector<std::shared_ptr<AssetBundle>> loaded = Bundles().loaded;
    for (const auto& bundle : loaded) {
        bundle->Unload(unloadAllLoadedObjects);
    }
}

// Empties the registry without destroying any asset or logging anything. Bundles still held
// elsewhere remain as unloaded objects, and their assets live on with whoever holds them.
void AssetBundle::ResetAll() {
    Registry& registry = Bundles();
    std::vector<std::shared_ptr<AssetBundle>> loaded;
    loaded.swap(registry.loaded);
    for (const auto& bundle : loaded) {
        bundle->CancelDecodes();
        // Without an archive a later Unload returns at once, so a bundle someone kept cannot
        // release a path that has been opened again since.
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
        // Assets of different types may share a name, which is listed once, at its first place in
        // the manifest. The comparison is by exact spelling.
        if (std::find(names.begin(), names.end(), asset.name) == names.end()) {
            names.push_back(asset.name);
        }
    }
    return names;
}

// Finds the first asset in manifest order with this name, in any case, and this type. If "icon" is
// a texture at 2 and a sprite at 7, asking for Sprite steps from 2 to 7, while Any stops at 2. An
// absent name gives null without a log line.
AssetBundle::Entry* AssetBundle::FindEntry(std::string_view assetName, AssetType type) {
    // Declared outside the branch because key may point into it until the lookup is over. A name
    // without capitals is looked up as it is, with no new string.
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
    // An object can be destroyed while someone still holds it, so a successful lock is not enough.
    // A destroyed one counts as gone and is built anew.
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
    // Asking by name and type reaches assets that share a name, where the name alone would find
    // the first of them each time. An asset that fails is left out and does not stop the rest.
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
    // The request keeps the bundle object alive but does not prevent Unload, so its steps check
    // again whether the bundle is loaded.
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
    // Items follow the manifest, so the results come in that order too.
    for (const AssetDescription& asset : manifestValue.assets) {
        items.push_back({asset.name, asset.type});
    }
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    auto request = std::make_shared<AssetBundleRequest>(AssetBundleRequest::Key{}, self, std::move(items));
    AsyncOperation::Enqueue(request);
    return request;
}

// The archive doubles as the sign of being loaded, which makes a second call harmless, including
// the one OnDestroyObject makes for a bundle already unloaded. With false, assets already built
// stay alive for their holders and merely lose their tie to the bundle.
void AssetBundle::Unload(bool unloadAllLoadedObjects) {
    if (!archive) {
        return;
    }
    // The registry may hold the last reference.
    auto self = std::static_pointer_cast<AssetBundle>(shared_from_this());
    // Assets are gathered first and destroyed at the very end, when the bundle is unregistered and
    // its path free. Code that runs during their destruction then finds the bundle unloaded.
    // Shaders are left out because the shader registry owns them.
    std::vector<std::shared_ptr<Object>> doomed;
    for (Entry& entry : entries) {
        if (std::shared_ptr<Object> loaded = entry.loaded.lock(); loaded && unloadAllLoadedObjects) {
            if (entry.description->type != AssetType::Shader) {
                doomed.push_back(std::move(loaded));
            }
        }
        entry.loaded.reset();
    }
    CancelDecodes();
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

// The quiet counterpart of Resolve for decoding ahead: a bundle that is not loaded or an asset
// that is absent gives null, and the error is left for the build to log. An empty bundle name or
// this bundle's own name means this bundle. An asset that refers to itself is not followed.
std::shared_ptr<detail::PendingDecode> AssetBundle::FollowReference(const AssetReference& reference,
                                                                    const Entry& from, int depth) {
    AssetBundle* owner = this;
    std::shared_ptr<AssetBundle> dependency;
    if (!reference.bundle.empty() && reference.bundle != manifestValue.name) {
        dependency = FindLoaded(reference.bundle);
        owner = dependency.get();
    }
    Entry* target = owner != nullptr ? owner->FindEntry(reference.asset, reference.type) : nullptr;
    return target != nullptr && target != &from ? owner->Prefetch(*target, depth + 1) : nullptr;
}

// Second round of decoding for a prefab, whose references are known only after its document is
// parsed. Anything without a finished job and a document gives null. All references are started,
// but only the last unfinished one is returned, so null means none of them is left to wait for.
std::shared_ptr<detail::PendingDecode> AssetBundle::PrefetchReferences(std::string_view assetName,
                                                                       AssetType type) {
    Entry* entry = FindEntry(assetName, type);
    if (entry == nullptr || !entry->pending || !entry->pending->job->IsDone() ||
        !entry->pending->result.document) {
        return nullptr;
    }
    std::shared_ptr<detail::PendingDecode> unfinished;
    Prefab::ForEachReference(*entry->pending->result.document, [&](const AssetReference& reference) {
        std::shared_ptr<detail::PendingDecode> pending = FollowReference(reference, *entry, 0);
        if (pending && !pending->job->IsDone()) {
            unfinished = std::move(pending);
        }
    });
    return unfinished;
}

bool AssetBundle::TakeDecoded(Entry& entry, detail::DecodedEntry& out) {
    const AssetDescription& asset = *entry.description;
    if (entry.pending) {
        // A job under way is waited for, a queued one runs here: the caller needs it now.
        std::shared_ptr<detail::PendingDecode> pending = std::move(entry.pending);
        pending->job->RunOrWait();
        // False when the job was cancelled before it started: it is done but left no data, so the
        // entry is decoded on this thread.
        if (pending->ran) {
            out = std::move(pending->result);
        } else {
            DecodeEntry(*archive, asset, out);
        }
    } else {
        DecodeEntry(*archive, asset, out);
    }
    // A Decode failure still returns true, because the message for it depends on the type and
    // comes from Build.
    if (out.failure == detail::DecodedEntry::Failure::Read) {
        Log::Error("AssetBundle::LoadAsset: \"" + name + "\": " + std::string(AssetTypeName(asset.type)) +
                   " \"" + asset.name + "\": " + out.error);
        return false;
    }
    return true;
}

// Loads what a reference names, on behalf of the asset in from, whose name goes into the log
// lines. Another bundle must be listed as a dependency in the manifest and be loaded already; it
// is never opened from here. A null result has always been logged, so callers can return without a
// second message.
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
    // Looked up before loading, because LoadAsset returns null both for an absent asset and for
    // one that failed, and the log should tell which it was.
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

// Makes the object for one entry, loading what it refers to first through Resolve, which can lead
// back here for other entries and other bundles.
std::shared_ptr<Object> AssetBundle::Build(Entry& entry) {
    const AssetDescription& asset = *entry.description;
    auto fail = [&](const std::string& reason) {
        Log::Error("AssetBundle::LoadAsset: \"" + name + "\": " + std::string(AssetTypeName(asset.type)) +
                   " \"" + asset.name + "\": " + reason);
        return nullptr;
    };
    // Catches circles. If A refers to B and B to A, building A loads B, which asks for A; A has no
    // object yet, so Build is entered again with loading still set. The inner call fails, and B
    // and A fail with it.
    if (entry.loading) {
        return fail("refers to itself through its references");
    }
    entry.loading = true;
    // Clears the flag on every way out, so an asset that failed once can be tried again rather
    // than being taken for a circle.
    struct Guard {
        Entry& entry;
        ~Guard() { entry.loading = false; }
    } guard{entry};

    std::shared_ptr<Object> result;
    detail::DecodedEntry data;
    if (UsesFile(asset.type) && !TakeDecoded(entry, data)) {
        return nullptr;
    }
    const bool decoded = data.failure == detail::DecodedEntry::Failure::None;
    switch (asset.type) {
        case AssetType::Texture2D: {
            if (!decoded) {
                Log::Error("Texture2D::LoadImage: " + data.error);
                return fail("the image in \"" + asset.file + "\" cannot be decoded");
            }
            // Created here and not in DecodeEntry, which may run on a worker and therefore sticks
            // to plain data.
            auto texture = MakeObject<Texture2D>(1, 1, asset.name);
            if (!texture->TakeImage(std::move(data.image))) {
                return fail("the image in \"" + asset.file + "\" cannot be decoded");
            }
            result = texture;
            break;
        }
        case AssetType::Sprite: {
            const SpriteDescription& sprite = asset.sprite;
            std::shared_ptr<Object> resolved = Resolve(sprite.texture, asset);
            auto texture = std::dynamic_pointer_cast<Texture2D>(resolved);
            // Two cases meet here: null was already logged by Resolve and returns silently, while
            // a live object of the wrong type needs its own message. The atlas and skeleton cases
            // below follow the same pattern.
            if (!texture) {
                return resolved ? fail("its texture \"" + sprite.texture.asset + "\" is not a Texture2D")
                                : nullptr;
            }
            // Without a rect the sprite covers its whole texture: one of 256 by 128 gives Rect(0,
            // 0, 256, 128).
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
        case AssetType::UIAtlas: {
            std::shared_ptr<Object> resolved = Resolve(asset.atlasPage, asset);
            auto page = std::dynamic_pointer_cast<Texture2D>(resolved);
            if (!page) {
                return resolved ? fail("its page \"" + asset.atlasPage.asset + "\" is not a Texture2D") : nullptr;
            }
            auto atlas = UIAtlas::FromJson(data.bytes, page, asset.name);
            if (!atlas) {
                return fail("the atlas document \"" + asset.file + "\" was refused");
            }
            atlas->name = asset.name;
            result = atlas;
            break;
        }
        case AssetType::TextAsset:
            result = MakeObject<TextAsset>(asset.name, std::move(data.bytes));
            break;
        case AssetType::AudioClip: {
            if (!decoded) {
                Log::Error("AudioClip::FromWav: \"" + asset.name + "\": " + data.error);
                return fail("the clip in \"" + asset.file + "\" cannot be decoded");
            }
            result = MakeObject<AudioClip>(asset.name, data.wav.channels, data.wav.frequency,
                                           std::move(data.wav.samples));
            break;
        }
        case AssetType::Font: {
            // The entry's bytes were read on a worker; FreeType only reads the face's tables here.
            result = Font::FromMemory(asset.name, std::move(data.bytes), asset.face);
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
            // The shader is named either as an asset, possibly in another bundle, or directly by
            // its registered name.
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
            // Only a shader asset that did not resolve gets here as null, and Resolve has logged
            // it.
            if (!shader) {
                return nullptr;
            }
            auto material = MakeObject<Material>(shader);
            material->name = asset.name;
            // Applied only when the manifest gives one; otherwise the material keeps the queue it
            // was constructed with.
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
                // Tested against the base class Texture, so a material is not limited to Texture2D
                // as sprites are. One texture that fails gives up the whole material.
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
            // References in the document come back through Resolve with this prefab as their
            // source, so an error names the prefab that asked. Those already decoded by
            // PrefetchReferences only need building.
            result = Prefab::FromDocument(
                *data.document, asset.name,
                [this, &asset](const AssetReference& reference) { return Resolve(reference, asset); });
            if (!result) {
                return fail("the prefab document \"" + asset.file + "\" was refused");
            }
            break;
        }
        case AssetType::SkeletonAtlas: {
            if (!decoded) {
                return fail("the atlas in \"" + asset.file + "\" cannot be read");
            }
            // The transparent comparison lets the lookup below search with a string_view without
            // making a string. A page the manifest gives no texture for is answered with null.
            std::map<std::string, std::shared_ptr<Texture2D>, std::less<>> pages;
            for (const auto& [page, reference] : asset.skeletonAtlas.textures) {
                std::shared_ptr<Object> resolved = Resolve(reference, asset);
                auto texture = std::dynamic_pointer_cast<Texture2D>(resolved);
                if (!texture) {
                    return resolved ? fail("the texture of page \"" + page + "\" is not a Texture2D") : nullptr;
                }
                pages[page] = texture;
            }
            auto made = AtlasAsset::Create(asset.name, data.atlas, [&pages](std::string_view page) {
                auto found = pages.find(page);
                return found == pages.end() ? nullptr : found->second;
            });
            if (!made) {
                return fail("a page of \"" + asset.file + "\" has no texture");
            }
            result = made;
            break;
        }
        case AssetType::SkeletonData: {
            if (!decoded) {
                return fail("the skeleton in \"" + asset.file + "\" cannot be read");
            }
            auto made = MakeObject<SkeletonDataAsset>(asset.name);
            // Two lists of the same atlases: the asset keeps the AtlasAsset objects, and the plain
            // Atlas data serves to look up regions. Their order follows the manifest.
            std::vector<std::shared_ptr<Atlas>> atlases;
            for (const AssetReference& reference : asset.skeletonData.atlases) {
                std::shared_ptr<Object> resolved = Resolve(reference, asset);
                auto atlas = std::dynamic_pointer_cast<AtlasAsset>(resolved);
                if (!atlas) {
                    return resolved ? fail("its atlas \"" + reference.asset + "\" is not a SkeletonAtlas") : nullptr;
                }
                made->atlasAssets.push_back(atlas);
                atlases.push_back(atlas->atlas);
            }
            std::string missing;
            // Binding has to come before SetSkeletonData, which moves the skeleton away. If a
            // region is not found, the asset made above is dropped and never reaches the entry.
            if (!BindRegions(*data.skeleton, SkeletonJson::FromAtlases(std::move(atlases)), missing)) {
                return fail("its atlases have no region \"" + missing + "\"");
            }
            // The reader was given this same scale in DecodeEntry; here it is only recorded on the
            // asset.
            made->scale = asset.skeletonData.scale;
            made->defaultMix = asset.skeletonData.defaultMix;
            made->SetSkeletonData(std::move(data.skeleton));
            result = made;
            break;
        }
        // Any is a wildcard for lookups and not a type that can be built.
        case AssetType::Any:
            return nullptr;
    }
    // Failures have returned before this point, so the entry only ever remembers a finished
    // object, and a failed asset is tried again at the next load.
    entry.loaded = result;
    AssetMemory::Track(result);
    return result;
}

AssetBundleCreateRequest::AssetBundleCreateRequest(Key, std::string path, std::string key)
    : filePath(std::move(path)),
      reservationKey(std::move(key)),
      prepared(std::make_shared<detail::PreparedBundle>()) {
    // The job holds copies of the path and of the pointer to the result, not the request, so it
    // may still be running when the request is destroyed.
    job = WorkerPool::Shared().Submit([file = filePath, out = prepared] { (void)PrepareBundle(file, *out); });
}

AssetBundleCreateRequest::~AssetBundleCreateRequest() {
    // Dropped unfinished (a queue reset): the path is free again.
    if (!isDone()) {
        job->Cancel();
        AssetBundle::Release(reservationKey);
    }
}

std::shared_ptr<AssetBundle> AssetBundleCreateRequest::assetBundle() {
    Complete();
    return result;
}

// While the job runs, an ordinary step returns and tries again later. When the result is demanded,
// the step runs a queued job on this thread or waits for a running one. Opening follows here
// because it changes the registry.
void AssetBundleCreateRequest::Step() {
    if (!job->IsDone()) {
        if (!IsCompleting()) {
            return;
        }
        job->RunOrWait();
    }
    result = AssetBundle::Open(filePath, std::move(*prepared), "AssetBundle::LoadFromFileAsync");
    prepared.reset();
    // Released before Finish, after which the destructor no longer does it.
    if (!result) {
        AssetBundle::Release(reservationKey);
    }
    Finish();
}

AssetBundleRequest::AssetBundleRequest(Key, std::shared_ptr<AssetBundle> owner, std::vector<Item> wanted)
    : bundle(std::move(owner)), items(std::move(wanted)) {
    // With nothing to load the request is finished from the start, and the lists used by the steps
    // stay empty.
    if (items.empty()) {
        Finish();
        return;
    }
    // Everything the items decode starts on the workers now; steps only build the objects.
    waits.reserve(items.size());
    // One flag per item, so a prefab's references are followed once and not again at each step
    // that waits for them.
    expanded.assign(items.size(), false);
    for (const Item& item : items) {
        AssetBundle::Entry* entry = bundle->FindEntry(item.name, item.type);
        // Kept in line with items, index by index. Null means nothing to wait for, which includes
        // an unknown name; that item then yields a null result.
        waits.push_back(entry != nullptr ? bundle->Prefetch(*entry, 0) : nullptr);
    }
}

AssetBundleRequest::~AssetBundleRequest() = default;

std::shared_ptr<Object> AssetBundleRequest::asset() {
    Complete();
    // The first item's object, or null when it failed to load or nothing was asked for.
    return results.empty() ? nullptr : results.front();
}

std::vector<std::shared_ptr<Object>> AssetBundleRequest::allAssets() {
    Complete();
    std::vector<std::shared_ptr<Object>> assets;
    // Results hold a null for each item that failed; the list given out leaves those gaps out.
    for (const auto& result : results) {
        if (result) {
            assets.push_back(result);
        }
    }
    return assets;
}

// Builds items strictly in order, as many per step as the budget allows. Each return leaves next
// where it is, so the following step resumes at the same item, and an item that is ready waits
// behind an earlier one that is not.
void AssetBundleRequest::Step() {
    while (next < items.size()) {
        // When the result is demanded at once, waiting and the budget are skipped: LoadAsset gets
        // its data through TakeDecoded, which runs or waits for the job itself.
        if (!IsCompleting()) {
            auto& wait = waits[next];
            if (wait && !wait->job->IsDone()) {
                return;
            }
            // A parsed prefab names what it refers to: decode that too before building it.
            if (!expanded[next]) {
                expanded[next] = true;
                // The item's wait is replaced by a decode of something it refers to. The next step
                // finds expanded set and simply waits for that one before building.
                if (bundle && bundle->isLoaded() &&
                    (wait = bundle->PrefetchReferences(items[next].name, items[next].type))) {
                    return;
                }
            }
            if (!LoadingBudget::Allows()) {
                return;
            }
        }
        const Item& item = items[next];
        waits[next].reset();
        ++next;
        // A bundle unloaded in the meantime gives null for the remaining items instead of
        // stopping, so there is still one result per item and the request ends normally. With four
        // items, progress after the first is 1 / 4 = 0.25.
        results.push_back(bundle && bundle->isLoaded() ? bundle->LoadAsset(item.name, item.type) : nullptr);
        LoadingBudget::Published();
        SetProgress(static_cast<float>(next) / static_cast<float>(items.size()));
    }
    // The bundle is let go before finishing, so a finished request that someone keeps does not
    // hold it in memory.
    bundle.reset();
    waits.clear();
    Finish();
}

}  // namespace Engine
