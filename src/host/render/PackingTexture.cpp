/*
 * Gathers named textures, copies them into a single page and answers lookups by name with
 * rectangles or sprites of that page. Textures are appended first, then Pack lays them out, and
 * only after that can the lookups find them. A name leads to a list position, and the same
 * position in rectList holds the picture's place, so both lists must keep the same order.
 */
#include "host/render/PackingTexture.h"

#include <stdexcept>

#include "engine/base/Log.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Sprite.h"
#include "engine/render/Texture2D.h"
#include "engine/widgets/AtlasPacker.h"

using namespace Engine;

PackingTexture::PackingTexture(int width, int height)
    : packedTexture(MakeObject<Texture2D>(width, height, "PackingTexture")) {}

// Stores the position of the texture just pushed, hence size minus one: the first texture gets
// index 0.
void PackingTexture::AppendTexture(const std::string& name, std::shared_ptr<Texture2D> texture) {
    if (texture == nullptr) {
        throw std::invalid_argument("PackingTexture.AppendTexture: no texture for \"" + name + "\"");
    }
    texList.push_back(std::move(texture));
    if (!nameIndex.emplace(name, static_cast<int>(texList.size()) - 1).second) {
        throw std::invalid_argument("PackingTexture.AppendTexture: \"" + name + "\" is already added");
    }
}

// Draws the texture into a temporary target and reads the pixels back from there, so it also works
// for sources whose pixels cannot be read directly. The copy then goes through the other overload,
// with its rules for names.
void PackingTexture::AppendTexture(const std::string& name, const Texture& texture,
                                   const Material* material) {
    const std::shared_ptr<RenderTexture> scratch =
        RenderTexture::GetTemporary(texture.width(), texture.height(), 0);
    if (scratch == nullptr) {
        throw std::invalid_argument("PackingTexture.AppendTexture: \"" + name + "\" has no pixels");
    }
    if (material != nullptr) {
        Graphics::Blit(&texture, scratch.get(), material);
    } else {
        Graphics::Blit(&texture, scratch.get());
    }
    auto copy = MakeObject<Texture2D>(texture.width(), texture.height(), name);
    // ReadPixels takes its pixels from the active target, so the scratch target is made active for
    // the read and the earlier one is put back before the scratch is returned.
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::SetActive(scratch.get());
    (void)copy->ReadPixels({0, 0, texture.width(), texture.height()}, 0, 0);
    copy->Apply();
    RenderTexture::SetActive(previous);
    RenderTexture::ReleaseTemporary(scratch);
    AppendTexture(name, std::move(copy));
}

bool PackingTexture::Pack() {
    std::vector<AtlasPackerInput> inputs;
    inputs.reserve(texList.size());
    for (std::size_t i = 0; i < texList.size(); ++i) {
        // Names only break ties; the index keeps the order stable.
        inputs.push_back({std::to_string(i), texList[i]->width(), texList[i]->height()});
    }
    const AtlasPackerResult result = AtlasPacker::Pack(inputs, {padding, maxSize, true});
    // Leaves before the page or the rectangles are touched, so a failed attempt changes nothing.
    if (!result.ok) {
        Log::Error("PackingTexture.Pack: " + result.error);
        return false;
    }
    (void)packedTexture->Reinitialize(result.width, result.height);
    const std::vector<Color32> clear(static_cast<std::size_t>(result.width) *
                                     static_cast<std::size_t>(result.height));
    (void)packedTexture->SetPixels32(clear);
    rectList.clear();
    for (std::size_t i = 0; i < texList.size(); ++i) {
        // In a page 256 high, a picture 64 high placed at the top (y = 0) starts at row 256 - 0 -
        // 64 = 192.
        const RectInt& at = result.placements[i];
        // Placements count from the top; texture rows from the bottom.
        const RectInt block{at.x, result.height - at.y - at.height, at.width, at.height};
        (void)packedTexture->SetPixels32(block, texList[i]->GetPixels32());
        const float w = static_cast<float>(result.width);
        const float h = static_cast<float>(result.height);
        // Kept as shares of the page: 64 pixels in a page of 256 become 0.25.
        rectList.push_back({static_cast<float>(block.x) / w, static_cast<float>(block.y) / h,
                            static_cast<float>(block.width) / w, static_cast<float>(block.height) / h});
    }
    packedTexture->Apply();
    texList.clear();
    return true;
}

// The range check covers a name that was appended but not packed yet; it throws just like an
// unknown one.
Rect PackingTexture::GetRectByName(const std::string& name) const {
    auto it = nameIndex.find(name);
    if (it == nameIndex.end() || static_cast<std::size_t>(it->second) >= rectList.size()) {
        throw std::out_of_range("PackingTexture.GetRectByName: no packed texture \"" + name + "\"");
    }
    return rectList[static_cast<std::size_t>(it->second)];
}

// Applies the same test as GetRectByName but answers null instead of throwing.
std::shared_ptr<Sprite> PackingTexture::GetSpriteByName(const std::string& name) const {
    auto it = nameIndex.find(name);
    if (it == nameIndex.end() || static_cast<std::size_t>(it->second) >= rectList.size()) {
        return nullptr;
    }
    // Turns the shares back into page pixels, 0.25 * 256 = 64. The sprite refers to the shared
    // page, has its pivot in the middle and counts 100 pixels per unit.
    const Rect r = rectList[static_cast<std::size_t>(it->second)];
    const float w = static_cast<float>(packedTexture->width());
    const float h = static_cast<float>(packedTexture->height());
    return Sprite::Create(packedTexture, {r.x * w, r.y * h, r.width * w, r.height * h}, {0.5f, 0.5f}, 100.0f);
}

std::shared_ptr<Sprite> PackingTexture::GetFullRectSpriteByName(const std::string& name) const {
    // Sprites here are always drawn as their full rectangle.
    return GetSpriteByName(name);
}
