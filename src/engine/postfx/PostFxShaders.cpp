#include "engine/postfx/PostFxShaders.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/postfx/detail/ImageKernels.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/Texture.h"

namespace Engine::PostFx {

namespace {

using detail::BlurKernel;

struct Ids {
    int mainTex = Shader::PropertyToID("_MainTex");
    int parameter = Shader::PropertyToID("_Parameter");
    int glowParameters = Shader::PropertyToID("_GlowParameters");
    int origin = Shader::PropertyToID("_Origin");
    int outerColor = Shader::PropertyToID("_OuterColor");
    int innerColor = Shader::PropertyToID("_InnerColor");
    int gaussianTex = Shader::PropertyToID("_Gaussian_Tex");
    int firstGlowTex = Shader::PropertyToID("_FirstGlowTex");
    int secondGlowTex = Shader::PropertyToID("_SecondGlowTex");
    int innerGlowTex = Shader::PropertyToID("_InnerGlowTex");
    int pureColor = Shader::PropertyToID("_PureColor_Color");
    int backgroundColor = Shader::PropertyToID("_Background_Color");
    int activePureColor = Shader::PropertyToID("_Active_PureColor");
    int brightnessColor = Shader::PropertyToID("_Brightness_Color");
    int percent = Shader::PropertyToID("_percent");
    int bloomTex = Shader::PropertyToID("_BloomTex");
    int bloomSettings = Shader::PropertyToID("_Bloom_Settings");
    int threshold = Shader::PropertyToID("_Threshold");
    int autoExposure = Shader::PropertyToID("_AutoExposure");
};

const Ids& ids() {
    static const Ids value;
    return value;
}

// Texels of `texture` at the destination's size: the texture's own rows when the sizes agree, a
// box-filtered (or stretched) copy otherwise.
class Resized {
public:
    Resized(const Texture& texture, int width, int height) {
        if (texture.width() == width && texture.height() == height) {
            texels = texture.data();
            return;
        }
        copy.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        detail::Downsample(texture.data(), texture.width(), texture.height(), copy.data(), width, height);
        texels = copy.data();
    }
    const Color32* row(int y, int width) const { return texels + static_cast<std::size_t>(y) * static_cast<std::size_t>(width); }

private:
    std::vector<Color32> copy;
    const Color32* texels = nullptr;
};

// Bilinear rows of a texture stretched over the destination: the same weights and bytes as
// Texture::SampleBilinear at each destination pixel centre (edges clamped), with the column
// weights worked out once per pass instead of once per pixel.
class Stretcher {
public:
    Stretcher(const Texture& texture, int width, int height) : texture(texture), width(width), height(height) {
        same = texture.width() == width && texture.height() == height;
        if (same) {
            return;
        }
        columns.resize(static_cast<std::size_t>(width));
        for (int x = 0; x < width; ++x) {
            const Weight w = WeightAt((static_cast<float>(x) + 0.5f) / static_cast<float>(width), texture.width());
            columns[static_cast<std::size_t>(x)] = w;
        }
    }

    void Row(int y, Color32* out) const {
        if (same) {
            std::memcpy(out, texture.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width),
                        static_cast<std::size_t>(width) * sizeof(Color32));
            return;
        }
        const Weight row = WeightAt((static_cast<float>(y) + 0.5f) / static_cast<float>(height), texture.height());
        const std::size_t tw = static_cast<std::size_t>(texture.width());
        const auto* a = reinterpret_cast<const std::uint8_t*>(texture.data() + static_cast<std::size_t>(row.first) * tw);
        const auto* b = reinterpret_cast<const std::uint8_t*>(texture.data() + static_cast<std::size_t>(row.second) * tw);
        const int wy = row.weight, iy = 256 - wy;
        // The two rows blended first, exactly (a byte times a weight of 256 at most fits 16 bits),
        // then the columns: the same sum as blending columns first, with one rounding at the end.
        blended.resize(tw * 4);
        std::size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i top = _mm_set1_epi16(static_cast<short>(iy));
        const __m128i bottom = _mm_set1_epi16(static_cast<short>(wy));
        for (; i + 16 <= tw * 4; i += 16) {
            const __m128i p = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + i));
            const __m128i q = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + i));
            const __m128i lo = _mm_add_epi16(_mm_mullo_epi16(_mm_unpacklo_epi8(p, zero), top),
                                             _mm_mullo_epi16(_mm_unpacklo_epi8(q, zero), bottom));
            const __m128i hi = _mm_add_epi16(_mm_mullo_epi16(_mm_unpackhi_epi8(p, zero), top),
                                             _mm_mullo_epi16(_mm_unpackhi_epi8(q, zero), bottom));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(blended.data() + i), lo);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(blended.data() + i + 8), hi);
        }
#endif
        for (; i < tw * 4; ++i) {
            blended[i] = static_cast<std::uint16_t>(a[i] * iy + b[i] * wy);
        }
        const std::uint16_t* v = blended.data();
        for (int x = 0; x < width; ++x) {
            const Weight& c = columns[static_cast<std::size_t>(x)];
            const std::uint32_t wx = static_cast<std::uint32_t>(c.weight), ix = 256 - wx;
            const std::uint16_t* l = v + static_cast<std::size_t>(c.first) * 4;
            const std::uint16_t* r = v + static_cast<std::size_t>(c.second) * 4;
            out[x] = {static_cast<std::uint8_t>((l[0] * ix + r[0] * wx + 32768) >> 16),
                      static_cast<std::uint8_t>((l[1] * ix + r[1] * wx + 32768) >> 16),
                      static_cast<std::uint8_t>((l[2] * ix + r[2] * wx + 32768) >> 16),
                      static_cast<std::uint8_t>((l[3] * ix + r[3] * wx + 32768) >> 16)};
        }
    }

private:
    struct Weight {
        int first = 0;
        int second = 0;
        int weight = 0;
    };
    static Weight WeightAt(float coordinate, int size) {
        const float f = coordinate * static_cast<float>(size) - 0.5f;
        const int truncated = static_cast<int>(f);
        const int base = f < static_cast<float>(truncated) ? truncated - 1 : truncated;
        const int weight = static_cast<int>((f - static_cast<float>(base)) * 256.0f + 0.5f);
        return {std::clamp(base, 0, size - 1), std::clamp(base + 1, 0, size - 1), weight};
    }

    const Texture& texture;
    int width;
    int height;
    bool same = false;
    std::vector<Weight> columns;
    mutable std::vector<std::uint16_t> blended;
};

const Texture* Source(const ShaderInputs& inputs) {
    const Texture* source = inputs.GetTexture(ids().mainTex);
    return source != nullptr && source->HasPixels() ? source : nullptr;
}

BlitProgram DownsamplePass() {
    return [](const ShaderInputs& inputs, RenderTexture& destination) {
        if (const Texture* source = Source(inputs)) {
            detail::Downsample(source->data(), source->width(), source->height(), destination.data(),
                               destination.width(), destination.height());
        }
    };
}

BlitProgram BlurPass(BlurKernel kernel, bool vertical, int parameterId) {
    return [=](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* source = Source(inputs);
        if (source == nullptr) {
            return;
        }
        const int w = destination.width(), h = destination.height();
        const Resized input(*source, w, h);
        const float spread = inputs.GetVector(parameterId).x;
        const std::vector<detail::Tap> taps = detail::BlurTaps(kernel, spread, vertical ? h : w);
        if (vertical) {
            detail::ConvolveColumns(input.row(0, w), destination.data(), w, h, taps);
        } else {
            detail::ConvolveRows(input.row(0, w), destination.data(), w, h, taps);
        }
    };
}

// round(x / 255) for x in [0, 65535].
inline int Div255(int x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

// Rounded and held to 0..255, as Color32 converts.
inline std::uint8_t ToByte(float v) {
    return Color32(Color{v, 0, 0, 0}).r;
}

inline float Unit(std::uint8_t v) {
    return static_cast<float>(v) * (1.0f / 255.0f);
}

// The glow's alpha at each pixel from the blurred shapes (the source) and the sharp ones.
BlitProgram GlowComposePass(bool inner) {
    return [=](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* blurred = Source(inputs);
        const Texture* origin = inputs.GetTexture(ids().origin);
        if (blurred == nullptr || origin == nullptr || !origin->HasPixels()) {
            return;
        }
        const int w = destination.width(), h = destination.height();
        const Color color = inputs.GetColor(inner ? ids().innerColor : ids().outerColor);
        const float enhance = inputs.GetVector(ids().glowParameters).y;
        const Resized sharp(*origin, w, h);
        const Color32 tint(Color{color.r, color.g, color.b, 1.0f});
        // Integer weights: enhance in 1/256 steps (held where the products stay in 32 bits), the
        // glow colour's alpha in bytes.
        const int enhance256 = static_cast<int>(std::clamp(enhance, 0.0f, 4096.0f) * 256.0f + 0.5f);
        const int colorAlpha = ToByte(color.a);
        std::vector<Color32> soft(static_cast<std::size_t>(w));
        const Stretcher stretch(*blurred, w, h);
        for (int y = 0; y < h; ++y) {
            stretch.Row(y, soft.data());
            const Color32* shape = sharp.row(y, w);
            Color32* out = destination.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) {
                const int spreadAlpha = soft[static_cast<std::size_t>(x)].a;
                const int shapeAlpha = shape[x].a;
                const int strength = std::min(255, ((inner ? 255 - spreadAlpha : spreadAlpha) * enhance256 + 128) >> 8);
                const int coverage = inner ? shapeAlpha : 255 - shapeAlpha;
                Color32 c = tint;
                c.a = static_cast<std::uint8_t>(Div255(Div255(strength * coverage) * colorAlpha));
                out[x] = c;
            }
        }
    };
}

BlitProgram BloomPrefilterPass() {
    return [](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* source = Source(inputs);
        if (source == nullptr) {
            return;
        }
        const int w = destination.width(), h = destination.height();
        const Resized input(*source, w, h);
        const Vector4 threshold = inputs.GetVector(ids().threshold);
        const Texture* exposureTexture = inputs.GetTexture(ids().autoExposure);
        const float exposure =
            exposureTexture != nullptr && exposureTexture->HasPixels() ? Unit(exposureTexture->data()[0].r) : 1.0f;
        const float knee = std::max(threshold.x * threshold.y, 1e-5f);
        for (int y = 0; y < h; ++y) {
            const Color32* in = input.row(y, w);
            Color32* out = destination.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            for (int x = 0; x < w; ++x) {
                const float r = Unit(in[x].r) * exposure, g = Unit(in[x].g) * exposure, b = Unit(in[x].b) * exposure;
                const float brightness = std::max({r, g, b});
                // A soft knee below the threshold, then everything above it.
                float soft = std::clamp(brightness - threshold.x + knee, 0.0f, 2.0f * knee);
                soft = soft * soft / (4.0f * knee);
                const float contribution = std::max(soft, brightness - threshold.x) / std::max(brightness, 1e-5f);
                out[x] = Color32(Color{r * contribution, g * contribution, b * contribution, 1.0f});
            }
        }
    };
}

void Over(Color32& c, Color32 under) {
    // Most pixels are opaque pictures or have no glow under them.
    if (c.a == 255 || under.a == 0) {
        return;
    }
    const float a = Unit(c.a), b = Unit(under.a);
    const float outA = a + b * (1.0f - a);
    if (outA <= 0.0f) {
        c = {};
        return;
    }
    auto mix = [&](std::uint8_t top, std::uint8_t bottom) {
        return ToByte((Unit(top) * a + Unit(bottom) * b * (1.0f - a)) / outA);
    };
    c = {mix(c.r, under.r), mix(c.g, under.g), mix(c.b, under.b), ToByte(outA)};
}

BlitProgram UberPass() {
    return [](const ShaderInputs& inputs, RenderTexture& destination) {
        const Texture* source = Source(inputs);
        if (source == nullptr) {
            return;
        }
        const Ids& id = ids();
        const int w = destination.width(), h = destination.height();
        auto texture = [&](const char* keyword, int property) -> const Texture* {
            if (!inputs.IsKeywordEnabled(keyword)) {
                return nullptr;
            }
            const Texture* t = inputs.GetTexture(property);
            return t != nullptr && t->HasPixels() ? t : nullptr;
        };
        const Texture* base = texture(Keywords::gaussianBlur, id.gaussianTex);
        const Texture* bloom = texture(Keywords::bloom, id.bloomTex);
        const Texture* outerGlows[2] = {texture(Keywords::firstOuterGlow, id.firstGlowTex),
                                        texture(Keywords::secondOuterGlow, id.secondGlowTex)};
        const Texture* inner = texture(Keywords::innerGlow, id.innerGlowTex);
        const bool enhance = inputs.IsKeywordEnabled(Keywords::colorEnhance);
        const bool gray = inputs.IsKeywordEnabled(Keywords::grayEffect);
        const float bloomIntensity = inputs.GetVector(id.bloomSettings).x;
        const bool pure = inputs.GetFloat(id.activePureColor) > 0.5f;
        const Color pureColor = inputs.GetColor(id.pureColor);
        const Color background = inputs.GetColor(id.backgroundColor);
        const Color brightness = inputs.GetColor(id.brightnessColor);
        const int percent256 =
            static_cast<int>(std::lround(std::clamp(inputs.GetFloat(id.percent), 0.0f, 1.0f) * 256.0f));

        std::vector<Color32> layer(static_cast<std::size_t>(w));
        const Stretcher picture(base != nullptr ? *base : *source, w, h);
        std::optional<Stretcher> bloomRows, innerRows, outerRows[2];
        if (bloom != nullptr) {
            bloomRows.emplace(*bloom, w, h);
        }
        if (inner != nullptr) {
            innerRows.emplace(*inner, w, h);
        }
        for (int i = 0; i < 2; ++i) {
            if (outerGlows[i] != nullptr) {
                outerRows[i].emplace(*outerGlows[i], w, h);
            }
        }
        for (int y = 0; y < h; ++y) {
            Color32* row = destination.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(w);
            picture.Row(y, row);
            if (bloomRows) {
                bloomRows->Row(y, layer.data());
                for (int x = 0; x < w; ++x) {
                    Color32& c = row[x];
                    const Color32 add = layer[static_cast<std::size_t>(x)];
                    c.r = ToByte(Unit(c.r) + Unit(add.r) * bloomIntensity);
                    c.g = ToByte(Unit(c.g) + Unit(add.g) * bloomIntensity);
                    c.b = ToByte(Unit(c.b) + Unit(add.b) * bloomIntensity);
                    // Light spilling over a cleared background covers it as much as it shines.
                    c.a = ToByte(Unit(c.a) + Unit(std::max({add.r, add.g, add.b})) * bloomIntensity);
                }
            }
            if (enhance) {
                for (int x = 0; x < w; ++x) {
                    Color32& c = row[x];
                    float r = Unit(c.r), g = Unit(c.g), b = Unit(c.b);
                    if (pure) {
                        // Shapes take the pure colour; the cleared background keeps its own.
                        const float a = Unit(c.a);
                        r = background.r + (pureColor.r - background.r) * a;
                        g = background.g + (pureColor.g - background.g) * a;
                        b = background.b + (pureColor.b - background.b) * a;
                    }
                    c.r = ToByte(r * brightness.a + brightness.r);
                    c.g = ToByte(g * brightness.a + brightness.g);
                    c.b = ToByte(b * brightness.a + brightness.b);
                }
            }
            for (const std::optional<Stretcher>& glow : outerRows) {
                if (glow) {
                    glow->Row(y, layer.data());
                    for (int x = 0; x < w; ++x) {
                        Over(row[x], layer[static_cast<std::size_t>(x)]);
                    }
                }
            }
            if (innerRows) {
                innerRows->Row(y, layer.data());
                for (int x = 0; x < w; ++x) {
                    Color32& c = row[x];
                    const Color32 g = layer[static_cast<std::size_t>(x)];
                    const int a = g.a;
                    c.r = static_cast<std::uint8_t>((c.r * (255 - a) + g.r * a + 127) / 255);
                    c.g = static_cast<std::uint8_t>((c.g * (255 - a) + g.g * a + 127) / 255);
                    c.b = static_cast<std::uint8_t>((c.b * (255 - a) + g.b * a + 127) / 255);
                }
            }
            if (gray) {
                detail::GrayRow(row, w, percent256);
            }
        }
    };
}

ShaderPass Pass(const char* name, BlitProgram program) {
    ShaderPass pass;
    pass.name = name;
    pass.blend = BlendState::Opaque();
    pass.blit = std::move(program);
    return pass;
}

ShaderDefinition Definition(const char* name, std::vector<ShaderPass> passes) {
    ShaderDefinition definition;
    definition.name = name;
    definition.passes = std::move(passes);
    return definition;
}

}  // namespace

void RegisterShaders() {
    static const bool registered = [] {
        const Ids& id = ids();
        Shader::Register(Definition(ShaderNames::uber, {Pass("Uber", UberPass())}));
        Shader::Register(Definition(ShaderNames::fastBlur,
                                    {Pass("Downsample", DownsamplePass()),
                                     Pass("BlurVertical", BlurPass(BlurKernel::Standard, true, id.parameter)),
                                     Pass("BlurHorizontal", BlurPass(BlurKernel::Standard, false, id.parameter)),
                                     Pass("BlurVerticalSgx", BlurPass(BlurKernel::Sgx, true, id.parameter)),
                                     Pass("BlurHorizontalSgx", BlurPass(BlurKernel::Sgx, false, id.parameter))}));
        for (bool inner : {false, true}) {
            Shader::Register(Definition(inner ? ShaderNames::innerGlow : ShaderNames::outerGlow,
                                        {Pass("Downsample", DownsamplePass()),
                                         Pass("BlurVertical", BlurPass(BlurKernel::Standard, true, id.glowParameters)),
                                         Pass("BlurHorizontal", BlurPass(BlurKernel::Standard, false, id.glowParameters)),
                                         Pass("Glow", GlowComposePass(inner))}));
        }
        Shader::Register(Definition(ShaderNames::bloom, {Pass("Prefilter", BloomPrefilterPass())}));
        return true;
    }();
    (void)registered;
}

}  // namespace Engine::PostFx
