/*
 * Runs a dimming layer that is either a tinted white widget or the picture of a second camera
 * shown in that widget. maskMode decides where the opacity lives: in the widget's colour for mode
 * 1, in the camera's background colour for mode 2, and the opacity and fade methods branch on it.
 * SetMaskMode swaps the two set-ups and owns the render texture between them, which
 * ReleaseModeTexture detaches and frees. While a main camera exists, LateUpdate keeps the mask
 * camera at its position.
 */
#include "host/render/TutorialMask.h"

#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/tween/TweenManager.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UITexture.h"
#include "engine/widgets/WidgetTweens.h"

using namespace Engine;

namespace {

// A fade shorter than this is no fade.
constexpr float minimumFade = 0.001f;

// Without a main camera the mask camera keeps its own size, as the caller passes that camera as
// the fallback.
float MainOrthographicSize(const Camera& fallback) {
    const Camera* main = Camera::main();
    return main != nullptr ? main->orthographicSize : fallback.orthographicSize;
}

void SetWidgetAlpha(UITexture& widget, float alpha) {
    Color c = widget.color();
    c.a = alpha;
    widget.SetColor(c);
}

Tweener TweenBackground(Camera* camera, Color to, float seconds) {
    // The tween can outlive the camera, so its lambdas hold a weak handle. Once the camera is gone
    // the getter gives a default colour and the setter does nothing.
    Handle<Camera> handle(camera);
    return TweenManager::Instance()
        .To([handle] { return handle ? handle->backgroundColor : Color{}; },
            [handle](Color value) {
                if (Camera* c = handle.Get()) {
                    c->backgroundColor = value;
                }
            },
            to, seconds)
        .SetTarget(static_cast<const Object*>(camera));
}

}  // namespace

TutorialMask::TutorialMask(const TutorialMask& other)
    : Cloneable(other),
      maskTexture(other.maskTexture),
      maskCamera(other.maskCamera),
      maskMode(other.maskMode),
      maskCollider(other.maskCollider),
      width(other.width),
      height(other.height),
      defaultColor(other.defaultColor) {}

// The copy constructor takes over the original's three handles as they are; here the map gets the
// chance to redirect them.
void TutorialMask::RemapReferences(const InstantiateMap& map) {
    map.Remap(maskTexture);
    map.Remap(maskCamera);
    map.Remap(maskCollider);
}

// Sets up the look of mode 1: white texture, default tint, and the mask camera's object switched
// off until a camera mode needs it.
void TutorialMask::Awake() {
    if (UITexture* widget = maskTexture.Get()) {
        maskCollider = Handle<BoxCollider>(widget->gameObject()->GetComponent<BoxCollider>());
        widget->SetMainTexture(Texture2D::whiteTexture());
        widget->SetColor(defaultColor);
    }
    if (Camera* camera = maskCamera.Get()) {
        camera->orthographicSize = MainOrthographicSize(*camera);
        camera->gameObject()->SetActive(false);
    }
}

// Frees the texture made by SetMaskMode. The camera and the widget are detached first, so neither
// is left showing a released texture, and each is touched just when it still holds this very
// texture; a widget that already shows the white one keeps it.
void TutorialMask::ReleaseModeTexture() {
    if (modeTexture == nullptr) {
        return;
    }
    if (Camera* camera = maskCamera.Get(); camera != nullptr && camera->targetTexture == modeTexture) {
        camera->targetTexture = nullptr;
    }
    UITexture* widget = maskTexture.Get();
    if (widget != nullptr && widget->mainTexture() == modeTexture) {
        widget->SetMainTexture(nullptr);
    }
    modeTexture->Release();
    modeTexture = nullptr;
}

void TutorialMask::SetMaskMode(int mode) {
    // Asking for the current mode changes nothing, so the render texture is not rebuilt and a tint
    // set since then stays.
    if (mode == maskMode) {
        return;
    }
    Camera* camera = maskCamera.Get();
    UITexture* widget = maskTexture.Get();
    if (mode == 1) {
        if (camera != nullptr) {
            camera->targetTexture = nullptr;
        }
        // Only the texture this mask made goes; the shared white one and a template's own stay.
        ReleaseModeTexture();
        // This has to follow the release, which sets the widget's texture to null if it was still
        // showing the render texture.
        if (widget != nullptr) {
            widget->SetMainTexture(Texture2D::whiteTexture());
            widget->SetColor(defaultColor);
        }
        if (camera != nullptr) {
            camera->gameObject()->SetActive(false);
        }
    } else {
        if (camera != nullptr) {
            camera->gameObject()->SetActive(true);
        }
        // A second switch into a camera mode replaces the texture; the old one is released.
        ReleaseModeTexture();
        // With an invalid size modeTexture stays null, and the camera and the widget below are
        // both given null.
        if (Texture::IsValidSize(width, height)) {
            modeTexture = MakeObject<RenderTexture>(width, height, 0);
            modeTexture->name = "TutorialMask";
        }
        if (camera != nullptr) {
            camera->targetTexture = modeTexture;
            camera->orthographicSize = MainOrthographicSize(*camera);
        }
        if (widget != nullptr) {
            // White leaves the camera's picture untinted; the dimming now comes from the camera's
            // background colour.
            widget->SetColor(Color::white());
            widget->SetMainTexture(modeTexture);
        }
    }
    maskMode = mode;
}

// The new size reaches the widget and its collider at once, so the touch area matches the picture.
// A render texture already in use keeps its size; width and height are read again at the next
// switch into a camera mode.
void TutorialMask::SetSize(int w, int h) {
    width = w;
    height = h;
    if (UITexture* widget = maskTexture.Get()) {
        widget->SetWidth(w);
        widget->SetHeight(h);
        if (BoxCollider* collider = widget->gameObject()->GetComponent<BoxCollider>()) {
            collider->size = {static_cast<float>(w), static_cast<float>(h), 0.0f};
        }
    }
}

float TutorialMask::Opacity() const {
    if (maskMode == 1) {
        const UITexture* widget = maskTexture.Get();
        return widget != nullptr ? widget->color().a : 0.0f;
    }
    const Camera* camera = maskCamera.Get();
    return camera != nullptr ? camera->backgroundColor.a : 0.0f;
}

// Acts in modes 1 and 2 and ignores the call in others. The rest of the colour is kept.
void TutorialMask::SetOpacity(float value) {
    if (maskMode == 1) {
        if (UITexture* widget = maskTexture.Get()) {
            SetWidgetAlpha(*widget, value);
        }
    } else if (maskMode == 2) {
        if (Camera* camera = maskCamera.Get()) {
            camera->backgroundColor.a = value;
        }
    }
}

bool TutorialMask::SwallowTouches() const {
    const BoxCollider* collider = maskCollider.Get();
    return collider != nullptr && collider->enabled;
}

void TutorialMask::SetSwallowTouches(bool value) {
    // The collider is normally found in Awake; this looks again if the handle is empty, for
    // example when maskTexture was assigned later.
    if (maskCollider.IsEmpty()) {
        if (UITexture* widget = maskTexture.Get()) {
            maskCollider = Handle<BoxCollider>(widget->gameObject()->GetComponent<BoxCollider>());
        }
    }
    if (BoxCollider* collider = maskCollider.Get()) {
        collider->enabled = value;
    }
}

// Fades from nearly clear up to the opacity held at the time of the call, so that opacity must
// already be the wanted one. After a FadeOut it is 0.004, and SetOpacity has to come first. The
// negated test also sends a NaN duration down the early return, which leaves the opacity as it is.
void TutorialMask::FadeIn(float seconds) {
    if (!(seconds > minimumFade)) {
        return;
    }
    if (maskMode == 1) {
        if (UITexture* widget = maskTexture.Get()) {
            // The target is read before the alpha is lowered; the other way round the fade would
            // end where it starts. With the default colour, alpha goes from 0.8 down to 0.004 at
            // once and then back to 0.8 over the given seconds.
            const float target = Opacity();
            SetWidgetAlpha(*widget, fadedAlpha);
            DOFade(widget, target, seconds);
        }
        return;
    }
    if (Camera* camera = maskCamera.Get()) {
        const Color target = camera->backgroundColor;
        camera->backgroundColor.a = fadedAlpha;
        TweenBackground(camera, target, seconds);
    }
}

void TutorialMask::FadeOut(float seconds) {
    // Too short a time, zero, a negative number or NaN puts the end state in place at once instead
    // of starting a tween.
    const bool now = !(seconds > minimumFade);
    if (maskMode == 1) {
        if (UITexture* widget = maskTexture.Get()) {
            if (now) {
                SetWidgetAlpha(*widget, fadedAlpha);
            } else {
                DOFade(widget, fadedAlpha, seconds);
            }
        }
        return;
    }
    if (Camera* camera = maskCamera.Get()) {
        if (now) {
            camera->backgroundColor = Color{0.0f, 0.0f, 0.0f, fadedAlpha};
        } else {
            // Just the alpha differs from the present colour, so the hue holds still during the
            // tween.
            Color target = camera->backgroundColor;
            target.a = fadedAlpha;
            TweenBackground(camera, target, seconds);
        }
    }
}

void TutorialMask::LateUpdate() {
    Camera* camera = maskCamera.Get();
    const Camera* main = Camera::main();
    // The main camera may be the mask camera itself, and then there is nothing to follow.
    if (camera != nullptr && main != nullptr && main != camera) {
        camera->transform()->SetPosition(main->transform()->position());
    }
}

void TutorialMask::OnDestroy() {
    ReleaseModeTexture();
}
