/*
 * Turns a text into a row of sprites, one per character, cloned from a template object. Changing
 * the text or the separator offset runs the same rebuild, which reuses sprites by position, clones
 * what is lacking, hides what is left over and then lets the table lay out the row. The sprite
 * list never shrinks in a rebuild; only Clear empties it.
 */
#include "host/ui/UINumSequence.h"

#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UISprite.h"

namespace GameCore {

using namespace ::Engine;

namespace {

// The characters of a UTF-8 text, each as its bytes; a broken sequence goes byte by byte.
std::vector<std::string> CodePoints(const std::string& text) {
    std::vector<std::string> out;
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        // The lead byte gives the length: 0xC3 means two bytes, 0xE2 three. A stray continuation
        // byte, 0x80 to 0xBF, falls to the last case and counts as one.
        std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
        // A character cut off by the end of the text is taken as a single byte, so the loop below
        // never reads past the end.
        if (i + length > text.size()) {
            length = 1;
        }
        for (std::size_t k = 1; k < length; ++k) {
            if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80) {
                length = 1;
                break;
            }
        }
        out.push_back(text.substr(i, length));
        i += length;
    }
    return out;
}

}  // namespace

void UINumSequence::SetText(std::string value) {
    textValue = std::move(value);
    Show();
}

void UINumSequence::SetSeparatorCornerOffset(Vector4 value) {
    separatorCornerOffsetValue = value;
    Show();
}

// Goes over the children rather than the sprite list, so hidden sprites and any other child with a
// sprite get the depth too.
void UINumSequence::SetDepth(int value) {
    _depth = value;
    Transform* self = transform();
    for (std::size_t i = 0; i < self->childCount(); ++i) {
        if (auto* sprite = self->GetChild(i)->gameObject()->GetComponent<UISprite>()) {
            sprite->SetDepth(value);
        }
    }
}

void UINumSequence::Clear() {
    Transform* self = transform();
    // Counts down so that indexes still to come stay valid if a child leaves the list on being
    // destroyed. The text is kept, so the next rebuild makes the row anew.
    for (std::size_t i = self->childCount(); i-- > 0;) {
        Object::Destroy(self->GetChild(i)->gameObject());
    }
    sprites.clear();
}

void UINumSequence::Show() {
    GameObject* templateObject = numberAtlas.Get();
    // Without a template nothing is drawn, but the text is already stored and appears at the next
    // rebuild after one is set.
    if (templateObject == nullptr) {
        return;
    }
    const std::vector<std::string> characters = CodePoints(textValue);
    const std::size_t reused = sprites.size();
    for (std::size_t i = 0; i < characters.size(); ++i) {
        UISprite* sprite = nullptr;
        if (i < reused) {
            sprite = sprites[i].Get();
            if (sprite != nullptr) {
                sprite->gameObject()->SetActive(true);
            }
        }
        // Reached for a new position, or for an old one whose sprite has since been destroyed.
        if (sprite == nullptr) {
            GameObject* copy = GameObject::Instantiate(*templateObject, transform(), false);
            copy->SetActive(true);
            copy->transform()->SetLocalScale(Vector3{1, 1, 1});
            sprite = copy->GetComponent<UISprite>();
            // The slot is filled even if the copy carries no sprite, so that list positions keep
            // matching character positions.
            if (i < reused) {
                sprites[i] = sprite;
            } else {
                sprites.emplace_back(sprite);
            }
            if (sprite == nullptr) {
                continue;
            }
        }
        const std::string& c = characters[i];
        if (c == ",") {
            const float w = static_cast<float>(sprite->width());
            const float h = static_cast<float>(sprite->height());
            const Vector4 o = separatorCornerOffsetValue;
            sprite->SetUseCustomCorner(true);
            // The offsets pull the corners in from a centred box: a 20 by 30 sprite with the
            // default offsets spans -7.5 to 7.5 and -10 to 10.
            sprite->SetCustomCorner(Vector4{-w / 2 + o.x, -h / 2 + o.y, w / 2 + o.z, h / 2 + o.w});
        } else {
            // A reused sprite may have been a comma before, so the flag has to be reset.
            sprite->SetUseCustomCorner(false);
        }
        sprite->SetSpriteName(c == "." ? std::string("dot") : c);
        sprite->MakePixelPerfect();
        sprite->SetDepth(_depth);
    }
    for (std::size_t i = characters.size(); i < reused; ++i) {
        if (UISprite* sprite = sprites[i].Get()) {
            sprite->gameObject()->SetActive(false);
        }
    }
    // Comes last, once sizes and active states are final.
    Reposition();
}

}  // namespace GameCore
