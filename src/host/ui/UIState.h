#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector3.h"
#include "engine/scene/Behaviour.h"

namespace Engine {
class Font;
class Texture;
class Transform;
class UIAtlas;
class UILabel;
class UISprite;
class UITexture;
class UIWidget;
class InstantiateMap;
}  // namespace Engine

namespace GameCore {

// Named looks of a piece of UI. Each state lists entries, each pointing at one transform, sprite,
// texture, label or widget with the values it takes in that state and whether it is shown;
// switching hides every object any state mentions, then shows and restyles the chosen state's.
class UIState : public ::Engine::Cloneable<UIState, ::Engine::Behaviour> {
public:
    // One recorded object: `recording...` values are what a switch applies; the plain ones are
    // a working copy for authoring. Every operation skips an entry whose object is gone.
    class IState {
    public:
        virtual ~IState() = default;
        bool enable = true;

        virtual void CopyDataToCom() = 0;
        virtual void CopyComToData() = 0;
        virtual void DefauleHide() = 0;
        virtual void ApplyData() = 0;
        virtual void CopyRecordingDataToCom() = 0;
        virtual void RecordingData() = 0;
        virtual void ResetData() = 0;
        virtual std::shared_ptr<IState> CloneEntry() const = 0;
        virtual void Remap(const ::Engine::InstantiateMap& map) = 0;
        // The entry's component, nullptr when missing or destroyed.
        virtual ::Engine::Component* component() const = 0;
    };

    // The shared shape of the five kinds: T is the component, Values the recorded set.
    template <class T, class Values>
    class Entry : public IState {
    public:
        Values recording;
        Values data;

        T* get() const { return target.Get(); }
        // A different object is captured into both sets; the same one again changes nothing.
        void set(T* value);
        // Loading: the reference only, keeping the recorded values.
        void SetBacking(T* value) { target = ::Engine::Handle<T>(value); }

        void CopyDataToCom() override;
        void CopyComToData() override;
        void DefauleHide() override;
        void ApplyData() override;
        void CopyRecordingDataToCom() override;
        void RecordingData() override;
        void ResetData() override;
        void Remap(const ::Engine::InstantiateMap& map) override;
        ::Engine::Component* component() const override;

    protected:
        virtual void Read(const T& c, Values& v) const = 0;
        virtual void Write(T& c, const Values& v) const = 0;
        virtual bool ShowsOnCapture() const { return true; }
        virtual void AfterRecordingWrite(T&) const {}

        ::Engine::Handle<T> target;
    };

    struct TransformValues {
        ::Engine::Vector3 localPosition;
        ::Engine::Vector3 localRotation;  // Euler angles, degrees
        ::Engine::Vector3 localScale{1, 1, 1};
    };
    class StateTransform final : public Entry<::Engine::Transform, TransformValues> {
    public:
        void CopyEnableToCom();
        std::shared_ptr<IState> CloneEntry() const override {
            return std::make_shared<StateTransform>(*this);
        }

    protected:
        void Read(const ::Engine::Transform& c, TransformValues& v) const override;
        void Write(::Engine::Transform& c, const TransformValues& v) const override;
        bool ShowsOnCapture() const override { return false; }
        void AfterRecordingWrite(::Engine::Transform& c) const override;
    };

    struct SpriteValues {
        std::string spriteName;
        std::shared_ptr<::Engine::UIAtlas> atlas;
    };
    class StateSprite final : public Entry<::Engine::UISprite, SpriteValues> {
    public:
        bool makePerfect = false;
        std::shared_ptr<IState> CloneEntry() const override { return std::make_shared<StateSprite>(*this); }

    protected:
        void Read(const ::Engine::UISprite& c, SpriteValues& v) const override;
        void Write(::Engine::UISprite& c, const SpriteValues& v) const override;
    };

    struct TextureValues {
        std::shared_ptr<::Engine::Texture> mainTexture;
    };
    class StateTexture final : public Entry<::Engine::UITexture, TextureValues> {
    public:
        std::shared_ptr<IState> CloneEntry() const override { return std::make_shared<StateTexture>(*this); }

    protected:
        void Read(const ::Engine::UITexture& c, TextureValues& v) const override;
        void Write(::Engine::UITexture& c, const TextureValues& v) const override;
    };

    struct LabelValues {
        std::shared_ptr<::Engine::Font> font;
        std::string text;
        int fontSize = 0;
        ::Engine::Color color = ::Engine::Color::white();
        ::Engine::Color effectColor = ::Engine::Color::white();
    };
    class StateLabel final : public Entry<::Engine::UILabel, LabelValues> {
    public:
        std::shared_ptr<IState> CloneEntry() const override { return std::make_shared<StateLabel>(*this); }

    protected:
        void Read(const ::Engine::UILabel& c, LabelValues& v) const override;
        void Write(::Engine::UILabel& c, const LabelValues& v) const override;
    };

    struct WidgetValues {
        int width = 0;
        int height = 0;
        float alpha = 1;
    };
    class StateWidget final : public Entry<::Engine::UIWidget, WidgetValues> {
    public:
        std::shared_ptr<IState> CloneEntry() const override { return std::make_shared<StateWidget>(*this); }

    protected:
        void Read(const ::Engine::UIWidget& c, WidgetValues& v) const override;
        void Write(::Engine::UIWidget& c, const WidgetValues& v) const override;
    };

    struct State {
        std::string name;
        std::vector<std::shared_ptr<StateTransform>> transforms;
        std::vector<std::shared_ptr<StateSprite>> uiSprites;
        std::vector<std::shared_ptr<StateTexture>> uiTextures;
        std::vector<std::shared_ptr<StateLabel>> uiLabels;
        std::vector<std::shared_ptr<StateWidget>> uiWidgets;

        // Every entry in the fixed order: transforms, sprites, textures, labels, widgets.
        std::vector<std::shared_ptr<IState>> Entries() const;
    };

    UIState() = default;
    // Entries are copied with their recorded values; references into the copied tree follow it.
    UIState(const UIState& other);

    std::vector<State> states;
    int index = 0;
    // Shared with the states, so an entry a script drops from its state stays valid here.
    std::vector<std::shared_ptr<IState>> defaults;

    // nullptr when index names no state (negative included).
    State* state();
    std::string currentStateName();

    void SetState(const std::string& name);
    void SetStateAtIndex(int i);
    void SetStateAtBool(bool b) { SetStateAtIndex(b ? 1 : 0); }
    bool HasState(const std::string& name) const;
    bool HasState(int i) const { return HasState(std::to_string(i)); }
    State* GetState(const std::string& name);
    State* GetState() { return GetState(currentStateName()); }

    ::Engine::Transform* GetTransform(const std::string& name);
    ::Engine::UISprite* GetUISprite(const std::string& name);
    ::Engine::UITexture* GetUITexture(const std::string& name);
    ::Engine::UILabel* GetUILabel(const std::string& name);
    ::Engine::UIWidget* GetUIWidget(const std::string& name);

    void CopyComToData();
    void ApplyCurrentState();
    void ResetCurrentState(bool noMove = false);
    void ResetDefaultValue();
    static void AddDefaultValue(std::vector<std::shared_ptr<IState>>& list,
                                const std::shared_ptr<IState>& entry);

    void RemapReferences(const ::Engine::InstantiateMap& map) override;

protected:
    void Awake() override { ResetDefaultValue(); }
};

}  // namespace GameCore
