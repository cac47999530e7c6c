#pragma once

#include <functional>
#include <vector>

#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"
#include "engine/widgets/UILabel.h"

namespace GameCore {

class UIPlomButton;

using UITabBarSelectDelegate = std::function<void(int)>;

// Buttons as tabs: the selected tab's button is disabled (not clickable, disabled look), a click
// on another selects it and reports the new index.
class UITabBar : public ::Engine::Cloneable<UITabBar, ::Engine::Behaviour> {
public:
    UITabBar() = default;
    // The copy keeps the index and buttons (those in the copied tree become the copy's); the
    // callback is the copy's own to set.
    UITabBar(const UITabBar& other)
        : Cloneable(other), seleteIndex(other.seleteIndex), btnList(other.btnList) {}

    int seleteIndex = 0;
    std::vector<::Engine::Handle<UIPlomButton>> btnList;
    UITabBarSelectDelegate selectCallBack;

    void Init(UITabBarSelectDelegate callback = nullptr) { selectCallBack = std::move(callback); }
    void SetSelectIndex(int index, bool forceUpdate = false);
    // Selects without reporting; an index that names no button is refused with an error line.
    void SetDefaultSelectIndex(int index);
    int GetSelectIndex() const { return seleteIndex; }
    int GetCount() const { return static_cast<int>(btnList.size()); }
    UIPlomButton* GetButtonByIndex(int index) const;
    void RemapReferences(const ::Engine::InstantiateMap& map) override;

protected:
    void Start() override;
    void OnDestroy() override { selectCallBack = nullptr; }
};

// Two positions scripts keep on a piece of UI; no behaviour of its own.
class UIPlomAnchor : public ::Engine::Cloneable<UIPlomAnchor, ::Engine::Behaviour> {
public:
    ::Engine::Vector3 minPos;
    ::Engine::Vector3 maxPos;
};

// A label for player names: a name wider than maxSizeX loses characters from its end and gains
// "...". The label must size itself to its text (it switches to free resizing at creation).
class UIPlomNameLabel : public ::Engine::Cloneable<UIPlomNameLabel, ::Engine::UILabel> {
public:
    UIPlomNameLabel() = default;
    UIPlomNameLabel(const UIPlomNameLabel& other) = default;

    // The width limit in UI units; below 1, names are never shortened.
    int maxSizeX = 0;
    // The last shortened text produced.
    std::string mNameText;

    void SetText(std::string value) override;

protected:
    void Awake() override;
};

}  // namespace GameCore
