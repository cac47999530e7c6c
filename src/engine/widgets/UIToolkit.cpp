/*
 * Connects the widget toolkit to a player and publishes its component types with the fields that
 * data can set by name. Registration pairs each type name with getters and setters: fields whose
 * change must be noticed go through the component's setter, plain ones are bound by member
 * pointer. Enums travel as integers and are brought into range before the cast. Shared groups of
 * fields are added by templates, which run once for each concrete type name. Attaching and
 * resetting are separate from registration and do not repeat it.
 */
#include "engine/widgets/UIToolkit.h"

#include <algorithm>
#include <string>
#include <utility>

#include "engine/gesture/GestureRecognizer.h"
#include "engine/render/Texture.h"
#include "engine/text/Font.h"
#include "engine/text/GlyphAtlas.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIButton.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIEventListener.h"
#include "engine/widgets/UILabel.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/SpringPanel.h"
#include "engine/widgets/UIDragScrollView.h"
#include "engine/widgets/UIScrollView.h"
#include "engine/widgets/UISprite.h"
#include "engine/widgets/UITable.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/UITweener.h"

namespace Engine {
namespace {

// The widget fields every widget type carries, under that type's name.
template <class T>
void WidgetFields(const char* type) {
    // The lambdas take T, so the accessor belongs to the concrete type although the methods are
    // inherited. Writing through SetColor and the other setters lets the widget react, which a
    // bare member write would not.
    ComponentFields::AddAccessor<T, Color>(type, "color", [](const T& w) { return w.color(); }, [](T& w, Color v) { w.SetColor(v); });
    ComponentFields::AddAccessor<T, int>(type, "depth", [](const T& w) { return w.depth(); }, [](T& w, int v) { w.SetDepth(v); });
    ComponentFields::AddAccessor<T, int>(type, "width", [](const T& w) { return w.width(); }, [](T& w, int v) { w.SetWidth(v); });
    ComponentFields::AddAccessor<T, int>(type, "height", [](const T& w) { return w.height(); }, [](T& w, int v) { w.SetHeight(v); });
    // The nine pivots are numbered 0 to 8. Clamping keeps a bad number from becoming an enum value
    // no switch handles: 12 is stored as 8 and -1 as 0.
    ComponentFields::AddAccessor<T, int>(
        type, "pivot", [](const T& w) { return static_cast<int>(w.pivot()); },
        [](T& w, int v) { w.SetRawPivot(static_cast<UIPivot>(std::clamp(v, 0, 8))); });
    // A plain flag, bound as a UIWidget member but filed under the derived type's name, so a
    // lookup by that name finds it.
    ComponentFields::Add<UIWidget>(type, "autoResizeBoxCollider", &UIWidget::autoResizeBoxCollider);
}

// Adds the fields of UIBasicSprite on top of the common widget ones. UISprite and UITexture both
// use it, so a field added here appears on both.
template <class T>
void BasicSpriteFields(const char* type) {
    WidgetFields<T>(type);
    // The upper limit must follow the enum: a fifth type would be clamped back to 3 until this
    // line is raised. The same holds for the other clamped enums in this code.
    ComponentFields::AddAccessor<T, int>(
        type, "type", [](const T& s) { return static_cast<int>(s.type()); },
        [](T& s, int v) { s.SetType(static_cast<UIBasicSprite::Type>(std::clamp(v, 0, 3))); });
    // Five directions, so the limit is 4 here and not the 3 used for the type.
    ComponentFields::AddAccessor<T, int>(
        type, "fillDirection", [](const T& s) { return static_cast<int>(s.fillDirection()); },
        [](T& s, int v) { s.SetFillDirection(static_cast<UIBasicSprite::FillDirection>(std::clamp(v, 0, 4))); });
    // Not clamped here; the value goes to SetFillAmount as it was read.
    ComponentFields::AddAccessor<T, float>(type, "fillAmount", [](const T& s) { return s.fillAmount(); },
                       [](T& s, float v) { s.SetFillAmount(v); });
    ComponentFields::AddAccessor<T, bool>(type, "invert", [](const T& s) { return s.invert(); }, [](T& s, bool v) { s.SetInvert(v); });
}

// Timing fields are bound on UITweener, while from and to are bound on T because each tween
// declares them with its own value type: a vector for position and scale, a number for alpha, a
// colour for TweenColor.
template <class T>
void TweenerFields(const char* type) {
    ComponentFields::Add<UITweener>(type, "duration", &UITweener::duration);
    ComponentFields::Add<UITweener>(type, "delay", &UITweener::delay);
    ComponentFields::Add<UITweener>(type, "ignoreTimeScale", &UITweener::ignoreTimeScale);
    // Style and method are public members without setters, so the lambdas exist only to convert
    // and clamp the integer. Values written while a tween runs are used from its next Update.
    ComponentFields::AddAccessor<T, int>(
        type, "style", [](const T& t) { return static_cast<int>(t.style); },
        [](T& t, int v) { t.style = static_cast<UITweener::Style>(std::clamp(v, 0, 2)); });
    ComponentFields::AddAccessor<T, int>(
        type, "method", [](const T& t) { return static_cast<int>(t.method); },
        [](T& t, int v) { t.method = static_cast<UITweener::Method>(std::clamp(v, 0, 5)); });
    ComponentFields::Add<T>(type, "from", &T::from);
    ComponentFields::Add<T>(type, "to", &T::to);
}

}  // namespace

// The three registrations are returned as one ScopedConnection, so the caller has a single object
// to keep.
ScopedConnection UIToolkit::Attach(Player& player) {
    // The gesture recognizer asks the UI camera which object lies under a finger.
    return {UICamera::Attach(player), UIPanel::Attach(player), GestureRecognizer::AddPicker(&UICamera::Raycast)};
}

// Clears state shared by the whole process, not by one player. It makes no call to the component
// registry, so RegisterComponentTypes need not be repeated for its sake.
void UIToolkit::Reset() {
    UICamera::Reset();
    GlyphAtlas::ResetShared();
}

// The strings are the names that prefabs and AddComponent use, so renaming one breaks data that
// mentions it. Each name appears in the Register call and again with every field, and the
// spellings must agree.
void UIToolkit::RegisterComponentTypes() {
    ComponentRegistry::Register<UIWidget>("UIWidget");
    WidgetFields<UIWidget>("UIWidget");

    ComponentRegistry::Register<UISprite>("UISprite");
    BasicSpriteFields<UISprite>("UISprite");
    // An object accessor hands over a shared_ptr to an atlas instead of a plain value. Going
    // through SetAtlas also refreshes the material.
    ComponentFields::AddObjectAccessor<UISprite, UIAtlas>(
        "UISprite", "atlas", [](const UISprite& s) { return s.atlas(); },
        [](UISprite& s, std::shared_ptr<UIAtlas> a) { s.SetAtlas(std::move(a)); });
    // May be set before the atlas: the name is only stored, and the sprite is looked up when it is
    // needed.
    ComponentFields::AddAccessor<UISprite, std::string>("UISprite", "spriteName", [](const UISprite& s) { return s.spriteName(); },
                                    [](UISprite& s, std::string v) { s.SetSpriteName(std::move(v)); });

    ComponentRegistry::Register<UITexture>("UITexture");
    BasicSpriteFields<UITexture>("UITexture");
    // Reads through mainTexture(), so with no texture of its own the component reports the one its
    // base class supplies.
    ComponentFields::AddObjectAccessor<UITexture, Texture>(
        "UITexture", "mainTexture", [](const UITexture& t) { return t.mainTexture(); },
        [](UITexture& t, std::shared_ptr<Texture> v) { t.SetMainTexture(std::move(v)); });

    // Labels take the common widget fields but not the sprite ones, as they have no fill or
    // slicing settings here.
    ComponentRegistry::Register<UILabel>("UILabel");
    WidgetFields<UILabel>("UILabel");
    ComponentFields::AddObjectAccessor<UILabel, Font>(
        "UILabel", "font", [](const UILabel& l) { return l.font(); },
        [](UILabel& l, std::shared_ptr<Font> f) { l.SetFont(std::move(f)); });
    // The string arrives by value and is moved on, which saves a second copy of long texts.
    ComponentFields::AddAccessor<UILabel, std::string>("UILabel", "text", [](const UILabel& l) { return l.text(); },
                                   [](UILabel& l, std::string v) { l.SetText(std::move(v)); });
    // Plain numbers such as size, spacing and line count pass through unchanged, so any limit on
    // them is up to the label's setters. Only the enum fields are limited here.
    ComponentFields::AddAccessor<UILabel, int>("UILabel", "fontSize", [](const UILabel& l) { return l.fontSize(); },
                           [](UILabel& l, int v) { l.SetFontSize(v); });
    ComponentFields::AddAccessor<UILabel, int>(
        "UILabel", "overflowMethod", [](const UILabel& l) { return static_cast<int>(l.overflowMethod()); },
        [](UILabel& l, int v) { l.SetOverflowMethod(static_cast<TextOverflow>(std::clamp(v, 0, 3))); });
    ComponentFields::AddAccessor<UILabel, int>(
        "UILabel", "alignment", [](const UILabel& l) { return static_cast<int>(l.alignment()); },
        [](UILabel& l, int v) { l.SetAlignment(static_cast<TextAlignment>(std::clamp(v, 0, 3))); });
    ComponentFields::AddAccessor<UILabel, int>(
        "UILabel", "effectStyle", [](const UILabel& l) { return static_cast<int>(l.effectStyle()); },
        [](UILabel& l, int v) { l.SetEffectStyle(static_cast<TextEffect>(std::clamp(v, 0, 3))); });
    ComponentFields::AddAccessor<UILabel, Color>("UILabel", "effectColor", [](const UILabel& l) { return l.effectColor(); },
                             [](UILabel& l, Color v) { l.SetEffectColor(v); });
    ComponentFields::AddAccessor<UILabel, Vector2>("UILabel", "effectDistance", [](const UILabel& l) { return l.effectDistance(); },
                               [](UILabel& l, Vector2 v) { l.SetEffectDistance(v); });
    ComponentFields::AddAccessor<UILabel, int>("UILabel", "spacingX", [](const UILabel& l) { return l.spacingX(); },
                           [](UILabel& l, int v) { l.SetSpacingX(v); });
    ComponentFields::AddAccessor<UILabel, int>("UILabel", "spacingY", [](const UILabel& l) { return l.spacingY(); },
                           [](UILabel& l, int v) { l.SetSpacingY(v); });
    ComponentFields::AddAccessor<UILabel, int>("UILabel", "maxLineCount", [](const UILabel& l) { return l.maxLineCount(); },
                           [](UILabel& l, int v) { l.SetMaxLineCount(v); });
    // Three modifiers, so the limit is 2, unlike the 3 of the label enums above.
    ComponentFields::AddAccessor<UILabel, int>(
        "UILabel", "modifier", [](const UILabel& l) { return static_cast<int>(l.modifier()); },
        [](UILabel& l, int v) { l.SetModifier(static_cast<TextModifier>(std::clamp(v, 0, 2))); });

    ComponentRegistry::Register<UIPanel>("UIPanel");
    // Alpha, depth and the clip settings use setters, while sortingOrder and startingRenderQueue
    // further down are written straight into the panel.
    ComponentFields::AddAccessor<UIPanel, float>("UIPanel", "alpha", [](const UIPanel& p) { return p.alpha(); },
                             [](UIPanel& p, float v) { p.SetAlpha(v); });
    ComponentFields::AddAccessor<UIPanel, int>("UIPanel", "depth", [](const UIPanel& p) { return p.depth(); },
                           [](UIPanel& p, int v) { p.SetDepth(v); });
    ComponentFields::AddAccessor<UIPanel, int>(
        "UIPanel", "clipping", [](const UIPanel& p) { return static_cast<int>(p.clipping()); },
        [](UIPanel& p, int v) {
            // The valid numbers have a gap at 2, so a clamp would not do. The listed values 1, 3
            // and 4 are kept, and anything else, such as 2 or 7, turns clipping off.
            p.SetClipping(v == 1 || v == 3 || v == 4 ? static_cast<UIClipping>(v) : UIClipping::None);
        });
    ComponentFields::AddAccessor<UIPanel, Vector4>("UIPanel", "baseClipRegion", [](const UIPanel& p) { return p.baseClipRegion(); },
                               [](UIPanel& p, Vector4 v) { p.SetBaseClipRegion(v); });
    ComponentFields::AddAccessor<UIPanel, Vector2>("UIPanel", "clipOffset", [](const UIPanel& p) { return p.clipOffset(); },
                               [](UIPanel& p, Vector2 v) { p.SetClipOffset(v); });
    ComponentFields::AddAccessor<UIPanel, Vector2>("UIPanel", "clipSoftness", [](const UIPanel& p) { return p.clipSoftness(); },
                               [](UIPanel& p, Vector2 v) { p.SetClipSoftness(v); });
    ComponentFields::Add<UIPanel>("UIPanel", "sortingOrder", &UIPanel::sortingOrder);
    ComponentFields::Add<UIPanel>("UIPanel", "startingRenderQueue", &UIPanel::startingRenderQueue);
    // renderQueue is a public member, so it needs a lambda only for the conversion: 5 is stored as
    // 2.
    ComponentFields::AddAccessor<UIPanel, int>(
        "UIPanel", "renderQueue", [](const UIPanel& p) { return static_cast<int>(p.renderQueue); },
        [](UIPanel& p, int v) { p.renderQueue = static_cast<UIRenderQueue>(std::clamp(v, 0, 2)); });

    // The root's scaling style is limited to three values; its sizes and fit flags are bound
    // directly and stored as given.
    ComponentRegistry::Register<UIRoot>("UIRoot");
    ComponentFields::AddAccessor<UIRoot, int>(
        "UIRoot", "scalingStyle", [](const UIRoot& r) { return static_cast<int>(r.scalingStyle); },
        [](UIRoot& r, int v) { r.scalingStyle = static_cast<UIRoot::Scaling>(std::clamp(v, 0, 2)); });
    ComponentFields::Add<UIRoot>("UIRoot", "manualWidth", &UIRoot::manualWidth);
    ComponentFields::Add<UIRoot>("UIRoot", "manualHeight", &UIRoot::manualHeight);
    ComponentFields::Add<UIRoot>("UIRoot", "minimumHeight", &UIRoot::minimumHeight);
    ComponentFields::Add<UIRoot>("UIRoot", "maximumHeight", &UIRoot::maximumHeight);
    ComponentFields::Add<UIRoot>("UIRoot", "fitWidth", &UIRoot::fitWidth);
    ComponentFields::Add<UIRoot>("UIRoot", "fitHeight", &UIRoot::fitHeight);

    // The mask and both thresholds are plain members, so writing them runs no code in the camera.
    ComponentRegistry::Register<UICamera>("UICamera");
    ComponentFields::Add<UICamera>("UICamera", "eventReceiverMask", &UICamera::eventReceiverMask);
    ComponentFields::Add<UICamera>("UICamera", "dragThreshold", &UICamera::dragThreshold);
    ComponentFields::Add<UICamera>("UICamera", "clickThreshold", &UICamera::clickThreshold);

    ComponentRegistry::Register<BoxCollider>("BoxCollider");
    // The collider's enabled switch is a field like its centre and size, so data can add a
    // collider that starts switched off.
    ComponentFields::Add<BoxCollider>("BoxCollider", "enabled", &BoxCollider::enabled);
    ComponentFields::Add<BoxCollider>("BoxCollider", "center", &BoxCollider::center);
    ComponentFields::Add<BoxCollider>("BoxCollider", "size", &BoxCollider::size);

    // The button's state values and its duration are bound directly; writing one starts no
    // transition by itself.
    ComponentRegistry::Register<UIButton>("UIButton");
    ComponentFields::Add<UIButton>("UIButton", "hover", &UIButton::hover);
    ComponentFields::Add<UIButton>("UIButton", "pressed", &UIButton::pressed);
    ComponentFields::Add<UIButton>("UIButton", "disabledColor", &UIButton::disabledColor);
    ComponentFields::Add<UIButton>("UIButton", "duration", &UIButton::duration);

    ComponentRegistry::Register<UIEventListener>("UIEventListener");
    // Only the parameter can be set from data; handlers have to be attached in code.
    ComponentFields::Add<UIEventListener>("UIEventListener", "parameter", &UIEventListener::parameter);

    ComponentRegistry::Register<UIScrollView>("UIScrollView");
    // In these lambdas v is the scroll view and the second argument is the number, the reverse of
    // the naming used for most types here.
    ComponentFields::AddAccessor<UIScrollView, int>(
        "UIScrollView", "movement", [](const UIScrollView& v) { return static_cast<int>(v.movement); },
        [](UIScrollView& v, int m) { v.movement = static_cast<UIScrollView::Movement>(std::clamp(m, 0, 3)); });
    ComponentFields::AddAccessor<UIScrollView, int>(
        "UIScrollView", "dragEffect", [](const UIScrollView& v) { return static_cast<int>(v.dragEffect); },
        [](UIScrollView& v, int e) { v.dragEffect = static_cast<UIScrollView::DragEffect>(std::clamp(e, 0, 2)); });
    // From here to customMovement the fields are read and written in place, with no clamp on the
    // factors or amounts.
    ComponentFields::Add<UIScrollView>("UIScrollView", "restrictWithinPanel", &UIScrollView::restrictWithinPanel);
    ComponentFields::Add<UIScrollView>("UIScrollView", "constrainOnDrag", &UIScrollView::constrainOnDrag);
    ComponentFields::Add<UIScrollView>("UIScrollView", "disableDragIfFits", &UIScrollView::disableDragIfFits);
    ComponentFields::Add<UIScrollView>("UIScrollView", "smoothDragStart", &UIScrollView::smoothDragStart);
    ComponentFields::Add<UIScrollView>("UIScrollView", "iOSDragEmulation", &UIScrollView::iOSDragEmulation);
    ComponentFields::Add<UIScrollView>("UIScrollView", "scrollWheelFactor", &UIScrollView::scrollWheelFactor);
    ComponentFields::Add<UIScrollView>("UIScrollView", "momentumAmount", &UIScrollView::momentumAmount);
    ComponentFields::Add<UIScrollView>("UIScrollView", "dampenStrength", &UIScrollView::dampenStrength);
    ComponentFields::Add<UIScrollView>("UIScrollView", "customMovement", &UIScrollView::customMovement);
    // Uses the same nine pivot numbers as the widgets.
    ComponentFields::AddAccessor<UIScrollView, int>(
        "UIScrollView", "contentPivot", [](const UIScrollView& v) { return static_cast<int>(v.contentPivot); },
        [](UIScrollView& v, int p) { v.contentPivot = static_cast<UIPivot>(std::clamp(p, 0, 8)); });
    // Has no fields of its own to set, but must still be registered so that it can be added by
    // name.
    ComponentRegistry::Register<UIDragScrollView>("UIDragScrollView");
    ComponentRegistry::Register<SpringPanel>("SpringPanel");
    // Only the strength is offered to data.
    ComponentFields::Add<SpringPanel>("SpringPanel", "strength", &SpringPanel::strength);

    ComponentRegistry::Register<UITable>("UITable");
    // Writing table fields does not lay the children out. Values set before Start are picked up by
    // its layout; later changes need Reposition or repositionNow.
    ComponentFields::Add<UITable>("UITable", "columns", &UITable::columns);
    ComponentFields::Add<UITable>("UITable", "hideInactive", &UITable::hideInactive);
    ComponentFields::Add<UITable>("UITable", "padding", &UITable::padding);
    // Tests for 1 instead of clamping, so an unknown number such as 5 falls back to Down, where a
    // clamp would have chosen Up.
    ComponentFields::AddAccessor<UITable, int>(
        "UITable", "direction", [](const UITable& t) { return static_cast<int>(t.direction); },
        [](UITable& t, int v) { t.direction = v == 1 ? UITable::Direction::Up : UITable::Direction::Down; });
    // Numbers above 3 become Vertical and negative ones None.
    ComponentFields::AddAccessor<UITable, int>(
        "UITable", "sorting", [](const UITable& t) { return static_cast<int>(t.sorting); },
        [](UITable& t, int v) { t.sorting = static_cast<UITable::Sorting>(std::clamp(v, 0, 3)); });
    ComponentFields::AddAccessor<UITable, int>(
        "UITable", "pivot", [](const UITable& t) { return static_cast<int>(t.pivot); },
        [](UITable& t, int v) { t.pivot = static_cast<UIPivot>(std::clamp(v, 0, 8)); });

    // The four tweens share one set of timing fields. Only the position tween adds another, the
    // choice between world and local space.
    ComponentRegistry::Register<TweenPosition>("TweenPosition");
    TweenerFields<TweenPosition>("TweenPosition");
    ComponentFields::Add<TweenPosition>("TweenPosition", "worldSpace", &TweenPosition::worldSpace);
    ComponentRegistry::Register<TweenScale>("TweenScale");
    TweenerFields<TweenScale>("TweenScale");
    ComponentRegistry::Register<TweenAlpha>("TweenAlpha");
    TweenerFields<TweenAlpha>("TweenAlpha");
    ComponentRegistry::Register<TweenColor>("TweenColor");
    TweenerFields<TweenColor>("TweenColor");
}

}  // namespace Engine
