/*
 * Draws one batch of panel geometry with a private copy of its material, clipped to the panel's
 * region. Commit has to run first: it measures the vertices and builds the copy, with a soft-clip
 * shader where the edges are to fade. Render then refreshes the copy from the base material, works
 * out the clip rectangle in target pixels and submits the geometry. Until Commit has made the
 * copy, Render draws nothing.
 */
#include "engine/widgets/UIDrawCall.h"

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "engine/render/Material.h"
#include "engine/render/RenderContext.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIPanel.h"

namespace Engine {
namespace {

std::uint64_t& DrawCounter() {
    static std::uint64_t count = 0;
    return count;
}

const int mainTexId = Shader::PropertyToID("_MainTex");
const int colorId = Shader::PropertyToID("_Color");
const int clipRectId = Shader::PropertyToID("_ClipRect");
const int clipSoftId = Shader::PropertyToID("_ClipSoft");

// Soft clipping: the built-in program, then the colour falls off linearly over the softness
// inside each edge of the clip rectangle (target pixels), the two axes multiplied.
float SoftClipFalloff(const FragmentInput& in, const ShaderInputs& inputs) {
    // The rectangle holds left, bottom, right and top, the softness the fade width of each axis,
    // as Render sets them. With a width of 12, a pixel 3 inside the edge gets 0.25; if the other
    // axis gives 0.5, the result is 0.125.
    const Vector4 r = inputs.GetVector(clipRectId);
    const Vector4 s = inputs.GetVector(clipSoftId);
    const auto falloff = [](float inside, float soft) {
        if (inside <= 0.0f) {
            return 0.0f;
        }
        // Zero softness means a hard edge, and the test also avoids dividing by zero.
        return soft > 0.0f ? std::min(1.0f, inside / soft) : 1.0f;
    };
    return falloff(std::min(in.position.x - r.x, r.z - in.position.x), s.x) *
           falloff(std::min(in.position.y - r.y, r.w - in.position.y), s.y);
}

// Sources the blending weighs by their alpha fade by alpha alone.
Color SoftClipFragment(const FragmentInput& in, const ShaderInputs& inputs) {
    Color c = inputs.Sample(mainTexId, in.uv) * in.color * inputs.GetColor(colorId);
    c.a *= SoftClipFalloff(in, inputs);
    return c;
}

// Premultiplied, additive-over-premultiplied and screen sources enter unweighted: every channel
// fades, or the edge would brighten instead of vanish.
Color SoftClipAllChannelsFragment(const FragmentInput& in, const ShaderInputs& inputs) {
    const Color c = inputs.Sample(mainTexId, in.uv) * in.color * inputs.GetColor(colorId);
    const float f = SoftClipFalloff(in, inputs);
    return {c.r * f, c.g * f, c.b * f, c.a * f};
}

// One soft-clip shader per blending of the materials it stands in for, so a skeleton's additive
// or premultiplied material keeps its blending at the edges. What ignores the target (opaque,
// plain multiply) fades over it with straight alpha instead, as it would have no edge otherwise.
std::shared_ptr<Shader> SoftClipShader(const Shader& base) {
    static std::vector<std::pair<BlendState, std::shared_ptr<Shader>>> shaders;
    // Only the first pass decides the blending; a shader without passes counts as alpha blended.
    BlendState blend = base.passCount() > 0 ? base.pass(0).blend : BlendState::Alpha();
    if (blend.dstColor == BlendFactor::Zero) {
        blend = BlendState::Alpha();
    }
    // Materials with equal blending share one registered shader, so a new one is made only for a
    // blending not met before.
    for (const auto& [known, shader] : shaders) {
        if (known == blend) {
            return shader;
        }
    }
    ShaderDefinition definition;
    definition.name = "Hidden/UI/Soft Clip";
    if (!(blend == BlendState::Alpha())) {
        definition.name += " " + std::to_string(static_cast<int>(blend.srcColor)) + std::to_string(static_cast<int>(blend.dstColor)) +
                           std::to_string(static_cast<int>(blend.srcAlpha)) + std::to_string(static_cast<int>(blend.dstAlpha));
    }
    definition.renderQueue = Shader::queueTransparent;
    definition.properties = {{"_MainTex", ShaderPropertyType::Texture},
                             {"_Color", ShaderPropertyType::Color},
                             {"_ClipRect", ShaderPropertyType::Vector},
                             {"_ClipSoft", ShaderPropertyType::Vector}};
    ShaderPass pass;
    pass.blend = blend;
    // A source factor of SrcAlpha already multiplies the colour by alpha, so fading alpha is
    // enough; fading the colour too would apply the falloff twice.
    pass.fragment = blend.srcColor == BlendFactor::SrcAlpha ? &SoftClipFragment : &SoftClipAllChannelsFragment;
    definition.passes.push_back(std::move(pass));
    shaders.emplace_back(blend, Shader::Register(std::move(definition)));
    return shaders.back().second;
}

// Made on first use and shared by the draw calls that have no base material. Commit and Render
// only copy from it.
const std::shared_ptr<Material>& DefaultMaterial() {
    static const std::shared_ptr<Material> material = [] {
        auto m = MakeObject<Material>(Shader::Find("Unlit/Transparent Colored"));
        m->name = "UI Default";
        return m;
    }();
    return material;
}

// One pass with a fragment function is enough. Commit then keeps the material's own shader even
// under soft clipping, and Render clips it with the scissor alone.
bool HasOwnProgram(const Shader& shader) {
    for (int i = 0; i < shader.passCount(); ++i) {
        if (shader.pass(i).fragment) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Before the first Commit there is no material to ask, so the requested queue is given.
int UIDrawCall::finalRenderQueue() const {
    return dynamic != nullptr ? dynamic->renderQueue() : renderQueue;
}

std::uint64_t UIDrawCall::drawCount() {
    return DrawCounter();
}

void UIDrawCall::Commit(UIClipping clipping) {
    // Starting from the first vertex keeps the origin out of the box unless the geometry reaches
    // it. Without vertices the box is zero.
    localMin = localMax = verts.empty() ? Vector3{} : verts.front();
    for (const Vector3& v : verts) {
        localMin = {std::min(localMin.x, v.x), std::min(localMin.y, v.y), std::min(localMin.z, v.z)};
        localMax = {std::max(localMax.x, v.x), std::max(localMax.y, v.y), std::max(localMax.z, v.z)};
    }
    const std::shared_ptr<Material>& base = baseMaterial != nullptr ? baseMaterial : DefaultMaterial();
    const bool soft = clipping == UIClipping::SoftClip && !HasOwnProgram(*base->shader());
    // The copy is rebuilt only when the base material or the kind of clipping changes. Working on
    // a copy keeps this batch's queue and clip vectors off a base material that other batches may
    // share.
    if (dynamic == nullptr || dynamicFrom != base.get() || dynamicSoft != soft) {
        dynamic = MakeObject<Material>(*base);
        dynamic->name = base->name + " (UI)";
        if (soft) {
            dynamic->SetShader(SoftClipShader(*base->shader()));
        }
        dynamicFrom = base.get();
        dynamicSoft = soft;
    }
    dynamic->SetRenderQueue(renderQueue);
}

Bounds UIDrawCall::bounds() const {
    const UIPanel* p = panel();
    if (p == nullptr || p->transform() == nullptr) {
        return {};
    }
    const Matrix4x4& m = p->transform()->localToWorldMatrix();
    // All eight corners are transformed, because in a rotated panel any of them can become an
    // extreme. The bits of corner choose max over min: 5 is max x, min y, max z.
    Bounds world(m.MultiplyPoint3x4(localMin), Vector3::zero());
    for (int corner = 0; corner < 8; ++corner) {
        world.Encapsulate(m.MultiplyPoint3x4({(corner & 1) ? localMax.x : localMin.x,
                                              (corner & 2) ? localMax.y : localMin.y,
                                              (corner & 4) ? localMax.z : localMin.z}));
    }
    return world;
}

// Null means there is nothing to sort: no indices, no panel or no Commit yet, the same cases in
// which Render draws nothing.
const Material* UIDrawCall::SortingMaterial() const {
    return indices.empty() || panel() == nullptr ? nullptr : dynamic.get();
}

void UIDrawCall::Render(RenderContext& context) {
    UIPanel* p = panel();
    if (p == nullptr || dynamic == nullptr || indices.empty()) {
        return;
    }
    const std::shared_ptr<Material>& base = baseMaterial != nullptr ? baseMaterial : DefaultMaterial();
    // The base material may have been changed since the batch was made.
    dynamic->CopyPropertiesFromMaterial(*base);
    const Matrix4x4& toWorld = p->transform()->localToWorldMatrix();
    RectInt scissor;
    const RectInt* clip = nullptr;
    if (p->hasClipping()) {
        const Matrix4x4 toPixel = context.worldToPixel * toWorld;
        const Vector4 r = p->finalClipRegion();
        // The region is given as centre and size: {100, 50, 200, 80} spans 0 to 200 across and 10
        // to 90 upwards, in the panel's own space.
        const float left = r.x - r.z * 0.5f, right = r.x + r.z * 0.5f, bottom = r.y - r.w * 0.5f, top = r.y + r.w * 0.5f;
        float lx = 1e30f, ly = 1e30f, hx = -1e30f, hy = -1e30f;
        // The pixel rectangle encloses all four transformed corners, so a rotated panel clips to
        // the upright box around its region.
        for (const Vector3& corner : {Vector3{left, bottom, 0}, Vector3{left, top, 0}, Vector3{right, top, 0}, Vector3{right, bottom, 0}}) {
            const Vector3 q = toPixel.MultiplyPoint3x4(corner);
            lx = std::min(lx, q.x), ly = std::min(ly, q.y), hx = std::max(hx, q.x), hy = std::max(hy, q.y);
        }
        // A pixel belongs to the region when its centre does.
        const auto edge = [](float v) {
            // A left edge at 10.5 starts with pixel 10 and a right edge at 10.5 ends with pixel 9,
            // so regions that meet share no pixel. The clamp keeps huge values within int, and the
            // difference of two of them, at most 2e9, still fits.
            return static_cast<int>(std::clamp(std::ceil(v - 0.5f), -1e9f, 1e9f));
        };
        scissor = {edge(lx), edge(ly), edge(hx) - edge(lx), edge(hy) - edge(ly)};
        clip = &scissor;
        if (dynamicSoft) {
            // Softness is in panel units, and the ratio of pixel size to region size converts it:
            // 200 units drawn 400 pixels wide turn a softness of 10 into 20 pixels. An empty
            // region gets scale zero instead of a division by zero.
            const float scaleX = r.z != 0 ? (hx - lx) / r.z : 0.0f, scaleY = r.w != 0 ? (hy - ly) / r.w : 0.0f;
            const Vector2 s = p->clipSoftness();
            const float sx = s.x * scaleX, sy = s.y * scaleY;
            // Set after CopyPropertiesFromMaterial, so nothing the copy brings can replace them.
            dynamic->SetVector(clipRectId, {lx, ly, hx, hy});
            dynamic->SetVector(clipSoftId, {sx, sy, 0, 0});
            // Only the bands along the edges fade: the inside, where the falloff is exactly 1, is
            // drawn by the plain material (the rasteriser's fast paths), the bands by the clip
            // shader; the five areas do not overlap, so every pixel is blended once.
            const int x0 = edge(lx), x3 = edge(hx), y0 = edge(ly), y3 = edge(hy);
            // Clamping keeps x0 to x3 in ascending order. A width of 100 with softness 10 gives 0,
            // 10, 90, 100. Softness 60 gives 0, 60, 60, 100: the inside is empty and the side
            // bands meet at 60.
            const int x1 = std::clamp(edge(lx + sx), x0, x3), x2 = std::clamp(edge(hx - sx), x1, x3);
            const int y1 = std::clamp(edge(ly + sy), y0, y3), y2 = std::clamp(edge(hy - sy), y1, y3);
            // The dynamic material carries the soft-clip shader here, so the inside needs a second
            // copy that keeps the base shader.
            if (plain == nullptr || plainFrom != base.get()) {
                plain = MakeObject<Material>(*base);
                plainFrom = base.get();
            }
            plain->CopyPropertiesFromMaterial(*base);
            const RectInt inner{x1, y1, x2 - x1, y2 - y1};
            // The first two bands take the full width including the corners, the last two only the
            // height between them. For 100 by 100 pixels with softness 10, 6400 inside, twice 1000
            // and twice 800 add up to 10000.
            const RectInt bands[4] = {{x0, y0, x3 - x0, y1 - y0},
                                      {x0, y2, x3 - x0, y3 - y2},
                                      {x0, y1, x1 - x0, y2 - y1},
                                      {x2, y1, x3 - x2, y2 - y1}};
            if (inner.width > 0 && inner.height > 0) {
                context.DrawGeometry(toWorld, verts, uvs, cols, Color::white(), indices, *plain, propertyBlock(),
                                     mainTexture.get(), &inner, secondaryCols);
            }
            for (const RectInt& band : bands) {
                if (band.width > 0 && band.height > 0) {
                    context.DrawGeometry(toWorld, verts, uvs, cols, Color::white(), indices, *dynamic,
                                         propertyBlock(), mainTexture.get(), &band, secondaryCols);
                }
            }
            // Counted once for the batch, although up to five DrawGeometry calls were made.
            ++DrawCounter();
            return;
        }
    }
    // Reached without clipping, when clip is null, and when the scissor alone does the clipping.
    context.DrawGeometry(toWorld, verts, uvs, cols, Color::white(), indices, *dynamic, propertyBlock(),
                         mainTexture.get(), clip, secondaryCols);
    ++DrawCounter();
}

}  // namespace Engine
