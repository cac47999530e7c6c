/*
 * Allocates and frees a target's pixels on demand, keeps the one active target, and recycles
 * temporaries through a process-wide list. GetTemporary takes a matching free entry or adds one,
 * and ReleaseTemporary only marks it free, so the list shrinks through ReleaseFreeTemporaries
 * alone.
 */
#include "engine/render/RenderTexture.h"

#include <algorithm>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/detail/Fill.h"

namespace Engine {

namespace {

// The pool shares ownership, so a texture outlives its borrower's pointer until its entry is
// dropped.
struct PoolEntry {
    std::shared_ptr<RenderTexture> texture;
    bool inUse = false;
};

std::vector<PoolEntry>& Pool() {
    static std::vector<PoolEntry> pool;
    return pool;
}

Handle<RenderTexture>& Active() {
    static Handle<RenderTexture> active;
    return active;
}

}  // namespace

RenderTexture::RenderTexture(int width, int height, int depth)
    : Texture("RenderTexture", width, height), depthBits(depth) {}

// Existing pixels are left untouched; only a target without any gets a fresh transparent
// allocation.
bool RenderTexture::Create() {
    if (!HasPixels()) {
        Allocate(widthValue, heightValue, Color32{});
    }
    return true;
}

void RenderTexture::Release() { Free(); }

void RenderTexture::Clear(Color32 color) {
    // After a Release there is no buffer to fill, so one is made first.
    Create();
    detail::FillPixels(pixels.data(), pixels.size(), color);
}

RenderTexture* RenderTexture::active() { return Active().Get(); }

void RenderTexture::SetActive(RenderTexture* texture) { Active() = Handle<RenderTexture>(texture); }

std::shared_ptr<RenderTexture> RenderTexture::GetTemporary(int width, int height, int depth) {
    if (!IsValidSize(width, height)) {
        Log::Error("RenderTexture::GetTemporary: invalid size " + std::to_string(width) + "x" +
                   std::to_string(height));
        return nullptr;
    }
    for (PoolEntry& entry : Pool()) {
        if (!entry.inUse && entry.texture->width() == width && entry.texture->height() == height &&
            entry.texture->depth() == depth && !entry.texture->IsDestroyed()) {
            entry.inUse = true;
            // The last user may have released the pixels. If not, the old image is still there, so
            // a borrower needing a blank target must call Clear.
            entry.texture->Create();
            return entry.texture;
        }
    }
    // A new temporary gets its pixels on first use.
    auto texture = MakeObject<RenderTexture>(width, height, depth);
    texture->name = "TempBuffer";
    Pool().push_back({texture, true});
    return texture;
}

void RenderTexture::ReleaseTemporary(const std::shared_ptr<RenderTexture>& texture) {
    for (PoolEntry& entry : Pool()) {
        if (entry.texture == texture) {
            entry.inUse = false;
            return;
        }
    }
    if (texture != nullptr) {
        Log::Error("RenderTexture::ReleaseTemporary: \"" + texture->name + "\" is not a temporary render texture");
    }
}

std::size_t RenderTexture::temporaryCount() { return Pool().size(); }

std::size_t RenderTexture::temporaryInUseCount() {
    return static_cast<std::size_t>(
        std::count_if(Pool().begin(), Pool().end(), [](const PoolEntry& entry) { return entry.inUse; }));
}

void RenderTexture::ReleaseFreeTemporaries() {
    // Borrowed entries stay so that ReleaseTemporary can still find them.
    std::erase_if(Pool(), [](const PoolEntry& entry) { return !entry.inUse; });
}

}  // namespace Engine
