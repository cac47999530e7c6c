/*
 * Keeps a laid-out mesh of the label's text and copies it into the widget's geometry when the
 * widget is filled. Setters mark the mesh dirty through Changed, while readers such as printedSize
 * and OnFill ask Stale first and lay out again if the mesh no longer fits. ProcessText does the
 * layout, may resize the widget, and records the size, pivot and atlas counters the mesh depends
 * on. If the shared atlas changed, it also has the other enabled labels fill again.
 */
#include "engine/widgets/UILabel.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/render/Texture2D.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"

namespace Engine {

namespace {

// Enabled labels; each leaves on disable and destroy.
std::vector<UILabel*>& Enabled() {
    static std::vector<UILabel*> labels;
    return labels;
}

// The atlas state the enabled labels were last told about.
struct AtlasSeen {
    std::uint64_t grows = 0, resets = 0;
};
AtlasSeen& Seen() {
    static AtlasSeen seen;
    return seen;
}

// Returns whether the value differed, so setting a label to what it already shows costs no layout
// and no refill.
template <class T>
bool Assign(T& field, T value) {
    if (field == value) {
        return false;
    }
    field = std::move(value);
    return true;
}

}  // namespace

void UILabel::OnEnable() {
    UIWidget::OnEnable();
    if (std::find(Enabled().begin(), Enabled().end(), this) == Enabled().end()) {
        Enabled().push_back(this);
    }
}

void UILabel::OnDisable() {
    std::erase(Enabled(), this);
    UIWidget::OnDisable();
}

void UILabel::OnDestroy() {
    std::erase(Enabled(), this);
    UIWidget::OnDestroy();
}

// Marking is enough: the other labels' recorded atlas counters no longer match, so Stale makes
// them lay out again in their next OnFill.
void UILabel::AtlasMoved(const UILabel* except) {
    for (UILabel* label : Enabled()) {
        if (label != except) {
            label->MarkAsChanged();
        }
    }
}

void UILabel::Changed() {
    dirty = true;
    // A label that sizes itself must know its size now: scripts read width right after text.
    if (overflowValue == TextOverflow::ResizeFreely || overflowValue == TextOverflow::ResizeHeight) {
        ProcessText();
    }
    MarkAsChanged();
}

void UILabel::SetText(std::string value) {
    if (Assign(textValue, std::move(value))) {
        Changed();
    }
}

void UILabel::SetFont(std::shared_ptr<Font> value) {
    if (Assign(fontValue, std::move(value))) {
        Changed();
    }
}

void UILabel::SetFontSize(int value) {
    if (Assign(fontSizeValue, value)) {
        Changed();
    }
}

void UILabel::SetOverflowMethod(TextOverflow value) {
    if (Assign(overflowValue, value)) {
        Changed();
    }
}

void UILabel::SetAlignment(TextAlignment value) {
    if (Assign(alignmentValue, value)) {
        Changed();
    }
}

void UILabel::SetEffectStyle(TextEffect value) {
    if (Assign(effectValue, value)) {
        Changed();
    }
}

void UILabel::SetEffectColor(Color value) {
    if (Assign(effectColorValue, value)) {
        Changed();
    }
}

void UILabel::SetEffectDistance(Vector2 value) {
    if (!(effectDistanceValue == value)) {
        effectDistanceValue = value;
        Changed();
    }
}

void UILabel::SetSpacingX(int value) {
    if (Assign(spacingXValue, value)) {
        Changed();
    }
}

void UILabel::SetSpacingY(int value) {
    if (Assign(spacingYValue, value)) {
        Changed();
    }
}

void UILabel::SetMaxLineCount(int value) {
    if (Assign(maxLineCountValue, value)) {
        Changed();
    }
}

void UILabel::SetModifier(TextModifier value) {
    if (Assign(modifierValue, value)) {
        Changed();
    }
}

TextStyle UILabel::Style() const {
    TextStyle style;
    style.font = fontValue;
    style.fontSize = fontSizeValue;
    style.effect = effectValue;
    style.effectColor = effectColorValue;
    style.effectDistance = effectDistanceValue;
    style.spacingX = spacingXValue;
    style.spacingY = spacingYValue;
    style.maxLineCount = maxLineCountValue;
    style.alignment = alignmentValue;
    // The pivot's x feeds the layout, which is why Stale compares the pivot as well as the size.
    style.pivotX = pivotOffset().x;
    style.modifier = modifierValue;
    return style;
}

bool UILabel::Stale() const {
    const GlyphAtlas& atlas = GlyphAtlas::Shared();
    // Waiting glyphs keep the mesh stale even when no setting changed, so each fill tries the
    // layout again until they are all in the atlas.
    return dirty || mesh.pendingGlyphs > 0 || laidWidth != width() || laidHeight != height() || laidGrows != atlas.growCount() ||
           laidResets != atlas.resetCount() || laidPivot != pivot();
}

void UILabel::OnResize() {
    // The processing flag stops the SetHeight call inside ProcessText from starting a second
    // layout. A change of height alone is ignored, since here the height follows from the text.
    if (!processing && overflowValue == TextOverflow::ResizeHeight && laidWidth != width()) {
        ProcessText();
    }
}

void UILabel::ProcessText() {
    processing = true;
    GlyphAtlas& atlas = GlyphAtlas::Shared();
    const Vector2 region = localSize();
    mesh = TextLayout::Layout(textValue, Style(), region, overflowValue, atlas);
    if (overflowValue == TextOverflow::ResizeFreely) {
        // Rounded up so the text still fits: a printed width of 40.2 gives a widget 41 wide.
        SetDimensions(static_cast<int>(std::ceil(mesh.printedSize.x)), static_cast<int>(std::ceil(mesh.printedSize.y)));
    } else if (overflowValue == TextOverflow::ResizeHeight) {
        SetHeight(static_cast<int>(std::ceil(mesh.printedSize.y)));
    }
    processing = false;
    dirty = false;
    // Read after the resize and the layout, both of which can change these values; recording them
    // earlier would leave the fresh mesh stale at once.
    laidWidth = width();
    laidHeight = height();
    laidGrows = atlas.growCount();
    laidResets = atlas.resetCount();
    laidPivot = pivot();
    AtlasSeen& seen = Seen();
    if (seen.grows != laidGrows || seen.resets != laidResets) {
        // Stored before the others are told, so their own layouts do not announce the same atlas
        // change again.
        seen = {laidGrows, laidResets};
        AtlasMoved(this);
    }
}

Vector2 UILabel::printedSize() {
    if (Stale()) {
        ProcessText();
    }
    return mesh.printedSize;
}

int UILabel::finalFontSize() {
    if (Stale()) {
        ProcessText();
    }
    return mesh.finalFontSize;
}

void UILabel::MakePixelPerfect() {
    // Measured into a separate mesh with no region, so the natural size comes out whatever the
    // label's overflow setting. The kept mesh still belongs to the old size, hence dirty below.
    const TextMesh measured = TextLayout::Layout(textValue, Style(), {}, TextOverflow::ResizeFreely, GlyphAtlas::Shared());
    SetDimensions(static_cast<int>(std::ceil(measured.printedSize.x)), static_cast<int>(std::ceil(measured.printedSize.y)));
    dirty = true;
}

std::shared_ptr<Texture> UILabel::mainTexture() const {
    return GlyphAtlas::Shared().texture();
}

void UILabel::OnFill(UIGeometry& geometry) {
    if (Stale()) {
        ProcessText();
    }
    const Vector4 dims = drawingDimensions();
    const Vector2 pivotAt = pivotOffset();
    // Text stands at the rectangle's top, middle or bottom by the pivot's row, on whole pixels.
    const float x = std::round(dims.x);
    // With height 40 and printed height 20, the text starts at the top edge for pivot y 1, 10
    // below it for 0.5 and 20 below it for 0.
    const float y = std::round(dims.w - (static_cast<float>(height()) - mesh.printedSize.y) * (1.0f - pivotAt.y));
    const Color tint = drawingColor();
    const Color effectTint(1, 1, 1, tint.a);
    geometry.verts.reserve(geometry.verts.size() + mesh.verts.size());
    for (std::size_t i = 0; i < mesh.verts.size(); ++i) {
        geometry.verts.push_back({mesh.verts[i].x + x, mesh.verts[i].y + y, 0});
        geometry.uvs.push_back(mesh.uvs[i]);
        // The mesh lists the effect's vertices first. They keep their own colour and take just the
        // widget's alpha, while the text itself is multiplied by the full tint.
        const Color c = mesh.cols[i] * (i < mesh.effectVertices ? effectTint : tint);
        geometry.cols.push_back(c);
    }
}

}  // namespace Engine
