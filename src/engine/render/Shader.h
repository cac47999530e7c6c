#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector4.h"

namespace Engine {

class ShaderInputs;

enum class BlendFactor {
    Zero,
    One,
    SrcColor,
    OneMinusSrcColor,
    SrcAlpha,
    OneMinusSrcAlpha,
    DstColor,
    OneMinusDstColor,
    DstAlpha,
    OneMinusDstAlpha,
};

// result = source * src + destination * dst, colour and alpha factored separately.
struct BlendState {
    BlendFactor srcColor = BlendFactor::One;
    BlendFactor dstColor = BlendFactor::Zero;
    BlendFactor srcAlpha = BlendFactor::One;
    BlendFactor dstAlpha = BlendFactor::Zero;

    // Straight alpha over the target; the target's alpha accumulates coverage.
    static constexpr BlendState Alpha() {
        return {BlendFactor::SrcAlpha, BlendFactor::OneMinusSrcAlpha, BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
    }
    static constexpr BlendState Premultiplied() {
        return {BlendFactor::One, BlendFactor::OneMinusSrcAlpha, BlendFactor::One, BlendFactor::OneMinusSrcAlpha};
    }
    static constexpr BlendState Additive() {
        return {BlendFactor::SrcAlpha, BlendFactor::One, BlendFactor::Zero, BlendFactor::One};
    }
    static constexpr BlendState Multiply() {
        return {BlendFactor::DstColor, BlendFactor::Zero, BlendFactor::Zero, BlendFactor::One};
    }
    static constexpr BlendState Opaque() { return {}; }
    constexpr bool operator==(const BlendState&) const = default;
};

// What a fragment program sees for one pixel.
struct FragmentInput {
    Vector2 uv;
    Color color;
    // Pixel centre in the target.
    Vector2 position;
    // The vertices' second colour, clear where they have none.
    Color secondary;
};

// A C++ fragment program: straight-alpha colour out, before blending.
using FragmentProgram = std::function<Color(const FragmentInput&, const ShaderInputs&)>;

class RenderTexture;
class Texture;

// A whole-target program for full-screen passes: writes every pixel of the destination from the
// inputs (the source is _MainTex), replacing them. Image effects shade millions of pixels a frame,
// which a per-pixel call cannot do in budget; these run row kernels instead.
using BlitProgram = std::function<void(const ShaderInputs&, RenderTexture& destination)>;

// Passes whose program is tint black (rgb = t * light + (white - t) * dark, a = t.a * light.a,
// with white 1 for straight texels and t.a for premultiplied ones, light the vertex colour times
// _Color and dark the secondary colour) say which texels they take: the rasteriser then shades
// triangles with one light and one dark colour in bytes, and runs the program for the rest.
enum class TintBlackTexels { None, Straight, Premultiplied };

struct ShaderPass {
    std::string name;
    BlendState blend = BlendState::Alpha();
    // Empty: the main texture times the vertex colour times _Color.
    FragmentProgram fragment;
    TintBlackTexels tintBlack = TintBlackTexels::None;
    // Used by Graphics::Blit in place of drawing a quad; geometry drawn with the pass ignores it.
    BlitProgram blit;
};

enum class ShaderPropertyType { Float, Color, Vector, Texture };

struct ShaderProperty {
    std::string name;
    ShaderPropertyType type = ShaderPropertyType::Float;
    float defaultFloat = 0.0f;
    Color defaultColor = Color::white();
    Vector4 defaultVector;
};

struct ShaderDefinition {
    std::string name;
    int renderQueue = 3000;
    std::vector<ShaderProperty> properties;
    std::vector<ShaderPass> passes;
};

// A shader is a C++ program found by name in a process-wide registry; the built-in ones
// ("Unlit/Transparent Colored", "Sprites/Default") are always there. Property names map to ids
// once per process. Main thread only.
class Shader : public Object {
public:
    static constexpr int queueBackground = 1000;
    static constexpr int queueGeometry = 2000;
    static constexpr int queueTransparent = 3000;
    static constexpr int queueOverlay = 4000;

    explicit Shader(ShaderDefinition definition);

    // nullptr with an error line for an unknown name.
    static std::shared_ptr<Shader> Find(std::string_view name);
    // Registering a name again replaces the shader for later Find calls; returns the shader.
    static std::shared_ptr<Shader> Register(ShaderDefinition definition);
    static bool Unregister(std::string_view name);
    static int PropertyToID(std::string_view name);
    static std::string PropertyName(int id);

    int renderQueue() const { return definition.renderQueue; }
    int passCount() const { return static_cast<int>(definition.passes.size()); }
    const ShaderPass& pass(int index) const { return definition.passes.at(static_cast<std::size_t>(index)); }
    const std::vector<ShaderProperty>& properties() const { return definition.properties; }
    // nullptr when the shader does not declare it.
    const ShaderProperty* FindProperty(int id) const;

private:
    ShaderDefinition definition;
    std::vector<int> propertyIds;
};

}  // namespace Engine
