/*
 * Wraps a FreeType face for measuring and rasterising text. `FromMemory` opens the face and turns
 * away those the other methods could not work with. Metrics are read in unscaled font units and
 * multiplied by `Scale`, so measuring leaves the face's active size alone; only `Rasterize`
 * switches it, through `Activate`. Fonts link into fallback chains that `SetFallback` keeps free
 * of loops, and the serial it renews feeds `chainKey`, by which caches tell one chain from
 * another.
 */
#include "engine/text/Font.h"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_GLYPH_H
#include FT_STROKER_H
#include FT_ADVANCES_H

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/Log.h"

namespace Engine {

// Owns the FreeType handles. Each stays null until it is opened, so a half-built one can be
// destroyed at any step of `FromMemory`.
struct Font::Impl {
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    FT_Stroker stroker = nullptr;
    std::string bytes;  // FreeType reads the face from this buffer for the face's whole life
    // The size last set on the face, 0 when none is known to be set. Mutable because rasterising
    // through a const font may switch it.
    mutable int activeSize = 0;

    // The stroker and face go before the library that made them. `bytes` is destroyed after this
    // body, so the face never outlives its data.
    ~Impl() {
        if (stroker != nullptr) {
            FT_Stroker_Done(stroker);
        }
        if (face != nullptr) {
            FT_Done_Face(face);
        }
        if (library != nullptr) {
            FT_Done_FreeType(library);
        }
    }

    bool Activate(int pixelSize) const {
        if (activeSize == pixelSize) {
            return true;
        }
        if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) {
            // After a failure the face's size is unknown; 0 matches no size `Rasterize` accepts,
            // so the next call sets it again.
            activeSize = 0;
            return false;
        }
        activeSize = pixelSize;
        return true;
    }

    float Scale(int pixelSize) const {
        // At 24 pixels a face of 2048 units per em scales by 24 / 2048, so an ascender of 1900
        // units becomes about 22.27 pixels.
        return face->units_per_EM > 0 ? static_cast<float>(pixelSize) / static_cast<float>(face->units_per_EM) : 0.0f;
    }
};

namespace {

// One counter serves new fonts and fallback changes alike, so a serial is not handed out twice
// until 32 bits wrap.
std::uint32_t NextSerial() {
    static std::uint32_t serial = 0;
    return ++serial;
}

}  // namespace

Font::Font(std::string name, std::unique_ptr<Impl> impl)
    : Object(std::move(name)), impl(std::move(impl)), fallbackSerial(NextSerial()) {}

// Defined here because destroying the `unique_ptr` needs the complete `Impl`.
Font::~Font() = default;

std::shared_ptr<Font> Font::FromMemory(std::string name, std::string bytes, int faceIndex) {
    auto impl = std::make_unique<Impl>();
    if (FT_Init_FreeType(&impl->library) != 0) {
        Log::Error("Font::FromMemory: \"" + name + "\": FreeType does not start");
        return nullptr;
    }
    // The bytes must sit in their final place before the face opens, as FreeType keeps a pointer
    // to them. `Impl` lives on the heap, so handing its pointer to the font later does not move
    // them.
    impl->bytes = std::move(bytes);
    // FreeType takes a negative index as a query about the file, not as a face to open, so it is
    // refused first.
    const FT_Error error =
        faceIndex < 0 ? FT_Err_Invalid_Argument
                      : FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(impl->bytes.data()),
                                           static_cast<FT_Long>(impl->bytes.size()), faceIndex, &impl->face);
    if (error != 0 || impl->face == nullptr) {
        impl->face = nullptr;
        Log::Error("Font::FromMemory: \"" + name + "\" is not a font face FreeType reads (face " +
                   std::to_string(faceIndex) + ", error " + std::to_string(error) + ")");
        return nullptr;
    }
    // The metrics are all derived from units per em, so a face with only bitmaps or with no em
    // size cannot be used.
    if (!FT_IS_SCALABLE(impl->face) || impl->face->units_per_EM == 0) {
        Log::Error("Font::FromMemory: \"" + name + "\" has no scalable outlines");
        return nullptr;
    }
    // `GlyphIndex` passes Unicode code points straight on, which is only right with this map
    // selected.
    if (FT_Select_Charmap(impl->face, FT_ENCODING_UNICODE) != 0) {
        Log::Error("Font::FromMemory: \"" + name + "\" has no Unicode character map");
        return nullptr;
    }
    // A failure here does not refuse the font: the stroker stays null and `Rasterize` leaves out
    // the outline.
    FT_Stroker_New(impl->library, &impl->stroker);
    // `make_shared` cannot reach the private constructor.
    std::shared_ptr<Font> font(new Font(std::move(name), std::move(impl)));
    FT_Face face = font->impl->face;
    font->family = face->family_name != nullptr ? face->family_name : "";
    font->faces = static_cast<int>(face->num_faces);
    return font;
}

unsigned Font::GlyphIndex(char32_t codePoint) const {
    // Index 0 is FreeType's missing glyph, which callers take as the sign to ask the next
    // fallback.
    return FT_Get_Char_Index(impl->face, static_cast<FT_ULong>(codePoint));
}

float Font::Ascender(int pixelSize) const {
    return static_cast<float>(impl->face->ascender) * impl->Scale(pixelSize);
}

float Font::Descender(int pixelSize) const {
    return static_cast<float>(impl->face->descender) * impl->Scale(pixelSize);
}

float Font::Advance(unsigned index, int pixelSize) const {
    FT_Fixed advance = 0;
    if (FT_Get_Advance(impl->face, index, FT_LOAD_NO_SCALE, &advance) != 0) {
        return 0.0f;
    }
    // An advance of 1139 units in a 2048-unit face at 24 pixels is 13.35, rounded to 13.
    return std::round(static_cast<float>(advance) * impl->Scale(pixelSize));
}

float Font::Kerning(unsigned left, unsigned right, int pixelSize) const {
    if (!FT_HAS_KERNING(impl->face) || left == 0 || right == 0) {
        return 0.0f;
    }
    // Unscaled, so asking needs no size switch; whole pixels keep glyphs on the pixel grid.
    FT_Vector delta{};
    if (FT_Get_Kerning(impl->face, left, right, FT_KERNING_UNSCALED, &delta) != 0) {
        return 0.0f;
    }
    // Only the horizontal part is used: -76 units of 2048 at 24 pixels is -0.89, so the pair
    // closes up by 1 pixel.
    return std::round(static_cast<float>(delta.x) * impl->Scale(pixelSize));
}

bool Font::Rasterize(unsigned index, int pixelSize, int outline, GlyphBitmap& out, bool hinted) const {
    out = {};
    // The ranges are tested before `Activate`, so a size out of range never reaches the face.
    if (pixelSize < 1 || pixelSize > maxPixelSize || outline < 0 || outline > maxOutline || !impl->Activate(pixelSize)) {
        return false;
    }
    FT_Face face = impl->face;
    if (FT_Load_Glyph(face, index, hinted ? FT_LOAD_DEFAULT | FT_LOAD_TARGET_LIGHT : FT_LOAD_NO_HINTING) != 0) {
        return false;
    }
    // The linear advance is 16.16 fixed point and not changed by hinting: 884736 / 65536 is 13.5,
    // rounded to 14.
    out.advance = std::round(static_cast<float>(face->glyph->linearHoriAdvance) / 65536.0f);
    FT_Glyph glyph = nullptr;
    // This takes a copy out of the face's slot; it belongs to this method and must be released on
    // every path below.
    if (FT_Get_Glyph(face->glyph, &glyph) != 0) {
        return false;
    }
    if (outline > 0 && glyph->format == FT_GLYPH_FORMAT_OUTLINE && impl->stroker != nullptr) {
        // The stroker's radius is in 1/64 pixel, so an outline of 2 is passed as 128.
        FT_Stroker_Set(impl->stroker, static_cast<FT_Fixed>(outline) * 64, FT_STROKER_LINECAP_ROUND,
                       FT_STROKER_LINEJOIN_ROUND, 0);
        // Keeps the outer border only, giving the whole enlarged shape rather than a ring. The old
        // glyph is released and replaced on success; on failure it stays and is drawn unstroked.
        FT_Glyph_StrokeBorder(&glyph, impl->stroker, false, true);
    }
    // Success replaces the outline with a bitmap glyph and frees the outline. Failure leaves the
    // outline in `glyph`, hence the release inside.
    if (FT_Glyph_To_Bitmap(&glyph, FT_RENDER_MODE_LIGHT, nullptr, true) != 0) {
        FT_Done_Glyph(glyph);
        return false;
    }
    const auto* bitmapGlyph = reinterpret_cast<FT_BitmapGlyph>(glyph);
    const FT_Bitmap& bitmap = bitmapGlyph->bitmap;
    if (bitmap.pixel_mode == FT_PIXEL_MODE_GRAY) {
        out.width = static_cast<int>(bitmap.width);
        out.height = static_cast<int>(bitmap.rows);
        out.left = bitmapGlyph->left;
        out.top = bitmapGlyph->top;
        out.coverage.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
        for (int row = 0; row < out.height; ++row) {
            const int pitch = bitmap.pitch;
            // A row in FreeType's buffer may be longer than the picture, so rows are copied one by
            // one. A negative pitch stores the bottom row first: with 10 rows and pitch -16, the
            // top row starts at byte 144.
            const unsigned char* source = pitch >= 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(row) * pitch
                                                     : bitmap.buffer + static_cast<std::ptrdiff_t>(out.height - 1 - row) * -pitch;
            std::memcpy(out.coverage.data() + static_cast<std::size_t>(row) * static_cast<std::size_t>(out.width), source,
                        static_cast<std::size_t>(out.width));
        }
    }
    FT_Done_Glyph(glyph);
    return true;
}

bool Font::SetFallback(std::shared_ptr<Font> font) {
    // Walks the new chain before linking it. If A falls back to B, giving B the fallback A is
    // refused and B keeps what it had. Null passes and removes the fallback.
    for (const Font* link = font.get(); link != nullptr; link = link->fallbackFont.get()) {
        if (link == this) {
            Log::Error("Font::SetFallback: \"" + font->name + "\" would lead back to \"" + name + "\"");
            return false;
        }
    }
    fallbackFont = std::move(font);
    // Renewing this serial changes the key of each chain that reaches this font within the depth
    // limit, not just this font's own.
    fallbackSerial = NextSerial();
    return true;
}

std::uint32_t Font::chainKey() const {
    std::uint32_t key = 2166136261u;
    int depth = 0;
    // Stops at the same depth as the glyph lookup, so a font too deep to be asked does not affect
    // the key. The mixing depends on order, so swapped fonts are meant to give different keys.
    for (const Font* link = this; link != nullptr && depth < maxFallbackDepth; link = link->fallbackFont.get(), ++depth) {
        key = (key ^ link->fallbackSerial) * 16777619u;
    }
    return key;
}

}  // namespace Engine
