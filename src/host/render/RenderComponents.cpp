/*
 * Makes two post-processing components and the QR scanner known to the component registry by name,
 * then ties the names of their authored fields to member pointers. Each type is registered before
 * its fields are added, and both calls must spell the type name alike, because the fields are
 * filed under that string.
 */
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

    ComponentRegistry::Register<PostProcessingBehaviour>("PostProcessingBehaviour");
    ComponentFields::Add("PostProcessingBehaviour", "profile", &PostProcessingBehaviour::profile);

    ComponentRegistry::Register<BlurEffect>("BlurEffect");
    ComponentFields::Add("BlurEffect", "downsample", &BlurEffect::downsample);
    ComponentFields::Add("BlurEffect", "blurSize", &BlurEffect::blurSize);
    ComponentFields::Add("BlurEffect", "blurIterations", &BlurEffect::blurIterations);

    // Just the camera settings and the scan interval are authored here. The widget handle, the
    // pixels, the flags and the listeners are run-time state, and Init takes the widget and the
    // listeners.
    ComponentRegistry::Register<QRCodeScanner>("QRCodeScanner");
    ComponentFields::Add("QRCodeScanner", "cameraWidth", &QRCodeScanner::cameraWidth);
    ComponentFields::Add("QRCodeScanner", "cameraHeight", &QRCodeScanner::cameraHeight);
    ComponentFields::Add("QRCodeScanner", "cameraFps", &QRCodeScanner::cameraFps);
    ComponentFields::Add("QRCodeScanner", "interval", &QRCodeScanner::interval);
}
