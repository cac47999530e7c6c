#pragma once

#include <string>
#include <vector>

#include "engine/base/Vector4.h"
#include "engine/widgets/UITable.h"

namespace Engine {
class UISprite;
class GameObject;
}  // namespace Engine

namespace GameCore {

// A number drawn one sprite per character from a digit atlas, in a row laid out by the table it
// is. New text reuses the sprites it has, makes more from the template when it grew and hides the
// surplus when it shrank. Commas draw narrower; "." draws the sprite named "dot".
class UINumSequence : public ::Engine::Cloneable<UINumSequence, ::Engine::UITable> {
public:
    UINumSequence() = default;
    // The copy makes its own sprites from its copied children.
    UINumSequence(const UINumSequence& other)
        : Cloneable(other),
          numberAtlas(other.numberAtlas),
          _depth(other._depth),
          textValue(other.textValue),
          separatorCornerOffsetValue(other.separatorCornerOffsetValue) {}

    // An object carrying one sprite whose atlas has the character sprites.
    ::Engine::Handle<::Engine::GameObject> numberAtlas;
    int _depth = 0;

    const std::string& text() const { return textValue; }
    void SetText(std::string value);
    ::Engine::Vector4 separatorCornerOffset() const { return separatorCornerOffsetValue; }
    void SetSeparatorCornerOffset(::Engine::Vector4 value);
    int depth() const { return _depth; }
    void SetDepth(int value);
    void Clear();

    const std::vector<::Engine::Handle<::Engine::UISprite>>& characterSprites() const { return sprites; }

private:
    void Show();

    std::string textValue;
    ::Engine::Vector4 separatorCornerOffsetValue{2.5f, 5, -2.5f, -5};
    std::vector<::Engine::Handle<::Engine::UISprite>> sprites;
};

}  // namespace GameCore
