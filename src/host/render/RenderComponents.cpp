#include "host/render/RenderComponents.h"

#include <memory>

#include "engine/postfx/BlurEffect.h"
#include "engine/postfx/PostProcessingBehaviour.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "host/render/QRCodeScanner.h"

using ::Engine::ComponentFields;
using ::Engine::ComponentRegistry;

void RegisterRenderComponents() {
    using ::Engine::PostFx::BlurEffect;
    using ::Engine::PostFx::BlurType;
    using ::Engine::PostFx::PostProcessingBehaviour;
    using ::Engine::PostFx::PostProcessingProfile;

    ComponentRegistry::Register<PostProcessingBehaviour>("PostProcessingBehaviour");
    ::Engine::ComponentField profile;
    profile.name = "profile";
    profile.type = ::Engine::FieldType::Object;
    profile.get = [](const ::Engine::Component& c) -> ::Engine::FieldValue {
        const auto* b = dynamic_cast<const PostProcessingBehaviour*>(&c);
        return std::shared_ptr<::Engine::Object>(b != nullptr ? b->profile : nullptr);
    };
    profile.set = [](::Engine::Component& c, const ::Engine::FieldValue& value) {
        auto* b = dynamic_cast<PostProcessingBehaviour*>(&c);
        const auto* object = std::get_if<std::shared_ptr<::Engine::Object>>(&value);
        if (b == nullptr || object == nullptr) {
            return false;
        }
        auto typed = std::dynamic_pointer_cast<PostProcessingProfile>(*object);
        if (*object != nullptr && typed == nullptr) {
            return false;
        }
        b->profile = std::move(typed);
        return true;
    };
    ComponentFields::Add("PostProcessingBehaviour", std::move(profile));

    ComponentRegistry::Register<BlurEffect>("BlurEffect");
    ComponentFields::Add("BlurEffect", "downsample", &BlurEffect::downsample);
    ComponentFields::Add("BlurEffect", "blurSize", &BlurEffect::blurSize);
    ComponentFields::Add("BlurEffect", "blurIterations", &BlurEffect::blurIterations);

    ComponentRegistry::Register<QRCodeScanner>("QRCodeScanner");
    ComponentFields::Add("QRCodeScanner", "cameraWidth", &QRCodeScanner::cameraWidth);
    ComponentFields::Add("QRCodeScanner", "cameraHeight", &QRCodeScanner::cameraHeight);
    ComponentFields::Add("QRCodeScanner", "cameraFps", &QRCodeScanner::cameraFps);
    ComponentFields::Add("QRCodeScanner", "interval", &QRCodeScanner::interval);
}
