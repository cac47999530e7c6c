// The widget toolkit's script surface: widgets, sprites, textures, panels, the root, the UI
// camera, event listeners, buttons, atlases, labels and fonts, draw calls and the toolkit's tweeners, under the names
// scripts use for them, and the tween constructors on them.
#include <memory>
#include <string>

#include "engine/lua/LuaContainers.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Texture.h"
#include "engine/scene/GameObject.h"
#include "engine/text/Font.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/EventDelegate.h"
#include "engine/widgets/UIAtlas.h"
#include "engine/widgets/UIBasicSprite.h"
#include "engine/widgets/UIButton.h"
#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIDrawCall.h"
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
#include "engine/widgets/UIWidget.h"
#include "engine/widgets/WidgetTweens.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/TweenEx.h"

namespace GameCore::Registrations {

using namespace ::Engine;

// Binds the widget toolkit to Lua, with a function per family of types that fills in the LuaState
// it receives. The chains follow the C++ inheritance: UIRect leads to UIWidget and UIPanel,
// UIWidget to UILabel and UIBasicSprite, and that to UISprite and UITexture, so a member is
// described once at the level that owns it. Data members bound as fields are written directly,
// while properties go through getters and setters and are read-only when no setter is given.
// Component types are also passed to DeclareComponentType; UIAtlas, Font and EventDelegate are
// not. The DO methods pass the object's own address to free tween functions.
void RegisterUIRect(LuaState& lua) {
    // Widgets and panels both derive from this class, so alpha and DOFade are described here once
    // for both. The getters for finalAlpha and parent take a mutable reference, which means
    // reading them may change the rect; do not treat them as pure reads. Neither has a setter, so
    // a script changes opacity through alpha.
    lua.Class<UIRect>("UIRect")
        .Base<Behaviour>()
        .Property("alpha", [](const UIRect& r) { return r.alpha(); }, [](UIRect& r, float a) { r.SetAlpha(a); })
        .Property("finalAlpha", [](UIRect& r) { return r.finalAlpha(); })
        .Property("parent", [](UIRect& r) { return r.parent(); })
        .Property("root", [](const UIRect& r) { return r.root(); })
        .Method("DOFade", [](UIRect& r, float end, float duration) { return DOFade(&r, end, duration); });
    // The shared base is declared as a component type in its own right, not just the concrete
    // widgets built on it.
    DeclareComponentType<UIRect>(lua, "UIRect");
}

// Everything here is inherited by the sprite, texture and label bindings below, so a change to one
// of these names reaches scripts that handle those types too.
void RegisterUIWidget(LuaState& lua) {
    // The C++ type is the free-standing UIPivot, but scripts know it as UIWidget.Pivot. The value
    // strings are literals as well, so renaming a C++ enumerator leaves scripts untouched as long
    // as its string stays.
    lua.Enum<UIPivot>("UIWidget.Pivot")
        .Value("TopLeft", UIPivot::TopLeft)
        .Value("Top", UIPivot::Top)
        .Value("TopRight", UIPivot::TopRight)
        .Value("Left", UIPivot::Left)
        .Value("Center", UIPivot::Center)
        .Value("Right", UIPivot::Right)
        .Value("BottomLeft", UIPivot::BottomLeft)
        .Value("Bottom", UIPivot::Bottom)
        .Value("BottomRight", UIPivot::BottomRight);
    // The pivot and rawPivot properties share one getter and differ only in the setter, SetPivot
    // against SetRawPivot, so they read the same and act differently only on assignment. Material
    // and texture setters take a shared_ptr by value and move it on, which hands over that
    // reference without an extra count change. Panel, drawCall, drawingDimensions, border and the
    // minimum sizes have no setter. The autoResizeBoxCollider flag is a plain field, so setting it
    // does not itself call ResizeCollider.
    lua.Class<UIWidget>("UIWidget")
        .Base<UIRect>()
        .Property("color", &UIWidget::color, &UIWidget::SetColor)
        .Property("depth", &UIWidget::depth, &UIWidget::SetDepth)
        .Property("relativeDepth", &UIWidget::relativeDepth, &UIWidget::SetRelativeDepth)
        .Property("width", &UIWidget::width, &UIWidget::SetWidth)
        .Property("height", &UIWidget::height, &UIWidget::SetHeight)
        .Property("localSize", &UIWidget::localSize)
        .Property("pivot", &UIWidget::pivot, &UIWidget::SetPivot)
        .Property("rawPivot", &UIWidget::pivot, &UIWidget::SetRawPivot)
        .Property("pivotOffset", &UIWidget::pivotOffset)
        .Property("useCustomCorner", &UIWidget::useCustomCorner, &UIWidget::SetUseCustomCorner)
        .Property("customCorner", &UIWidget::customCorner, &UIWidget::SetCustomCorner)
        .Property("drawingDimensions", [](const UIWidget& w) { return w.drawingDimensions(); })
        .Property("border", [](const UIWidget& w) { return w.border(); })
        .Property("material", [](const UIWidget& w) { return w.material(); },
                  [](UIWidget& w, std::shared_ptr<Material> m) { w.SetMaterial(std::move(m)); })
        .Property("mainTexture", [](const UIWidget& w) { return w.mainTexture(); },
                  [](UIWidget& w, std::shared_ptr<Texture> t) { w.SetMainTexture(std::move(t)); })
        .Property("panel", [](const UIWidget& w) { return w.panel(); })
        .Property("drawCall", [](const UIWidget& w) { return w.drawCall(); })
        .Property("isVisible", &UIWidget::isVisible)
        .Property("minWidth", [](const UIWidget& w) { return w.minWidth(); })
        .Property("minHeight", [](const UIWidget& w) { return w.minHeight(); })
        .Field("autoResizeBoxCollider", &UIWidget::autoResizeBoxCollider)
        .Method("SetDimensions", &UIWidget::SetDimensions)
        .Method("MarkAsChanged", &UIWidget::MarkAsChanged)
        .Method("MakePixelPerfect", [](UIWidget& w) { w.MakePixelPerfect(); })
        .Method("ResizeCollider", &UIWidget::ResizeCollider)
        .Method("DOColor", [](UIWidget& w, Color end, float duration) { return DOColor(&w, end, duration); });
    DeclareComponentType<UIWidget>(lua, "UIWidget");
}

// Fill settings live on this shared base, which lets sprites and textures use the same members.
void RegisterUIBasicSprite(LuaState& lua) {
    // The enum is nested in C++ and registered under a dotted name, separate from the
    // FillDirection enum that follows.
    lua.Enum<UIBasicSprite::Type>("UIBasicSprite.Type")
        .Value("Simple", UIBasicSprite::Type::Simple)
        .Value("Sliced", UIBasicSprite::Type::Sliced)
        .Value("Tiled", UIBasicSprite::Type::Tiled)
        .Value("Filled", UIBasicSprite::Type::Filled);
    lua.Enum<UIBasicSprite::FillDirection>("UIBasicSprite.FillDirection")
        .Value("Horizontal", UIBasicSprite::FillDirection::Horizontal)
        .Value("Vertical", UIBasicSprite::FillDirection::Vertical)
        .Value("Radial90", UIBasicSprite::FillDirection::Radial90)
        .Value("Radial180", UIBasicSprite::FillDirection::Radial180)
        .Value("Radial360", UIBasicSprite::FillDirection::Radial360);
    // All five properties go through setters instead of exposing the members, so the sprite gets
    // the chance to respond to a change. DOFillAmount passes the end value first and the duration
    // second: DOFillAmount(1, 0.5) aims for 1 over 0.5.
    lua.Class<UIBasicSprite>("UIBasicSprite")
        .Base<UIWidget>()
        .Property("type", &UIBasicSprite::type, &UIBasicSprite::SetType)
        .Property("fillDirection", &UIBasicSprite::fillDirection, &UIBasicSprite::SetFillDirection)
        .Property("fillAmount", &UIBasicSprite::fillAmount, &UIBasicSprite::SetFillAmount)
        .Property("invert", &UIBasicSprite::invert, &UIBasicSprite::SetInvert)
        .Property("fillCenter", &UIBasicSprite::fillCenter, &UIBasicSprite::SetFillCenter)
        .Method("DOFillAmount",
                [](UIBasicSprite& s, float end, float duration) { return DOFillAmount(&s, end, duration); });
    DeclareComponentType<UIBasicSprite>(lua, "UIBasicSprite");
}

// Registers the atlas together with the two concrete sprite classes. Both derive from
// UIBasicSprite and add just what tells them apart: an atlas with a sprite name for one, a UV
// rectangle for the other.
void RegisterUISprite(LuaState& lua) {
    // An atlas derives from the engine's Object, not from Component, and so has no
    // DeclareComponentType call. Scripts obtain one by path through the static Load. HasSprite
    // compares the GetSprite result with nullptr, so an unknown name yields false and the sprite
    // record itself never reaches the script. The pixelSize field is writable, while
    // spriteMaterial and texture have getters only.
    lua.Class<UIAtlas>("UIAtlas")
        .Base<::Engine::Object>()
        .Property("spriteMaterial", &UIAtlas::spriteMaterial)
        .Property("texture", &UIAtlas::texture)
        .Field("pixelSize", &UIAtlas::pixelSize)
        .Method("GetListOfSprites", &UIAtlas::GetListOfSprites)
        .Method("HasSprite", [](const UIAtlas& a, const std::string& name) { return a.GetSprite(name) != nullptr; })
        .Static("Load", [](const std::string& path) { return UIAtlas::Load(path); });
    // Atlas and sprite name are set independently, so a script can assign them in two steps. The
    // read-only isValid property lets it ask about the outcome afterwards.
    lua.Class<UISprite>("UISprite")
        .Base<UIBasicSprite>()
        .Property("atlas", [](const UISprite& s) { return s.atlas(); },
                  [](UISprite& s, std::shared_ptr<UIAtlas> a) { s.SetAtlas(std::move(a)); })
        .Property("spriteName", [](const UISprite& s) { return s.spriteName(); },
                  [](UISprite& s, const std::string& name) { s.SetSpriteName(name); })
        .Property("isValid", &UISprite::isValid);
    DeclareComponentType<UISprite>(lua, "UISprite");
    // Adds only uvRect to what the base offers; the picture itself is assigned through
    // mainTexture, which the UIWidget binding provides.
    lua.Class<UITexture>("UITexture")
        .Base<UIBasicSprite>()
        .Property("uvRect", &UITexture::uvRect, &UITexture::SetUVRect);
    DeclareComponentType<UITexture>(lua, "UITexture");
}

// The text enums are free-standing types in C++ but are published under UILabel, so scripts find
// them beside the class that uses them.
void RegisterUILabel(LuaState& lua) {
    // Fonts can be chained through fallback, which takes another font. SetFallback returns a
    // value, but a property assignment has no way to give one to the script, so the cast to void
    // drops it. A script that needs to know which fallback is in place reads the property again.
    lua.Class<Font>("Font")
        .Base<::Engine::Object>()
        .Property("familyName", &Font::familyName)
        .Property("fallback", [](const Font& f) { return f.fallback(); },
                  [](Font& f, std::shared_ptr<Font> next) { (void)f.SetFallback(std::move(next)); });
    // These strings are what scripts write when they set overflowMethod, and they must stay in
    // step with the enumerators on the right.
    lua.Enum<TextOverflow>("UILabel.Overflow")
        .Value("ShrinkContent", TextOverflow::ShrinkContent)
        .Value("ClampContent", TextOverflow::ClampContent)
        .Value("ResizeFreely", TextOverflow::ResizeFreely)
        .Value("ResizeHeight", TextOverflow::ResizeHeight);
    lua.Enum<TextEffect>("UILabel.Effect")
        .Value("None", TextEffect::None)
        .Value("Shadow", TextEffect::Shadow)
        .Value("Outline", TextEffect::Outline)
        .Value("Outline8", TextEffect::Outline8);
    // Only these four alignments are published, so scripts have no name for an enumerator that is
    // not listed here.
    lua.Enum<TextAlignment>("UILabel.Alignment")
        .Value("Automatic", TextAlignment::Automatic)
        .Value("Left", TextAlignment::Left)
        .Value("Center", TextAlignment::Center)
        .Value("Right", TextAlignment::Right);
    lua.Enum<TextModifier>("UILabel.Modifier")
        .Value("None", TextModifier::None)
        .Value("ToUppercase", TextModifier::ToUppercase)
        .Value("ToLowercase", TextModifier::ToLowercase);
    // The appearance settings all go through setters. The printedSize and finalFontSize getters
    // take the label by mutable reference, so a read is allowed to do work on the label and may
    // cost more than a plain lookup. Both are results and have no setter: change fontSize, the
    // text or the overflow method instead. ProcessText is exposed for scripts that want to trigger
    // the processing themselves.
    lua.Class<UILabel>("UILabel")
        .Base<UIWidget>()
        .Property("text", [](const UILabel& l) { return l.text(); },
                  [](UILabel& l, const std::string& text) { l.SetText(text); })
        .Property("font", [](const UILabel& l) { return l.font(); },
                  [](UILabel& l, std::shared_ptr<Font> f) { l.SetFont(std::move(f)); })
        .Property("fontSize", &UILabel::fontSize, &UILabel::SetFontSize)
        .Property("overflowMethod", &UILabel::overflowMethod, &UILabel::SetOverflowMethod)
        .Property("alignment", &UILabel::alignment, &UILabel::SetAlignment)
        .Property("effectStyle", &UILabel::effectStyle, &UILabel::SetEffectStyle)
        .Property("effectColor", &UILabel::effectColor, &UILabel::SetEffectColor)
        .Property("effectDistance", &UILabel::effectDistance, &UILabel::SetEffectDistance)
        .Property("spacingX", &UILabel::spacingX, &UILabel::SetSpacingX)
        .Property("spacingY", &UILabel::spacingY, &UILabel::SetSpacingY)
        .Property("maxLineCount", &UILabel::maxLineCount, &UILabel::SetMaxLineCount)
        .Property("modifier", &UILabel::modifier, &UILabel::SetModifier)
        .Property("printedSize", [](UILabel& l) { return l.printedSize(); })
        .Property("finalFontSize", [](UILabel& l) { return l.finalFontSize(); })
        .Method("ProcessText", &UILabel::ProcessText);
    DeclareComponentType<UILabel>(lua, "UILabel");
}

// The draw call class is bound before the panel, and the two refer to each other's family: a draw
// call exposes its panel, and the panel offers methods that rebuild draw calls.
void RegisterUIPanel(LuaState& lua) {
    // Published under UIDrawCall although it is the panel that exposes the clipping property.
    // Scripts have to use the name UIDrawCall.Clipping when they set it.
    lua.Enum<UIClipping>("UIDrawCall.Clipping")
        .Value("None", UIClipping::None)
        .Value("HardClip", UIClipping::HardClip)
        .Value("SoftClip", UIClipping::SoftClip)
        .Value("ConstrainButDontClip", UIClipping::ConstrainButDontClip);
    lua.Enum<UIRenderQueue>("UIPanel.RenderQueue")
        .Value("Automatic", UIRenderQueue::Automatic)
        .Value("StartAt", UIRenderQueue::StartAt)
        .Value("Explicit", UIRenderQueue::Explicit);
    // The renderQueue, depthStart and depthEnd members are data members wrapped in getter lambdas.
    // Binding them as fields would let scripts overwrite them; this way they can be inspected and
    // nothing more. No setter is given for any property of this class.
    lua.Class<UIDrawCall>("UIDrawCall")
        .Base<Component>()
        .Property("renderQueue", [](const UIDrawCall& d) { return d.renderQueue; })
        .Property("finalRenderQueue", &UIDrawCall::finalRenderQueue)
        .Property("depthStart", [](const UIDrawCall& d) { return d.depthStart; })
        .Property("depthEnd", [](const UIDrawCall& d) { return d.depthEnd; })
        .Property("triangles", &UIDrawCall::triangles)
        .Property("panel", &UIDrawCall::panel);
    DeclareComponentType<UIDrawCall>(lua, "UIDrawCall");
    // Two kinds of write exist side by side. The depth and the clip settings go through setters,
    // while sortingOrder, startingRenderQueue, renderQueue and softBorderPadding are stored
    // directly with no call into the panel. The finalClipRegion, width and height properties are
    // read-only. IsVisible is wrapped so that it takes a Vector3 position, and Find is called on
    // the class with a single Transform.
    lua.Class<UIPanel>("UIPanel")
        .Base<UIRect>()
        .Property("depth", &UIPanel::depth, &UIPanel::SetDepth)
        .Field("sortingOrder", &UIPanel::sortingOrder)
        .Field("startingRenderQueue", &UIPanel::startingRenderQueue)
        .Field("renderQueue", &UIPanel::renderQueue)
        .Field("softBorderPadding", &UIPanel::softBorderPadding)
        .Property("clipping", &UIPanel::clipping, &UIPanel::SetClipping)
        .Property("hasClipping", &UIPanel::hasClipping)
        .Property("baseClipRegion", &UIPanel::baseClipRegion, &UIPanel::SetBaseClipRegion)
        .Property("clipOffset", &UIPanel::clipOffset, &UIPanel::SetClipOffset)
        .Property("clipSoftness", &UIPanel::clipSoftness, &UIPanel::SetClipSoftness)
        .Property("finalClipRegion", &UIPanel::finalClipRegion)
        .Property("width", &UIPanel::width)
        .Property("height", &UIPanel::height)
        .Method("IsVisible", [](const UIPanel& p, Vector3 world) { return p.IsVisible(world); })
        .Method("CalculateConstrainOffset", &UIPanel::CalculateConstrainOffset)
        .Method("Refresh", &UIPanel::Refresh)
        .Method("RebuildAllDrawCalls", &UIPanel::RebuildAllDrawCalls)
        .Method("NextDepth", &UIPanel::NextDepth)
        .Method("DOPanelClipOffset",
                [](UIPanel& p, Vector2 end, float duration) { return DOPanelClipOffset(&p, end, duration); })
        .Static("Find", [](Transform* t) { return UIPanel::Find(t); });
    // Panels reach UIRect directly and not through UIWidget, so widget members such as color or
    // pivot are not part of this type.
    DeclareComponentType<UIPanel>(lua, "UIPanel");
}

void RegisterUIRoot(LuaState& lua) {
    // Scripts choose how the root scales by assigning one of these to scalingStyle.
    lua.Enum<UIRoot::Scaling>("UIRoot.Scaling")
        .Value("Flexible", UIRoot::Scaling::Flexible)
        .Value("Constrained", UIRoot::Scaling::Constrained)
        .Value("ConstrainedOnMobiles", UIRoot::Scaling::ConstrainedOnMobiles);
    // Scaling inputs are plain fields, so writing manualHeight or scalingStyle only stores the
    // value. UpdateScale is bound separately for scripts that want the scale worked out at a
    // moment of their choosing. The activeHeight, activeWidth and pixelSizeAdjustment properties
    // are getters without setters.
    lua.Class<UIRoot>("UIRoot")
        .Base<Behaviour>()
        .Field("scalingStyle", &UIRoot::scalingStyle)
        .Field("manualWidth", &UIRoot::manualWidth)
        .Field("manualHeight", &UIRoot::manualHeight)
        .Field("minimumHeight", &UIRoot::minimumHeight)
        .Field("maximumHeight", &UIRoot::maximumHeight)
        .Field("fitWidth", &UIRoot::fitWidth)
        .Field("fitHeight", &UIRoot::fitHeight)
        .Property("activeHeight", &UIRoot::activeHeight)
        .Property("activeWidth", &UIRoot::activeWidth)
        .Property("pixelSizeAdjustment", &UIRoot::pixelSizeAdjustment)
        .Method("GetPixelSizeAdjustment", &UIRoot::GetPixelSizeAdjustment)
        .Method("UpdateScale", &UIRoot::UpdateScale);
    DeclareComponentType<UIRoot>(lua, "UIRoot");
}

// Brings in the box collider as well as the event camera.
void RegisterUICamera(LuaState& lua) {
    // The class name carries the Engine prefix, but the component name declared right after it
    // does not. Scripts therefore meet two spellings, Engine.BoxCollider and BoxCollider, and both
    // are in use here; do not merge them without checking the scripts.
    lua.Class<BoxCollider>("Engine.BoxCollider")
        .Base<Component>()
        .Field("enabled", &BoxCollider::enabled)
        .Field("center", &BoxCollider::center)
        .Field("size", &BoxCollider::size);
    DeclareComponentType<BoxCollider>(lua, "BoxCollider");
    lua.Enum<UICamera::ControlScheme>("UICamera.ControlScheme")
        .Value("Mouse", UICamera::ControlScheme::Mouse)
        .Value("Touch", UICamera::ControlScheme::Touch)
        .Value("Controller", UICamera::ControlScheme::Controller);
    // The mask and the two thresholds belong to one camera, whereas the static entries are shared
    // by all cameras and are reached through the class. Setting doubleClickTime therefore changes
    // it for every camera at once. Of the static properties only selectedObject can be assigned,
    // and it goes through SetSelectedObject; the rest report the current input state. Raycast
    // takes a single screen position.
    lua.Class<UICamera>("UICamera")
        .Base<Behaviour>()
        .Field("eventReceiverMask", &UICamera::eventReceiverMask)
        .Field("dragThreshold", &UICamera::dragThreshold)
        .Field("clickThreshold", &UICamera::clickThreshold)
        .StaticField("doubleClickTime", &UICamera::doubleClickTime)
        .StaticProperty("hoveredObject", &UICamera::hoveredObject)
        .StaticProperty("selectedObject", &UICamera::selectedObject, &UICamera::SetSelectedObject)
        .StaticProperty("currentCamera", &UICamera::currentCamera)
        .StaticProperty("currentTouchID", &UICamera::currentTouchID)
        .StaticProperty("currentScheme", &UICamera::currentScheme)
        .StaticProperty("lastEventPosition", &UICamera::lastEventPosition)
        .StaticProperty("lastWorldPosition", &UICamera::lastWorldPosition)
        .Static("Raycast", [](Vector2 screen) { return UICamera::Raycast(screen); });
    DeclareComponentType<UICamera>(lua, "UICamera");
}

// Gives scripts a way to receive input events on an object without a component class of their own.
void RegisterUIEventListener(LuaState& lua) {
    // Handlers are plain fields, so assigning onClick replaces the value that was there before;
    // code that shares a listener has to keep that in mind. The parameter field sits on the
    // listener itself, next to the handlers. Scripts start from the static Get, which takes the
    // GameObject they want to listen on.
    lua.Class<UIEventListener>("UIEventListener")
        .Base<Behaviour>()
        .Field("parameter", &UIEventListener::parameter)
        .Field("onClick", &UIEventListener::onClick)
        .Field("onDoubleClick", &UIEventListener::onDoubleClick)
        .Field("onHover", &UIEventListener::onHover)
        .Field("onPress", &UIEventListener::onPress)
        .Field("onSelect", &UIEventListener::onSelect)
        .Field("onScroll", &UIEventListener::onScroll)
        .Field("onDragStart", &UIEventListener::onDragStart)
        .Field("onDrag", &UIEventListener::onDrag)
        .Field("onDragOver", &UIEventListener::onDragOver)
        .Field("onDragOut", &UIEventListener::onDragOut)
        .Field("onDragEnd", &UIEventListener::onDragEnd)
        .Field("onDrop", &UIEventListener::onDrop)
        .Static("Get", [](GameObject* object) { return UIEventListener::Get(object); });
    DeclareComponentType<UIEventListener>(lua, "UIEventListener");
}

void RegisterUIButton(LuaState& lua) {
    // Scripts can create delegates themselves, from a function alone or from a function and a
    // bool. The callback type takes no arguments and returns nothing, so a script function used
    // here receives no event data.
    lua.Class<EventDelegate>("EventDelegate")
        .Constructor<std::function<void()>>()
        .Constructor<std::function<void()>, bool>()
        .Field("oneShot", &EventDelegate::oneShot)
        .Property("isValid", &EventDelegate::isValid);
    // The list stores EventDelegate objects as its element type, unlike ListUIPlomButton, whose
    // elements are handles.
    LuaRegisterList<EventDelegate>(lua, "ListEventDelegate");
    lua.Enum<UIButton::State>("UIButton.State")
        .Value("Normal", UIButton::State::Normal)
        .Value("Hover", UIButton::State::Hover)
        .Value("Pressed", UIButton::State::Pressed)
        .Value("Disabled", UIButton::State::Disabled);
    // The state property is read-only and is changed through SetState, while isEnabled and
    // defaultColor accept assignment and run their setters. The hover, pressed and disabledColor
    // fields are stored directly, so changing one does not by itself call into the button. The
    // static current property is read from the class. UIPlomButton builds on this binding.
    lua.Class<UIButton>("UIButton")
        .Base<Behaviour>()
        .Field("hover", &UIButton::hover)
        .Field("pressed", &UIButton::pressed)
        .Field("disabledColor", &UIButton::disabledColor)
        .Field("duration", &UIButton::duration)
        .Field("onClick", &UIButton::onClick)
        .Property("isEnabled", &UIButton::isEnabled, &UIButton::SetIsEnabled)
        .Property("state", &UIButton::state)
        .Property("defaultColor", &UIButton::defaultColor, &UIButton::SetDefaultColor)
        .Method("SetState", &UIButton::SetState)
        .StaticProperty("current", &UIButton::current);
    DeclareComponentType<UIButton>(lua, "UIButton");
}

// Covers the scroll view and its two companions: the component that refers to a view and the
// spring that acts on a panel.
void RegisterUIScrollView(LuaState& lua) {
    // Custom is the value that goes with the customMovement field, which scripts can set on the
    // view.
    lua.Enum<UIScrollView::Movement>("UIScrollView.Movement")
        .Value("Horizontal", UIScrollView::Movement::Horizontal)
        .Value("Vertical", UIScrollView::Movement::Vertical)
        .Value("Unrestricted", UIScrollView::Movement::Unrestricted)
        .Value("Custom", UIScrollView::Movement::Custom);
    lua.Enum<UIScrollView::DragEffect>("UIScrollView.DragEffect")
        .Value("None", UIScrollView::DragEffect::None)
        .Value("Momentum", UIScrollView::DragEffect::Momentum)
        .Value("MomentumAndSpring", UIScrollView::DragEffect::MomentumAndSpring);
    // Tuning values and callbacks are direct fields, whereas currentMomentum is assigned through
    // its setter. The lambdas for SetDragAmount, MoveRelative and RestrictWithinBounds fix the
    // exact argument list, so a script passes all three values to SetDragAmount, including the
    // final bool. RestrictWithinBounds is the only one of the three wrappers to hand its result
    // back. InvalidateBounds, ResetPosition and DisableSpring stay separate calls, leaving their
    // order to the script.
    lua.Class<UIScrollView>("UIScrollView")
        .Base<Behaviour>()
        .Field("movement", &UIScrollView::movement)
        .Field("dragEffect", &UIScrollView::dragEffect)
        .Field("restrictWithinPanel", &UIScrollView::restrictWithinPanel)
        .Field("disableDragIfFits", &UIScrollView::disableDragIfFits)
        .Field("smoothDragStart", &UIScrollView::smoothDragStart)
        .Field("iOSDragEmulation", &UIScrollView::iOSDragEmulation)
        .Field("scrollWheelFactor", &UIScrollView::scrollWheelFactor)
        .Field("momentumAmount", &UIScrollView::momentumAmount)
        .Field("dampenStrength", &UIScrollView::dampenStrength)
        .Field("customMovement", &UIScrollView::customMovement)
        .Field("contentPivot", &UIScrollView::contentPivot)
        .Field("onDragStarted", &UIScrollView::onDragStarted)
        .Field("onDragFinished", &UIScrollView::onDragFinished)
        .Field("onMomentumMove", &UIScrollView::onMomentumMove)
        .Field("onStoppedMoving", &UIScrollView::onStoppedMoving)
        .Property("panel", &UIScrollView::panel)
        .Property("isDragging", &UIScrollView::isDragging)
        .Property("currentMomentum", &UIScrollView::currentMomentum, &UIScrollView::SetCurrentMomentum)
        .Method("ResetPosition", &UIScrollView::ResetPosition)
        .Method("InvalidateBounds", &UIScrollView::InvalidateBounds)
        .Method("DisableSpring", &UIScrollView::DisableSpring)
        .Method("SetDragAmount", [](UIScrollView& v, float x, float y, bool bars) { v.SetDragAmount(x, y, bars); })
        .Method("MoveRelative", [](UIScrollView& v, Vector3 d) { v.MoveRelative(d); })
        .Method("MoveAbsolute", &UIScrollView::MoveAbsolute)
        .Method("RestrictWithinBounds", [](UIScrollView& v, bool instant) { return v.RestrictWithinBounds(instant); });
    DeclareComponentType<UIScrollView>(lua, "UIScrollView");
    // Holds just the link to a scroll view, exposed as a writable field so that scripts can point
    // the component at another view.
    lua.Class<UIDragScrollView>("UIDragScrollView")
        .Base<Behaviour>()
        .Field("scrollView", &UIDragScrollView::scrollView);
    DeclareComponentType<UIDragScrollView>(lua, "UIDragScrollView");
    // Begin takes the object, then the Vector3, then the float. This differs from the tween
    // classes further down, whose Begin takes the float before the target value, so arguments
    // cannot be copied from one to the other.
    lua.Class<SpringPanel>("SpringPanel")
        .Base<Behaviour>()
        .Field("target", &SpringPanel::target)
        .Field("strength", &SpringPanel::strength)
        .Field("onFinished", &SpringPanel::onFinished)
        .Static("Begin", [](GameObject* o, Vector3 p, float s) { return SpringPanel::Begin(o, p, s); });
    DeclareComponentType<SpringPanel>(lua, "SpringPanel");
}

// UINumSequence uses this class as its base, so these layout members also appear on number labels.
void RegisterUITable(LuaState& lua) {
    lua.Enum<UITable::Direction>("UITable.Direction")
        .Value("Down", UITable::Direction::Down)
        .Value("Up", UITable::Direction::Up);
    lua.Enum<UITable::Sorting>("UITable.Sorting")
        .Value("None", UITable::Sorting::None)
        .Value("Alphabetic", UITable::Sorting::Alphabetic)
        .Value("Horizontal", UITable::Sorting::Horizontal)
        .Value("Vertical", UITable::Sorting::Vertical);
    // A script has two routes to a new layout: calling Reposition, or setting the repositionNow
    // flag, which is a plain field and so does nothing at the moment of the write. The remaining
    // settings are stored in the same direct way, so changing columns or padding makes no layout
    // call here.
    lua.Class<UITable>("UITable")
        .Base<Behaviour>()
        .Field("columns", &UITable::columns)
        .Field("direction", &UITable::direction)
        .Field("sorting", &UITable::sorting)
        .Field("pivot", &UITable::pivot)
        .Field("hideInactive", &UITable::hideInactive)
        .Field("padding", &UITable::padding)
        .Field("repositionNow", &UITable::repositionNow)
        .Field("onReposition", &UITable::onReposition)
        .Method("Reposition", &UITable::Reposition);
    DeclareComponentType<UITable>(lua, "UITable");
}

// The common playback controls are bound once on the base, and the four concrete tweens add only
// their end points, their value and a static Begin.
void RegisterUITweener(LuaState& lua) {
    // The script name UITweener.Method refers to the easing curve, not to a function. Scripts
    // assign it to the field called method.
    lua.Enum<UITweener::Method>("UITweener.Method")
        .Value("Linear", UITweener::Method::Linear)
        .Value("EaseIn", UITweener::Method::EaseIn)
        .Value("EaseOut", UITweener::Method::EaseOut)
        .Value("EaseInOut", UITweener::Method::EaseInOut)
        .Value("BounceIn", UITweener::Method::BounceIn)
        .Value("BounceOut", UITweener::Method::BounceOut);
    lua.Enum<UITweener::Style>("UITweener.Style")
        .Value("Once", UITweener::Style::Once)
        .Value("Loop", UITweener::Style::Loop)
        .Value("PingPong", UITweener::Style::PingPong);
    // Play takes the direction as a bool, beside the separate PlayForward and PlayReverse. The
    // tweenFactor property has no setter, so scripts cannot write the progress directly. The
    // static current property belongs to the class and is not tied to the tween it is read beside.
    lua.Class<UITweener>("UITweener")
        .Base<Behaviour>()
        .Field("method", &UITweener::method)
        .Field("style", &UITweener::style)
        .Field("delay", &UITweener::delay)
        .Field("duration", &UITweener::duration)
        .Field("ignoreTimeScale", &UITweener::ignoreTimeScale)
        .Field("tweenGroup", &UITweener::tweenGroup)
        .Field("onFinished", &UITweener::onFinished)
        .Property("tweenFactor", &UITweener::tweenFactor)
        .Method("Play", [](UITweener& t, bool forward) { t.Play(forward); })
        .Method("PlayForward", &UITweener::PlayForward)
        .Method("PlayReverse", &UITweener::PlayReverse)
        .Method("Toggle", &UITweener::Toggle)
        .Method("ResetToBeginning", &UITweener::ResetToBeginning)
        .Method("Sample", &UITweener::Sample)
        .StaticProperty("current", &UITweener::current);
    DeclareComponentType<UITweener>(lua, "UITweener");
    // The first Begin leaves the choice of space to the C++ side; the second passes the fourth
    // argument on as the world flag. Assigning value goes through SetValue, while from and to are
    // merely stored.
    lua.Class<TweenPosition>("TweenPosition")
        .Base<UITweener>()
        .Field("from", &TweenPosition::from)
        .Field("to", &TweenPosition::to)
        .Field("worldSpace", &TweenPosition::worldSpace)
        .Property("value", &TweenPosition::value, &TweenPosition::SetValue)
        .Static("Begin", [](GameObject* o, float d, Vector3 p) { return TweenPosition::Begin(o, d, p); })
        .Static("Begin", [](GameObject* o, float d, Vector3 p, bool world) { return TweenPosition::Begin(o, d, p, world); });
    DeclareComponentType<TweenPosition>(lua, "TweenPosition");
    // Offers a single Begin with exactly three arguments: the object, the float and the target
    // scale as a Vector3.
    lua.Class<TweenScale>("TweenScale")
        .Base<UITweener>()
        .Field("from", &TweenScale::from)
        .Field("to", &TweenScale::to)
        .Property("value", &TweenScale::value, &TweenScale::SetValue)
        .Static("Begin", [](GameObject* o, float d, Vector3 s) { return TweenScale::Begin(o, d, s); });
    DeclareComponentType<TweenScale>(lua, "TweenScale");
    // The fourth argument of Begin is a delay here, not a flag as it is for TweenPosition. For
    // example, Begin(object, 0.5, 0, 0.2) passes 0 as the target alpha and 0.2 as the delay.
    lua.Class<TweenAlpha>("TweenAlpha")
        .Base<UITweener>()
        .Field("from", &TweenAlpha::from)
        .Field("to", &TweenAlpha::to)
        .Property("value", &TweenAlpha::value, &TweenAlpha::SetValue)
        .Static("Begin", [](GameObject* o, float d, float a) { return TweenAlpha::Begin(o, d, a); })
        .Static("Begin", [](GameObject* o, float d, float a, float delay) { return TweenAlpha::Begin(o, d, a, delay); });
    DeclareComponentType<TweenAlpha>(lua, "TweenAlpha");
    // Follows the same pattern with a Color as the target. Unlike DOColor on a widget, Begin is
    // called on the class and takes a GameObject, so the script does not need the widget itself.
    lua.Class<TweenColor>("TweenColor")
        .Base<UITweener>()
        .Field("from", &TweenColor::from)
        .Field("to", &TweenColor::to)
        .Property("value", &TweenColor::value, &TweenColor::SetValue)
        .Static("Begin", [](GameObject* o, float d, Color c) { return TweenColor::Begin(o, d, c); });
    DeclareComponentType<TweenColor>(lua, "TweenColor");
}

}  // namespace GameCore::Registrations
