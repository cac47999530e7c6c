/*
 * Takes a still picture of what a camera sees and puts it on a quad parented to the same object.
 * Capture renders the camera once into a kept render texture, builds the quad if there is none,
 * and hands the texture to the quad's material. Later captures reuse both, and Stop gives both up,
 * so the next Capture starts afresh.
 */
#include "host/render/ScreenCapture.h"

#include <cstdint>

#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"

using namespace Engine;

void ScreenCapture::Start() {
    mCamera = Handle<Camera>(gameObject()->GetComponent<Camera>());
}

GameObject* ScreenCapture::Capture() {
    // Capture may be called before Start has run, so an empty handle is filled here as well.
    if (mCamera.IsEmpty()) {
        mCamera = Handle<Camera>(gameObject()->GetComponent<Camera>());
    }
    Camera* camera = mCamera.Get();
    if (camera == nullptr) {
        Log::Error("ScreenCapture.Capture: no camera on \"" + gameObject()->name + "\"");
        return nullptr;
    }
    // The screen size is read just when the texture is made. After a change of resolution, Stop
    // has to come before the next Capture for the texture and the quad to take the new size.
    if (renderTexture == nullptr) {
        if (!Texture::IsValidSize(Screen::width(), Screen::height())) {
            Log::Error("ScreenCapture.Capture: no screen to capture");
            return nullptr;
        }
        renderTexture = MakeObject<RenderTexture>(Screen::width(), Screen::height(), 24);
        renderTexture->name = "ScreenCapture";
    }
    // The target is set for this one explicit Render and then cleared, so later frames of the
    // camera do not overwrite the kept picture.
    camera->targetTexture = renderTexture;
    camera->Render();
    camera->targetTexture = nullptr;

    GameObject* quad = canvas.Get();
    if (quad == nullptr) {
        quad = GameObject::Create("canvas");
        quad->transform()->SetParent(transform(), false);
        quad->transform()->SetLocalPosition({});
        quad->transform()->SetLocalScale({1, 1, 1});
        // The orthographic size is half the height of the view, so h and w are half extents. With
        // a 1280 x 720 screen and a size of 1, w is about 1.78 and the quad spans -1.78 to 1.78 by
        // -1 to 1.
        const float h = camera->orthographicSize;
        const float w = static_cast<float>(Screen::width()) / static_cast<float>(Screen::height()) * h;
        auto mesh = MakeObject<Mesh>();
        mesh->vertices = {{-w, -h, 0}, {-w, h, 0}, {w, h, 0}, {w, -h, 0}};
        mesh->uv = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
        mesh->colors = {Color::white(), Color::white(), Color::white(), Color::white()};
        // The corners run from lower left through upper left and upper right to lower right; the
        // two triangles share the diagonal from corner 0 to corner 2.
        const std::uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
        (void)mesh->SetTriangles(std::span<const std::uint32_t>(triangles));
        mesh->RecalculateBounds();
        quad->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
        quad->AddComponent<MeshRenderer>();
        canvas = Handle<GameObject>(quad);
    }
    auto* renderer = quad->GetComponent<MeshRenderer>();
    // The material is made once per quad; a repeated capture just sets the texture again.
    if (renderer->sharedMaterial() == nullptr) {
        renderer->SetSharedMaterial(MakeObject<Material>(Shader::Find("Unlit/Transparent Colored")));
    }
    renderer->sharedMaterial()->SetTexture("_MainTex", renderTexture);
    return quad;
}

// Can be called repeatedly, and OnDestroy calls it too: a second call finds no texture and no quad
// and does nothing.
void ScreenCapture::Stop() {
    if (renderTexture != nullptr) {
        renderTexture->Release();
        renderTexture = nullptr;
    }
    if (GameObject* quad = canvas.Get()) {
        Object::DestroyImmediate(quad);
    }
    canvas.Reset();
}
