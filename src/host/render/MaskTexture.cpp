/*
 * Keeps a dim layer with holes by drawing hole objects through a camera into a smaller texture
 * that a widget shows at full size. Waking fixes the layer's size and makes the texture; creating
 * or removing holes only raises a change flag on the container. Refresh, run each frame, collects
 * and clears that flag and those of the container's direct children, and renders at most once
 * however many changes came together. The name map serves lookup and removal by name, while the
 * container's children are the full set of holes.
 */
#include "host/render/MaskTexture.h"

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/base/Log.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/ShaderInputs.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UITexture.h"

using namespace Engine;

namespace {

// dst *= 1 - coverage: the dim layer loses colour and alpha where a hole is drawn.
constexpr BlendState eraseBlend{BlendFactor::Zero, BlendFactor::OneMinusSrcAlpha, BlendFactor::Zero,
                                BlendFactor::OneMinusSrcAlpha};

// The source factors are zero, so only the alpha a fragment program returns matters: it is the
// share of the dim layer to take away. Alpha 1 clears a pixel fully, and two overlapping holes of
// 0.5 leave 0.5 * 0.5 = 0.25 of it.
std::shared_ptr<Shader> MakeHoleShader(const char* name, FragmentProgram program) {
    ShaderDefinition definition;
    definition.name = name;
    definition.renderQueue = Shader::queueTransparent;
    definition.properties = {{"_MainTex", ShaderPropertyType::Texture},
                             {"_Color", ShaderPropertyType::Color}};
    ShaderPass pass;
    pass.blend = eraseBlend;
    pass.fragment = std::move(program);
    definition.passes.push_back(std::move(pass));
    return Shader::Register(std::move(definition));
}

void SetLayer(GameObject* object) {
    object->layer = MaskTexture::maskLayer;
}

}  // namespace

// The local static registers the shader on the first call, and later calls return that same one.
// The shape has no texture lookup, so the coverage is uniform apart from vertex alpha.
const std::shared_ptr<Shader>& MaskTexture::HoleShader() {
    static const std::shared_ptr<Shader> shader =
        MakeHoleShader("Hidden/Mask/Hole", [](const FragmentInput& in, const ShaderInputs& inputs) {
            static const int colorId = Shader::PropertyToID("_Color");
            return Color{0, 0, 0, in.color.a * inputs.GetColor(colorId).a};
        });
    return shader;
}

// Coverage is the product of three alphas: with a texel of 0.5, a vertex alpha of 1 and a material
// alpha of 0.5, a quarter of the dim layer goes. Transparent texels leave it untouched.
const std::shared_ptr<Shader>& MaskTexture::SpriteHoleShader() {
    static const std::shared_ptr<Shader> shader =
        MakeHoleShader("Hidden/Mask/Sprite Hole", [](const FragmentInput& in, const ShaderInputs& inputs) {
            static const int mainId = Shader::PropertyToID("_MainTex");
            static const int colorId = Shader::PropertyToID("_Color");
            const float coverage = inputs.Sample(mainId, in.uv).a * in.color.a * inputs.GetColor(colorId).a;
            return Color{0, 0, 0, coverage};
        });
    return shader;
}

// renderTexture and name2hole are left out on purpose of the list and start empty, so the copy
// makes its own texture. The materials are shared with the original. The three handles still point
// at the original's objects until RemapReferences runs.
MaskTexture::MaskTexture(const MaskTexture& other)
    : Cloneable(other),
      renderCamera(other.renderCamera),
      holeMaterial(other.holeMaterial),
      spriteHoleMaterial(other.spriteHoleMaterial),
      containerTransform(other.containerTransform),
      uiTexture(other.uiTexture),
      width(other.width),
      height(other.height),
      downsampling(other.downsampling) {}

// Each handle to a scene object must be listed here; one left out would keep a copy working on the
// original's camera, container or widget.
void MaskTexture::RemapReferences(const InstantiateMap& map) {
    map.Remap(renderCamera);
    map.Remap(containerTransform);
    map.Remap(uiTexture);
}

// The widget's colour alpha is the only store of the opacity, so there is no second value to keep
// in step. Without a widget the result is 0.
float MaskTexture::Opacity() const {
    const UITexture* widget = uiTexture.Get();
    return widget != nullptr ? widget->color().a : 0.0f;
}

// Reads the whole colour back first so that red, green and blue survive the change.
void MaskTexture::SetOpacity(float value) {
    if (UITexture* widget = uiTexture.Get()) {
        Color c = widget->color();
        c.a = value;
        widget->SetColor(c);
    }
}

// Touches count as swallowed while the collider on the widget's own object is enabled; with no
// widget or no collider the answer is false.
bool MaskTexture::SwallowTouches() const {
    const UITexture* widget = uiTexture.Get();
    const BoxCollider* collider =
        widget != nullptr ? widget->gameObject()->GetComponent<BoxCollider>() : nullptr;
    return collider != nullptr && collider->enabled;
}

void MaskTexture::SetSwallowTouches(bool value) {
    UITexture* widget = uiTexture.Get();
    if (BoxCollider* collider =
            widget != nullptr ? widget->gameObject()->GetComponent<BoxCollider>() : nullptr) {
        collider->enabled = value;
    }
}

// The size has to be settled before GetTexture at the end, because the texture is made once and
// does not follow later changes of width or height. The first tagged object that has a UIRoot
// decides; without one the present values stay. For a 720 x 1280 root the layer becomes 724 x
// 1284, and at downsampling 2 the texture is 362 x 642.
void MaskTexture::Awake() {
    if (Transform* container = containerTransform.Get()) {
        container->SetLocalPosition({});
    }
    for (GameObject* object : GameObject::FindGameObjectsWithTag("UIRoot")) {
        if (const UIRoot* root = object->GetComponent<UIRoot>()) {
            // The layer overlaps the screen by 2 pixels on each side.
            width = root->activeWidth() + 4;
            height = root->activeHeight() + 4;
            break;
        }
    }
    if (Camera* camera = renderCamera.Get()) {
        camera->transform()->SetLocalPosition({});
    }
    if (UITexture* widget = uiTexture.Get()) {
        widget->transform()->SetLocalPosition({});
    }
    (void)GetTexture();
}

// Makes the texture on the first successful call and wires it to the camera and the widget; later
// calls return it as it is. A size that cannot be used is logged and gives null, and since nothing
// is stored the next call tries again.
std::shared_ptr<Texture> MaskTexture::GetTexture() {
    if (renderTexture != nullptr) {
        return renderTexture;
    }
    // Integer division rounds down, so a downsampling larger than a side gives 0 and ends in the
    // error branch.
    const int w = width / downsampling;
    const int h = height / downsampling;
    if (w < 1 || h < 1 || !Texture::IsValidSize(w, h)) {
        Log::Error("MaskTexture: no texture of " + std::to_string(w) + " x " + std::to_string(h));
        return nullptr;
    }
    renderTexture = MakeObject<RenderTexture>(w, h, 0);
    renderTexture->name = "MaskTexture";
    if (Camera* camera = renderCamera.Get()) {
        camera->targetTexture = renderTexture;
    }
    if (UITexture* widget = uiTexture.Get()) {
        widget->SetMainTexture(renderTexture);
        // The widget and its collider take the full layer size, not the reduced w and h, so the
        // small texture is stretched and touches are caught over the whole layer.
        widget->SetWidth(width);
        widget->SetHeight(height);
        if (BoxCollider* collider = widget->gameObject()->GetComponent<BoxCollider>()) {
            collider->size = {static_cast<float>(width), static_cast<float>(height), 0.0f};
        }
    }
    return renderTexture;
}

// Raised by hand because a removed hole can no longer report a change itself: Refresh skips
// objects that wait for destruction.
void MaskTexture::MarkChanged() {
    if (Transform* container = containerTransform.Get()) {
        container->hasChanged = true;
    }
}

// The first hole under a name keeps it. A later one with the same name, or one with an empty name,
// is drawn but cannot be reached through the map.
void MaskTexture::Record(const std::string& name, GameObject* hole) {
    if (!name.empty() && name2hole.find(name) == name2hole.end()) {
        name2hole.emplace(name, Handle<GameObject>(hole));
    }
    MarkChanged();
}

// Common start of the circle and rectangle holes: an object under the container with the erasing
// material but no mesh yet. The change flag is already raised here, which is early enough because
// Refresh reads it only after the caller has added the mesh.
GameObject* MaskTexture::NewHole(const std::string& name) {
    GameObject* hole = GameObject::Create(name);
    SetLayer(hole);
    hole->transform()->SetParent(containerTransform.Get(), false);
    hole->transform()->SetLocalPosition({});
    hole->transform()->SetLocalScale({1, 1, 1});
    hole->AddComponent<MeshRenderer>()->SetSharedMaterial(holeMaterial);
    Record(name, hole);
    return hole;
}

GameObject* MaskTexture::CreateCircleHole(int radiusPixel, Vector2 scale, const std::string& name) {
    GameObject* hole = NewHole(name);
    hole->transform()->SetLocalScale({scale.x, scale.y, 0.0f});
    auto mesh = MakeObject<Mesh>();
    constexpr int segments = 30;
    constexpr float step = 0.20943952f;  // 12 degrees
    mesh->vertices.reserve(segments + 1);
    mesh->vertices.push_back({});
    const float r = static_cast<float>(radiusPixel);
    // Vertex 0 is the centre and vertices 1 to 30 are the rim, 12 degrees apart, so 30 steps make
    // the full circle.
    for (int i = 0; i < segments; ++i) {
        const float angle = static_cast<float>(i) * step;
        mesh->vertices.push_back({std::cos(angle) * r, std::sin(angle) * r, 0.0f});
    }
    std::vector<std::uint32_t> triangles;
    triangles.reserve(segments * 3);
    for (std::uint32_t i = 0; i < segments; ++i) {
        // A fan around the centre: i = 0 gives 0, 1, 2, and the last one, i = 29, gives 0, 30, 1,
        // wrapping to the first rim vertex so that no gap stays open.
        triangles.insert(triangles.end(), {0u, i + 1, i + 1 < segments ? i + 2 : 1u});
    }
    (void)mesh->SetTriangles(std::span<const std::uint32_t>(triangles));
    mesh->RecalculateBounds();
    hole->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
    return hole;
}

GameObject* MaskTexture::CreateRectHole(Vector2 sizeInPixel, const std::string& name) {
    GameObject* hole = NewHole(name);
    const float hx = sizeInPixel.x / 2.0f;
    const float hy = sizeInPixel.y / 2.0f;
    auto mesh = MakeObject<Mesh>();
    // Corners lie around the origin, so the hole's position is its middle: 100 x 40 gives x of -50
    // and 50, y of -20 and 20. The two triangles share the diagonal from corner 0 to corner 2.
    mesh->vertices = {{-hx, hy, 0}, {hx, hy, 0}, {hx, -hy, 0}, {-hx, -hy, 0}};
    const std::uint32_t triangles[] = {0, 1, 2, 0, 2, 3};
    (void)mesh->SetTriangles(std::span<const std::uint32_t>(triangles));
    mesh->RecalculateBounds();
    hole->AddComponent<MeshFilter>()->SetSharedMesh(std::move(mesh));
    return hole;
}

// Builds two objects: the outer one carries the caller's scale, rotation and later moves, the
// inner one only the fixed unit conversion. Refresh watches direct children of the container, so
// moves belong on the returned outer object.
GameObject* MaskTexture::CreateSpriteHole(std::shared_ptr<Sprite> sprite, Vector2 scale, float eulerAngle,
                                          const std::string& name) {
    GameObject* hole = GameObject::Create(name);
    SetLayer(hole);
    hole->transform()->SetParent(containerTransform.Get(), false);
    hole->transform()->SetLocalPosition({});
    hole->transform()->SetLocalScale({scale.x, scale.y, 0.0f});
    hole->transform()->SetEulerAngles({0.0f, 0.0f, eulerAngle});
    GameObject* shape = GameObject::Create("spriteHole");
    SetLayer(shape);
    shape->transform()->SetParent(hole->transform(), false);
    shape->transform()->SetLocalPosition({});
    // Sprite units at 100 pixels per unit become UI pixels.
    shape->transform()->SetLocalScale({100, 100, 100});
    auto* renderer = shape->AddComponent<SpriteRenderer>();
    renderer->sprite = std::move(sprite);
    renderer->SetSharedMaterial(spriteHoleMaterial);
    Record(name, hole);
    return hole;
}

GameObject* MaskTexture::GetHoleByName(const std::string& name) const {
    auto it = name2hole.find(name);
    return it != name2hole.end() ? it->second.Get() : nullptr;
}

void MaskTexture::RemoveHoleByName(const std::string& name) {
    auto it = name2hole.find(name);
    if (it == name2hole.end()) {
        return;
    }
    // The handle is read before the erase, which makes the iterator invalid. After it the name is
    // free for a new hole.
    GameObject* hole = it->second.Get();
    name2hole.erase(it);
    if (hole != nullptr) {
        // Out of the picture now: the redraw this frame comes before the object goes.
        hole->SetActive(false);
        Object::Destroy(hole);
    }
    MarkChanged();
}

// Walks the container's children rather than the map, so holes without a recorded name go too.
// Destruction is deferred, so the child list keeps its length while the loop counts through it.
void MaskTexture::RemoveAllHoles() {
    if (Transform* container = containerTransform.Get()) {
        for (std::size_t i = 0; i < container->childCount(); ++i) {
            GameObject* hole = container->GetChild(i)->gameObject();
            hole->SetActive(false);
            Object::Destroy(hole);
        }
    }
    MarkChanged();
    name2hole.clear();
}

void MaskTexture::Refresh() {
    Transform* container = containerTransform.Get();
    bool changed = false;
    if (container != nullptr) {
        changed = container->hasChanged;
        container->hasChanged = false;
        // The loop does not stop at the first change: a flag left standing would cause a needless
        // redraw in the next frame.
        for (std::size_t i = 0; i < container->childCount(); ++i) {
            Transform* child = container->GetChild(i);
            // A hole destroyed this frame is gone from the picture already.
            if (child->gameObject()->IsDestroyPending()) {
                continue;
            }
            if (child->hasChanged) {
                child->hasChanged = false;
                changed = true;
            }
        }
    }
    Camera* camera = renderCamera.Get();
    if (changed && camera != nullptr) {
        camera->Render();
    }
}

void MaskTexture::OnDestroy() {
    if (renderTexture != nullptr) {
        // The camera lets go of the texture before it is released, but only if the target is still
        // this one; a target set by someone else stays.
        if (Camera* camera = renderCamera.Get();
            camera != nullptr && camera->targetTexture == renderTexture) {
            camera->targetTexture = nullptr;
        }
        renderTexture->Release();
        renderTexture = nullptr;
    }
}
