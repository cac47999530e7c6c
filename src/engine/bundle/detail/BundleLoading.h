#pragma once

#include <memory>
#include <string>

#include "engine/base/WorkerPool.h"
#include "engine/bundle/AudioClip.h"
#include "engine/bundle/BundleManifest.h"
#include "engine/bundle/Prefab.h"
#include "engine/render/ImageCodec.h"

namespace Engine {
class Atlas;
class SkeletonData;
}  // namespace Engine

namespace Engine::detail {

class ZipReader;

// What a worker makes of a bundle file: the open archive and its checked manifest, or why not.
struct PreparedBundle {
    std::shared_ptr<ZipReader> zip;
    BundleManifest manifest;
    bool unreadable = false;
    std::string error;
};

// What a worker makes of one entry: plain data, never an engine object.
struct DecodedEntry {
    enum class Failure { None, Read, Decode };
    Failure failure = Failure::None;
    std::string error;
    // Text assets, atlas documents and fonts keep the entry's bytes; images, clips and prefab
    // documents their decoding.
    std::string bytes;
    Image image;
    AudioClip::WavData wav;
    std::shared_ptr<const Prefab::Document> document;
    // Atlases and skeleton exports are read into their data; regions are bound on the main thread.
    std::shared_ptr<Atlas> atlas;
    std::shared_ptr<SkeletonData> skeleton;
};

// A decode on the workers for one entry, kept by the entry until an asset is built from it.
struct PendingDecode {
    std::shared_ptr<WorkerJob> job;
    DecodedEntry result;
    // Set by the job; a job dropped unrun (the pool stopping) leaves it false.
    bool ran = false;
};

}  // namespace Engine::detail
