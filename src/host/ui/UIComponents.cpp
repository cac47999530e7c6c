/*
 * Ties component type names to their classes and gives each type the named fields that authored
 * data can read and write. Each type is registered first and its fields are added under the same
 * name. Plain members go straight to ComponentFields, while enumerations pass through a helper
 * that stores them as integers and checks the range. The name label also takes over the fields
 * already listed for UILabel, so those have to exist before this runs.
 */
#include "host/ui/UIComponents.h"

#include <string>

#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "host/ui/UICommonAnimation.h"
#include "host/ui/UINumSequence.h"
#include "host/ui/UIPlomButton.h"
#include "host/ui/UIState.h"
#include "host/ui/UITabBar.h"

namespace GameCore {

using namespace ::Engine;

namespace {

// An enumeration field authored as its number; numbers it lacks fall back to first.
template <class T, class E>
void EnumField(const char* type, const char* name, E T::*member, int last) {
    // The accessors capture the member pointer and the limit by value, because they are kept in
    // the field table long after this call returns.
    ComponentField field;
    field.name = name;
    field.type = FieldType::Int;
    field.get = [member](const Component& c) -> FieldValue {
        const auto* typed = dynamic_cast<const T*>(&c);
        // A component of another type reads as 0, the same number that bad codes are stored as.
        return typed != nullptr ? static_cast<int>(typed->*member) : 0;
    };
    field.set = [member, last](Component& c, const FieldValue& value) {
        auto* typed = dynamic_cast<T*>(&c);
        const int* code = std::get_if<int>(&value);
        if (typed == nullptr || code == nullptr) {
            // A wrong component type or a value that isn't an int is refused and the member stays
            // as it was. A number out of range is not refused: it is stored as 0 and reported as
            // set.
            return false;
        }
        // With `last` 3, as for initAnimation, 3 is kept, while 4 and -1 both become 0. `last`
        // must be the highest enumerator and follow the enumeration when it grows, or new values
        // would be stored as 0.
        typed->*member = static_cast<E>(*code >= 0 && *code <= last ? *code : 0);
        return true;
    };
    ComponentFields::Add(type, std::move(field));
}

void ButtonFields() {
    ComponentRegistry::Register<UIPlomButton>("UIPlomButton");
    const char* t = "UIPlomButton";
    // Members of the base class are listed under the derived type's name, since fields are looked
    // up by the type name they were added with.
    ComponentFields::Add<UIButton>(t, "hover", &UIButton::hover);
    ComponentFields::Add<UIButton>(t, "pressed", &UIButton::pressed);
    ComponentFields::Add<UIButton>(t, "disabledColor", &UIButton::disabledColor);
    ComponentFields::Add<UIButton>(t, "duration", &UIButton::duration);
    ComponentFields::Add<UIPlomButton>(t, "useDefaultClickCD", &UIPlomButton::useDefaultClickCD);
    ComponentFields::Add<UIPlomButton>(t, "customClickCD", &UIPlomButton::customClickCD);
    // The limit 2 covers the three animation types that OnClick tells apart.
    EnumField<UIPlomButton>(t, "animType", &UIPlomButton::animType, 2);
    ComponentFields::Add<UIPlomButton>(t, "playSound", &UIPlomButton::playSound);
    ComponentFields::Add<UIPlomButton>(t, "playDefaultSound", &UIPlomButton::playDefaultSound);
    ComponentFields::Add<UIPlomButton>(t, "customSound", &UIPlomButton::customSound);
    ComponentFields::Add<UIPlomButton>(t, "canExecuteEvent", &UIPlomButton::canExecuteEvent);
    ComponentRegistry::Register<UIButtonScaleAnim>("UIButtonScaleAnim");
}

}  // namespace

void RegisterUIComponentTypes() {
    ButtonFields();

    ComponentRegistry::Register<UITabBar>("UITabBar");
    // The string is the key by which the field is found, so its spelling has to stay in step with
    // the authored data.
    ComponentFields::Add<UITabBar>("UITabBar", "seleteIndex", &UITabBar::seleteIndex);

    ComponentRegistry::Register<UIPlomAnchor>("UIPlomAnchor");
    ComponentFields::Add<UIPlomAnchor>("UIPlomAnchor", "minPos", &UIPlomAnchor::minPos);
    ComponentFields::Add<UIPlomAnchor>("UIPlomAnchor", "maxPos", &UIPlomAnchor::maxPos);

    ComponentRegistry::Register<UIPlomNameLabel>("UIPlomNameLabel");
    // A name label authors everything a label does (the toolkit registers those first).
    for (const std::string& name : ComponentFields::Names("UILabel")) {
        // The result of Find is used without a check, which holds because the name was just listed
        // for the same type. If UILabel had no fields yet, the loop would add nothing and the name
        // label would have only maxSizeX.
        ComponentFields::Add("UIPlomNameLabel", *ComponentFields::Find("UILabel", name));
    }
    ComponentFields::Add<UIPlomNameLabel>("UIPlomNameLabel", "maxSizeX", &UIPlomNameLabel::maxSizeX);

    ComponentRegistry::Register<UICommonAnimation>("UICommonAnimation");
    ComponentFields::Add<UICommonAnimation>("UICommonAnimation", "isHostContainer",
                                            &UICommonAnimation::isHostContainer);
    // The limit 3 is Blink, the last of the enumeration.
    EnumField<UICommonAnimation>("UICommonAnimation", "initAnimation", &UICommonAnimation::initAnimation, 3);

    ComponentRegistry::Register<UIFade>("UIFade");
    const char* f = "UIFade";
    ComponentFields::Add<UIFade>(f, "fadeIn", &UIFade::fadeIn);
    // Directions run from 0 to 3, so a bad number means ToRight.
    EnumField<UIFade>(f, "fadeInDirection", &UIFade::fadeInDirection, 3);
    ComponentFields::Add<UIFade>(f, "fadeInDelay", &UIFade::fadeInDelay);
    ComponentFields::Add<UIFade>(f, "fadeInDuration", &UIFade::fadeInDuration);
    ComponentFields::Add<UIFade>(f, "fadeOut", &UIFade::fadeOut);
    EnumField<UIFade>(f, "fadeOutDirection", &UIFade::fadeOutDirection, 3);
    ComponentFields::Add<UIFade>(f, "fadeOutDelay", &UIFade::fadeOutDelay);
    ComponentFields::Add<UIFade>(f, "fadeOutDuration", &UIFade::fadeOutDuration);
    ComponentFields::Add<UIFade>(f, "zibboTransIn", &UIFade::zibboTransIn);
    ComponentFields::Add<UIFade>(f, "zibboTransOut", &UIFade::zibboTransOut);

    ComponentRegistry::Register<UIState>("UIState");
    ComponentFields::Add<UIState>("UIState", "index", &UIState::index);

    ComponentRegistry::Register<UINumSequence>("UINumSequence");
    ComponentFields::Add<UINumSequence>("UINumSequence", "_depth", &UINumSequence::_depth);
}

}  // namespace GameCore
