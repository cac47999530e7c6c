/*
 * Draws one object at a time through a camera found among its children into an off-screen target,
 * and hands out copies of the picture. ResetProperties looks up the camera, so SetOffset and the
 * render methods have nothing to work on until it has run, directly or through SetSize. The
 * working target curRt is created on demand and replaced after each copy.
 */
#include "host/render/DynamicTexture.h"

#include <cmath>

#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

using namespace Engine;

// Creates the target on first use, rounding the size to whole pixels. For an invalid size it stays
// null, and the next call tries and logs again. The result refers to curRt itself, so it changes
// when the target is released.
const std::shared_ptr<RenderTexture>& DynamicTexture::targetRt() {
    if (curRt == nullptr) {
        const int w = static_cast<int>(std::lround(size.x));
        const int h = static_cast<int>(std::lround(size.y));
        if (Texture::IsValidSize(w, h)) {
            curRt = MakeObject<RenderTexture>(w, h, 0);
            curRt->name = "DynamicTexture";
        } else {
            Log::Error("DynamicTexture: no texture of " + std::to_string(w) + " x " + std::to_string(h));
        }
    }
    return curRt;
}

void DynamicTexture::ReleaseTarget() {
    if (curRt != nullptr) {
        curRt->Release();
        curRt = nullptr;
    }
}

void DynamicTexture::ResetProperties() {
    rtCamera = Handle<Camera>(gameObject()->GetComponentInChildren<Camera>(true));
    // The orthographic size is half the visible height: 400 pixels give 2, so 4 units are seen.
    if (Camera* camera = rtCamera.Get()) {
        // One world unit shows 100 pixels.
        camera->orthographicSize = size.y / 200.0f;
    }
    ResetRenderTexture();
}

void DynamicTexture::ResetRenderTexture() {
    ReleaseTarget();
    const std::shared_ptr<RenderTexture>& target = targetRt();
    if (Camera* camera = rtCamera.Get()) {
        camera->targetTexture = target;
    }
}

void DynamicTexture::SetSize(int w, int h) {
    // Stored first, since ResetProperties derives both the camera's extent and the new target from
    // it.
    size = {static_cast<float>(w), static_cast<float>(h)};
    ReleaseTarget();
    ResetProperties();
}

void DynamicTexture::SetLayerRecursively(GameObject* object, int layer) {
    if (object == nullptr) {
        return;
    }
    object->layer = layer;
    Transform* t = object->transform();
    for (std::size_t i = 0; i < t->childCount(); ++i) {
        SetLayerRecursively(t->GetChild(i)->gameObject(), layer);
    }
}

void DynamicTexture::RemoveCurrentObject() {
    if (GameObject* shown = rootObject.Get()) {
        Object::DestroyImmediate(shown);
    }
    rootObject.Reset();
}

// Takes the object over: it is destroyed when another replaces it or null is passed, which just
// clears the view.
void DynamicTexture::SetObject(GameObject* object) {
    // Showing the object already shown keeps it; removing it first would destroy it.
    if (object != nullptr && object == rootObject.Get()) {
        return;
    }
    RemoveCurrentObject();
    if (object == nullptr) {
        return;
    }
    SetLayerRecursively(object, dynamicLayer);
    object->transform()->SetPosition({});
    object->transform()->SetParent(transform(), true);
    rootObject = Handle<GameObject>(object);
}

void DynamicTexture::SetOffset(float x, float y) {
    if (Camera* camera = rtCamera.Get()) {
        // Depth is kept, so the offset only pans the camera.
        const float z = camera->transform()->localPosition().z;
        camera->transform()->SetLocalPosition({x, y, z});
    }
}

// On true, curRt is not null, which both callers rely on when they read its width and height.
bool DynamicTexture::RenderOnce() {
    Camera* camera = rtCamera.Get();
    if (camera == nullptr || targetRt() == nullptr) {
        Log::Error("DynamicTexture: no camera to render with");
        return false;
    }
    camera->targetTexture = curRt;
    camera->Render();
    return true;
}

std::shared_ptr<RenderTexture> DynamicTexture::Render() {
    if (!RenderOnce()) {
        return nullptr;
    }
    // The copy must be made before ResetRenderTexture, which releases curRt and gives the camera a
    // new one. The caller's picture is thus independent of later renders.
    auto copy = MakeObject<RenderTexture>(curRt->width(), curRt->height(), 0);
    Graphics::Blit(curRt.get(), copy.get());
    ResetRenderTexture();
    return copy;
}

std::shared_ptr<Texture2D> DynamicTexture::RenderToTexture2D() {
    if (!RenderOnce()) {
        return nullptr;
    }
    auto texture = MakeObject<Texture2D>(curRt->width(), curRt->height(), "DynamicTexture");
    // The active target is shared state, so it is put back once the pixels have been read.
    RenderTexture* previous = RenderTexture::active();
    RenderTexture::SetActive(curRt.get());
    (void)texture->ReadPixels({0, 0, curRt->width(), curRt->height()}, 0, 0);
    texture->Apply();
    RenderTexture::SetActive(previous);
    ResetRenderTexture();
    return texture;
}

void DynamicTexture::Dispose() {
    // OnDestroy may release again; with curRt already null that does nothing.
    ReleaseTarget();
    Object::DestroyImmediate(gameObject());
}

void DynamicTexture::OnDestroy() {
    // Compared before the release, which sets curRt to null. A target that someone else gave the
    // camera is left in place.
    if (Camera* camera = rtCamera.Get(); camera != nullptr && camera->targetTexture == curRt) {
        camera->targetTexture = nullptr;
    }
    ReleaseTarget();
}
