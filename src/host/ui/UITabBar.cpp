/*
 * Keeps one tab of a row selected and shortens labels that grow too wide. Start routes each
 * button's click to SetSelectIndex, which moves the selection through SetDefaultSelectIndex and
 * then reports it. The name label works apart from the bar, setting a text, measuring the
 * resulting width and trimming until it fits.
 */
#include "host/ui/UITabBar.h"

#include "engine/base/Log.h"
#include "engine/scene/Component.h"
#include "engine/text/TextLayout.h"
#include "host/ui/UIPlomButton.h"

namespace GameCore {

using namespace ::Engine;

void UITabBar::Start() {
    for (int i = 0; i < GetCount(); ++i) {
        UIPlomButton* button = btnList[i].Get();
        // Empty slots keep their index: with a button, a gap and a button, clicking the last
        // selects 2.
        if (button == nullptr) {
            continue;
        }
        button->SetIsEnabled(i != seleteIndex);
        // Weak: a button may outlive its bar.
        button->Init([bar = Handle<UITabBar>(this), i] {
            if (UITabBar* live = bar.Get()) {
                live->SetSelectIndex(i, false);
            }
        });
    }
}

void UITabBar::SetSelectIndex(int index, bool forceUpdate) {
    if (index == seleteIndex && !forceUpdate) {
        return;
    }
    if (index < 0 || index >= GetCount()) {
        Log::Error("UITabBar: no tab at index " + std::to_string(index));
        return;
    }
    SetDefaultSelectIndex(index);
    if (selectCallBack) {
        // Runs a local copy, so the callback may replace or clear selectCallBack while it
        // executes.
        UITabBarSelectDelegate callback = selectCallBack;
        callback(seleteIndex);
    }
}

void UITabBar::SetDefaultSelectIndex(int index) {
    if (index < 0 || index >= GetCount()) {
        Log::Error("UITabBar: no tab at index " + std::to_string(index));
        return;
    }
    // The old tab first, so selecting the selected tab again leaves it disabled.
    if (index != seleteIndex && seleteIndex >= 0 && seleteIndex < GetCount()) {
        if (UIPlomButton* old = btnList[seleteIndex].Get()) {
            old->SetIsEnabled(true);
        }
    }
    if (UIPlomButton* selected = btnList[index].Get()) {
        selected->SetIsEnabled(false);
    }
    seleteIndex = index;
}

void UITabBar::RemapReferences(const InstantiateMap& map) {
    for (Handle<UIPlomButton>& button : btnList) {
        map.Remap(button);
    }
}

UIPlomButton* UITabBar::GetButtonByIndex(int index) const {
    return index >= 0 && index < GetCount() ? btnList[index].Get() : nullptr;
}

namespace {

// The text without its last code point (a trailing broken sequence goes as one).
void DropLastCodePoint(std::string& text) {
    if (text.empty()) {
        return;
    }
    std::size_t end = text.size() - 1;
    // UTF-8 continuation bytes have the form 10xxxxxx. For "é" (C3 A9), A9 is stepped over and the
    // cut lands on C3, removing both bytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) {
        --end;
    }
    text.resize(end);
}

}  // namespace

void UIPlomNameLabel::Awake() {
    UILabel::Awake();
    // Taken before free resizing starts, because afterwards the width follows the text.
    maxSizeX = width();
    SetOverflowMethod(TextOverflow::ResizeFreely);
}

void UIPlomNameLabel::SetText(std::string value) {
    if (value == text()) {
        return;
    }
    UILabel::SetText(value);
    if (maxSizeX < 1 || width() <= maxSizeX) {
        return;
    }
    std::string shortened = std::move(value);
    // Each pass measures the text just set. With a limit of 100, a width of 100 is kept whole,
    // while 104 is trimmed until below 100; the dots are added after measuring.
    while (!shortened.empty() && width() >= maxSizeX) {
        DropLastCodePoint(shortened);
        UILabel::SetText(shortened);
    }
    mNameText = shortened + "...";
    UILabel::SetText(mNameText);
}

}  // namespace GameCore
