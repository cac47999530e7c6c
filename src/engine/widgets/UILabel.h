#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/text/TextLayout.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {

class Font;

// Text as a widget: laid out from its font, size, spacing, alignment and effect into quads over
// the shared glyph atlas, so every label of the UI batches into the panel's one text draw call.
// Labels that size themselves (ResizeFreely, ResizeHeight) lay out as soon as a setting changes,
// so width() and height() read the new size at once. Colour and alpha are the widget's; the
// effect colour's alpha follows the widget's alpha. Owned by its scene object; main thread only.
class UILabel : public Cloneable<UILabel, UIWidget> {
public:
    UILabel() = default;
    UILabel(const UILabel& other) = default;

    const std::string& text() const { return textValue; }
    virtual void SetText(std::string value);
    const std::shared_ptr<Font>& font() const { return fontValue; }
    void SetFont(std::shared_ptr<Font> value);
    int fontSize() const { return fontSizeValue; }
    void SetFontSize(int value);
    TextOverflow overflowMethod() const { return overflowValue; }
    void SetOverflowMethod(TextOverflow value);
    TextAlignment alignment() const { return alignmentValue; }
    void SetAlignment(TextAlignment value);
    TextEffect effectStyle() const { return effectValue; }
    void SetEffectStyle(TextEffect value);
    Color effectColor() const { return effectColorValue; }
    void SetEffectColor(Color value);
    Vector2 effectDistance() const { return effectDistanceValue; }
    void SetEffectDistance(Vector2 value);
    int spacingX() const { return spacingXValue; }
    int spacingY() const { return spacingYValue; }
    void SetSpacingX(int value);
    void SetSpacingY(int value);
    // 0: any number of lines.
    int maxLineCount() const { return maxLineCountValue; }
    void SetMaxLineCount(int value);
    // Changes the case of what is printed; text() stays as set.
    TextModifier modifier() const { return modifierValue; }
    void SetModifier(TextModifier value);

    // The printed text's size and the line height after shrinking, laid out now if needed.
    Vector2 printedSize();
    int finalFontSize();
    // Lays the text out now and takes the size its overflow asks for.
    void ProcessText();
    // Sizes the widget to its text.
    void MakePixelPerfect() override;

    std::shared_ptr<Texture> mainTexture() const override;
    void OnFill(UIGeometry& geometry) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // Filled again each frame while glyphs wait for the atlas's frame budget.
    bool alwaysChanged() const override { return mesh.pendingGlyphs > 0; }
    // A new width re-wraps a label that takes its height from its text, so height reads true at once.
    void OnResize() override;

private:
    void Changed();
    // After the atlas grew or started over, every other enabled label fills again.
    static void AtlasMoved(const UILabel* except);
    TextStyle Style() const;
    bool Stale() const;

    std::string textValue;
    std::shared_ptr<Font> fontValue;
    int fontSizeValue = 16;
    TextOverflow overflowValue = TextOverflow::ShrinkContent;
    TextAlignment alignmentValue = TextAlignment::Automatic;
    TextEffect effectValue = TextEffect::None;
    Color effectColorValue = Color::black();
    Vector2 effectDistanceValue{1, 1};
    int spacingXValue = 0;
    int spacingYValue = 0;
    int maxLineCountValue = 0;
    TextModifier modifierValue = TextModifier::None;

    TextMesh mesh;
    bool dirty = true;
    bool processing = false;  // ProcessText resizes, which must not lay out again
    // What the mesh was laid out against: the widget's size and the atlas's state.
    int laidWidth = -1, laidHeight = -1;
    std::uint64_t laidGrows = 0, laidResets = 0;
    UIPivot laidPivot = UIPivot::Center;
};

}  // namespace Engine
