/*
 * Registers the mask, snapshot, sorting and particle components by name and describes their
 * authored fields. Plain members go in as member pointers, values behind a getter and setter or of
 * an enum type go in as accessor pairs, and weak handles to other objects go through the Reference
 * helper. That helper builds a field whose value is a shared object pointer, so a reference can be
 * read and written without the caller knowing its class.
 */
#include "host/render/RenderUtilComponents.h"

#include <memory>
#include <string>
#include <utility>

#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UITexture.h"
#include "host/render/DynamicTexture.h"
#include "host/render/MaskTexture.h"
#include "host/render/ScreenCapture.h"
#include "host/render/TutorialMask.h"
#include "host/render/UIParticleDepth.h"
#include "host/render/UIParticleSort.h"
#include "host/render/UISnapshot.h"
#include "host/render/UISortBehavior.h"

using namespace Engine;

namespace {

// A reference to another scene object's component (or an asset) of class U held in `member`.
template <class T, class U>
void Reference(const char* type, std::string name, Handle<U> T::*member) {
    // The field is built by hand because its value type differs from the member's: outside it is a
    // shared pointer to Object, inside a weak handle to U.
    ComponentField field;
    field.name = std::move(name);
    field.type = FieldType::Object;
    // The lambdas keep the member pointer by value, as they outlive this call. Reading locks the
    // weak handle, so a target that is gone reads as a null object, the same as a component that
    // is not a T.
    field.get = [member](const Component& component) -> FieldValue {
        const auto* typed = dynamic_cast<const T*>(&component);
        return typed != nullptr ? std::shared_ptr<Object>((typed->*member).Lock())
                                : std::shared_ptr<Object>();
    };
    // Returns false and leaves the member untouched when the component is not a T, the value holds
    // no object, or the object has the wrong class.
    field.set = [member](Component& component, const FieldValue& value) {
        auto* typed = dynamic_cast<T*>(&component);
        const auto* object = std::get_if<std::shared_ptr<Object>>(&value);
        if (typed == nullptr || object == nullptr) {
            return false;
        }
        auto cast = std::dynamic_pointer_cast<U>(*object);
        // The cast gives null both for a null object and for one of another class. Testing the
        // object too tells them apart: null is accepted and clears the reference, while a Camera
        // offered to a UITexture field is refused.
        if (*object != nullptr && cast == nullptr) {
            return false;
        }
        typed->*member = Handle<U>(cast);
        return true;
    };
    ComponentFields::Add(type, std::move(field));
}

}  // namespace

void RegisterRenderUtilComponents() {
    ComponentRegistry::Register<MaskTexture>("MaskTexture");
    Reference("MaskTexture", "renderCamera", &MaskTexture::renderCamera);
    ComponentFields::Add("MaskTexture", "holeMaterial", &MaskTexture::holeMaterial);
    ComponentFields::Add("MaskTexture", "spriteHoleMaterial", &MaskTexture::spriteHoleMaterial);
    Reference("MaskTexture", "containerTransform", &MaskTexture::containerTransform);
    Reference("MaskTexture", "uiTexture", &MaskTexture::uiTexture);
    // Downsampling goes through its getter and setter, so a value from a document takes the same
    // path as one set in code.
    ComponentFields::AddAccessor<MaskTexture, int>(
        "MaskTexture", "downsampling", [](const MaskTexture& m) { return m.Downsampling(); },
        [](MaskTexture& m, int v) { m.SetDownsampling(v); });

    ComponentRegistry::Register<TutorialMask>("TutorialMask");
    Reference("TutorialMask", "maskTexture", &TutorialMask::maskTexture);
    Reference("TutorialMask", "maskCamera", &TutorialMask::maskCamera);
    ComponentFields::Add("TutorialMask", "maskMode", &TutorialMask::maskMode);
    ComponentFields::Add("TutorialMask", "width", &TutorialMask::width);
    ComponentFields::Add("TutorialMask", "height", &TutorialMask::height);
    ComponentFields::Add("TutorialMask", "defaultColor", &TutorialMask::defaultColor);

    ComponentRegistry::Register<DynamicTexture>("DynamicTexture");
    ComponentFields::Add("DynamicTexture", "size", &DynamicTexture::size);
    // UISnapshot and ScreenCapture have no authored fields here; registering them just makes them
    // available by name.
    ComponentRegistry::Register<UISnapshot>("UISnapshot");
    ComponentRegistry::Register<ScreenCapture>("ScreenCapture");

    ComponentRegistry::Register<UISortBehavior>("UISortBehavior");
    Reference("UISortBehavior", "widgetInFrontOfMe", &UISortBehavior::widgetInFrontOfMe);
    // The enum crosses as an int, since that is the type the accessor is declared with.
    ComponentFields::AddAccessor<UISortBehavior, int>(
        "UISortBehavior", "m_type", [](const UISortBehavior& s) { return static_cast<int>(s.m_type); },
        [](UISortBehavior& s, int v) {
            // Just 1 means BACK; other numbers fall to FRONT, so 0, 2 and -1 all give FRONT and no
            // value outside the two enumerators is stored.
            s.m_type = v == 1 ? UISortBehavior::RenderType::BACK : UISortBehavior::RenderType::FRONT;
        });
    ComponentRegistry::Register<UIParticleDepth>("UIParticleDepth");
    // The depth is written with SetDepth and not as a bare member, so the widget itself handles
    // the change.
    ComponentFields::AddAccessor<UIParticleDepth, int>(
        "UIParticleDepth", "depth", [](const UIParticleDepth& w) { return w.depth(); },
        [](UIParticleDepth& w, int v) { w.SetDepth(v); });
    ComponentRegistry::Register<UIParticleSort>("UIParticleSort");
    Reference("UIParticleSort", "widgetInFrontOfMe", &UIParticleSort::widgetInFrontOfMe);
    ComponentFields::AddAccessor<UIParticleSort, int>(
        "UIParticleSort", "m_type", [](const UIParticleSort& s) { return static_cast<int>(s.m_type); },
        [](UIParticleSort& s, int v) {
            // The same mapping as for UISortBehavior: 1 is BACK, the rest FRONT.
            s.m_type = v == 1 ? UIParticleSort::RenderType::BACK : UIParticleSort::RenderType::FRONT;
        });
}
