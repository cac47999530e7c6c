/*
 * Captures the look of UI objects into entries and writes it back when a state is picked. A switch
 * resolves the name to an index, hides the objects of the entries in defaults, then lets the
 * chosen state's entries write their recording set to the components. Authoring runs the other
 * way: CopyComToData pulls live values into data, and ApplyCurrentState pushes data out and stores
 * the result as the new recording. Since switching hides only what defaults holds,
 * ResetDefaultValue has to run again after entries are added to a state.
 */
#include "host/ui/UIState.h"

#include <algorithm>

#include "engine/base/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UIWidget.h"
#include "host/ui/UIPlomButton.h"

namespace GameCore {

using namespace ::Engine;

template <class T, class V>
void UIState::Entry<T, V>::set(T* value) {
    if (value == target.Get()) {
        return;
    }
    // Stored before the two captures because both read through target. With a null value they
    // skip, and the old recorded values stay.
    target = Handle<T>(value);
    CopyComToData();
    RecordingData();
}

template <class T, class V>
Component* UIState::Entry<T, V>::component() const {
    return target.Get();
}

template <class T, class V>
void UIState::Entry<T, V>::CopyComToData() {
    if (T* c = target.Get()) {
        // Capturing also applies enable to the object, except for transforms, which opt out so
        // that reading a position never changes visibility.
        if (ShowsOnCapture()) {
            c->gameObject()->SetActive(enable);
        }
        Read(*c, data);
    }
}

template <class T, class V>
void UIState::Entry<T, V>::CopyDataToCom() {
    if (T* c = target.Get()) {
        c->gameObject()->SetActive(enable);
        Write(*c, data);
    }
}

// Leaves enable untouched, so a later write from the chosen state can show the object again.
template <class T, class V>
void UIState::Entry<T, V>::DefauleHide() {
    if (T* c = target.Get()) {
        c->gameObject()->SetActive(false);
    }
}

template <class T, class V>
void UIState::Entry<T, V>::ApplyData() {
    if (T* c = target.Get()) {
        c->gameObject()->SetActive(enable);
        CopyDataToCom();
        // Reads back from the component instead of copying data, so recording holds the values the
        // component reports after its setters ran.
        RecordingData();
    }
}

template <class T, class V>
void UIState::Entry<T, V>::CopyRecordingDataToCom() {
    if (T* c = target.Get()) {
        c->gameObject()->SetActive(enable);
        Write(*c, recording);
        // Must follow Write: the transform hook reads the new scale from the component.
        AfterRecordingWrite(*c);
    }
}

template <class T, class V>
void UIState::Entry<T, V>::RecordingData() {
    if (T* c = target.Get()) {
        Read(*c, recording);
    }
}

// Writes recording first and then reads it back into data, discarding unsaved edits. In the
// opposite order data would keep the values being reset.
template <class T, class V>
void UIState::Entry<T, V>::ResetData() {
    CopyRecordingDataToCom();
    CopyComToData();
}

template <class T, class V>
void UIState::Entry<T, V>::Remap(const InstantiateMap& map) {
    map.Remap(target);
}

// The template bodies live in this source file, so each kind is instantiated here. A new kind
// needs its own line, or other files calling its set() find no definition to link.
template class UIState::Entry<Transform, UIState::TransformValues>;
template class UIState::Entry<UISprite, UIState::SpriteValues>;
template class UIState::Entry<UITexture, UIState::TextureValues>;
template class UIState::Entry<UILabel, UIState::LabelValues>;
template class UIState::Entry<UIWidget, UIState::WidgetValues>;

// Applies visibility alone; ResetCurrentState uses it when objects must stay where they are.
void UIState::StateTransform::CopyEnableToCom() {
    if (Transform* c = target.Get()) {
        c->gameObject()->SetActive(enable);
    }
}

void UIState::StateTransform::Read(const Transform& c, TransformValues& v) const {
    v.localPosition = c.localPosition();
    v.localRotation = c.localEulerAngles();
    v.localScale = c.localScale();
}

void UIState::StateTransform::Write(Transform& c, const TransformValues& v) const {
    c.SetLocalPosition(v.localPosition);
    c.SetLocalScale(v.localScale);
    c.SetLocalEulerAngles(v.localRotation);
}

// A button's press animations return to the state's size.
void UIState::StateTransform::AfterRecordingWrite(Transform& c) const {
    if (auto* button = c.gameObject()->GetComponent<UIPlomButton>()) {
        button->SetBaseScale(c.localScale());
    }
}

void UIState::StateSprite::Read(const UISprite& c, SpriteValues& v) const {
    v.spriteName = c.spriteName();
    v.atlas = c.atlas();
}

void UIState::StateSprite::Write(UISprite& c, const SpriteValues& v) const {
    c.SetSpriteName(v.spriteName);
    c.SetAtlas(v.atlas);
    // Comes last so that it works with the new name and atlas, not the previous ones.
    if (makePerfect) {
        c.MakePixelPerfect();
    }
}

void UIState::StateTexture::Read(const UITexture& c, TextureValues& v) const {
    v.mainTexture = c.mainTexture();
}

void UIState::StateTexture::Write(UITexture& c, const TextureValues& v) const {
    c.SetMainTexture(v.mainTexture);
}

void UIState::StateLabel::Read(const UILabel& c, LabelValues& v) const {
    v.font = c.font();
    v.text = c.text();
    v.fontSize = c.fontSize();
    v.color = c.color();
    v.effectColor = c.effectColor();
}

void UIState::StateLabel::Write(UILabel& c, const LabelValues& v) const {
    c.SetFont(v.font);
    c.SetText(v.text);
    c.SetFontSize(v.fontSize);
    c.SetColor(v.color);
    c.SetEffectColor(v.effectColor);
}

void UIState::StateWidget::Read(const UIWidget& c, WidgetValues& v) const {
    v.width = c.width();
    v.height = c.height();
    v.alpha = c.alpha();
}

void UIState::StateWidget::Write(UIWidget& c, const WidgetValues& v) const {
    c.SetWidth(v.width);
    c.SetHeight(v.height);
    c.SetAlpha(v.alpha);
}

// Null entries are dropped, so loops over the result need no check. The returned pointers share
// ownership and keep the entries alive while a caller iterates.
std::vector<std::shared_ptr<UIState::IState>> UIState::State::Entries() const {
    std::vector<std::shared_ptr<IState>> out;
    auto add = [&out](const auto& list) {
        for (const auto& entry : list) {
            if (entry != nullptr) {
                out.push_back(entry);
            }
        }
    };
    add(transforms);
    add(uiSprites);
    add(uiTextures);
    add(uiLabels);
    add(uiWidgets);
    return out;
}

namespace {

// Deep copy, so editing a clone's entry leaves the original's alone. CloneEntry returns the base
// type; the static cast is valid because each kind clones to itself.
template <class List>
List CloneList(const List& list) {
    List out;
    for (const auto& entry : list) {
        out.push_back(std::static_pointer_cast<typename List::value_type::element_type>(entry->CloneEntry()));
    }
    return out;
}

}  // namespace

// defaults is not copied, since its pointers would lead to the original's entries. Awake rebuilds
// it from the clones.
UIState::UIState(const UIState& other) : Cloneable(other), index(other.index) {
    for (const State& s : other.states) {
        states.push_back({s.name, CloneList(s.transforms), CloneList(s.uiSprites), CloneList(s.uiTextures),
                          CloneList(s.uiLabels), CloneList(s.uiWidgets)});
    }
}

// Until this runs, the cloned entries still hold the original's targets.
void UIState::RemapReferences(const InstantiateMap& map) {
    for (State& s : states) {
        for (const auto& entry : s.Entries()) {
            entry->Remap(map);
        }
    }
}

UIState::State* UIState::state() {
    return index >= 0 && static_cast<std::size_t>(index) < states.size()
               ? &states[static_cast<std::size_t>(index)]
               : nullptr;
}

std::string UIState::currentStateName() {
    State* current = state();
    return current != nullptr ? current->name : std::string();
}

// Not a pure lookup: a match also moves index, making that state current. A failed search leaves
// index as it was, and among duplicate names the first wins. HasState tests a name without this
// side effect.
UIState::State* UIState::GetState(const std::string& name) {
    for (std::size_t i = 0; i < states.size(); ++i) {
        if (states[i].name == name) {
            index = static_cast<int>(i);
            return &states[i];
        }
    }
    return nullptr;
}

bool UIState::HasState(const std::string& name) const {
    return std::any_of(states.begin(), states.end(), [&name](const State& s) { return s.name == name; });
}

void UIState::SetState(const std::string& name) {
    State* found = GetState(name);
    // An unknown name returns before anything is hidden, so the screen keeps its present look.
    if (found == nullptr) {
        Log::Error("不存在的状态");
        return;
    }
    // Hiding has to come first, because the chosen state's objects are normally in defaults too
    // and would otherwise end up hidden.
    for (const auto& entry : defaults) {
        entry->DefauleHide();
    }
    // When several entries share one object, the last one decides visibility. A transform entry
    // with enable true followed by a label entry with enable false leaves the object hidden.
    for (const auto& entry : found->Entries()) {
        entry->CopyRecordingDataToCom();
    }
}

void UIState::SetStateAtIndex(int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= states.size()) {
        Log::Error("UIState : 当前没有第 " + std::to_string(i) + " 个状态");
        return;
    }
    // Goes through the name, so state names need to be unique: with two states both called "a",
    // index 1 would select index 0.
    SetState(states[static_cast<std::size_t>(i)].name);
}

namespace {

// Matches on the game object's name, not on anything stored in the entry; the first match in list
// order is returned.
template <class C, class List>
C* FindIn(const List& list, const std::string& name) {
    for (const auto& entry : list) {
        // Entries whose object is gone are skipped.
        if (C* c = entry->get(); c != nullptr && c->gameObject()->name == name) {
            return c;
        }
    }
    return nullptr;
}

}  // namespace

// This and the four getters below search only the current state, and return nullptr both when
// there is no such state and when no entry matches.
Transform* UIState::GetTransform(const std::string& name) {
    State* s = state();
    return s != nullptr ? FindIn<Transform>(s->transforms, name) : nullptr;
}
UISprite* UIState::GetUISprite(const std::string& name) {
    State* s = state();
    return s != nullptr ? FindIn<UISprite>(s->uiSprites, name) : nullptr;
}
UITexture* UIState::GetUITexture(const std::string& name) {
    State* s = state();
    return s != nullptr ? FindIn<UITexture>(s->uiTextures, name) : nullptr;
}
UILabel* UIState::GetUILabel(const std::string& name) {
    State* s = state();
    return s != nullptr ? FindIn<UILabel>(s->uiLabels, name) : nullptr;
}
UIWidget* UIState::GetUIWidget(const std::string& name) {
    State* s = state();
    return s != nullptr ? FindIn<UIWidget>(s->uiWidgets, name) : nullptr;
}

// Refreshes only the working copies. A later SetState still applies the old recording until
// ApplyCurrentState commits the data.
void UIState::CopyComToData() {
    State* current = GetState();
    if (current == nullptr) {
        Log::Error("CopyComToData 不存在的状态");
        return;
    }
    for (const auto& entry : current->Entries()) {
        entry->CopyComToData();
    }
}

void UIState::ApplyCurrentState() {
    State* current = GetState();
    if (current == nullptr) {
        Log::Error("ApplyCurrentState 不存在的状态");
        return;
    }
    for (const auto& entry : current->Entries()) {
        entry->ApplyData();
    }
}

void UIState::ResetCurrentState(bool noMove) {
    State* current = GetState();
    for (const auto& entry : defaults) {
        entry->DefauleHide();
    }
    if (current == nullptr) {
        Log::Error("ResetCurrentState 不存在的状态");
        return;
    }
    for (const auto& t : current->transforms) {
        // With noMove the transform keeps its live position, rotation and scale, which are read
        // into data; recording is not changed.
        if (noMove) {
            t->CopyEnableToCom();
            t->CopyComToData();
        } else {
            t->ResetData();
        }
    }
    for (const auto& entry : current->Entries()) {
        // Entries() includes the transforms handled above. Resetting them again here would move
        // them despite noMove.
        if (dynamic_cast<StateTransform*>(entry.get()) == nullptr) {
            entry->ResetData();
        }
    }
}

// Compares pointers, not targets: two entries for the same object are both kept, which merely
// hides it twice.
void UIState::AddDefaultValue(std::vector<std::shared_ptr<IState>>& list,
                              const std::shared_ptr<IState>& entry) {
    if (std::find(list.begin(), list.end(), entry) == list.end()) {
        list.push_back(entry);
    }
}

void UIState::ResetDefaultValue() {
    // Starting empty also forgets entries that no state lists any more, so switches stop hiding
    // their objects.
    defaults.clear();
    for (const State& s : states) {
        for (const auto& entry : s.Entries()) {
            AddDefaultValue(defaults, entry);
        }
    }
}

}  // namespace GameCore
