/*
 * Keeps the list of enabled cameras, converts points between world, viewport and screen for an
 * orthographic view, and draws the scene's visible renderers in sorted order. Render drives a
 * frame: CollectRenderers culls, runs the will-render hooks and sorts, then Draw clears and
 * paints, either straight into the target or into a temporary picture that the image effect turns
 * into the target's. The conversions and Draw derive their sizes from pixelRect at each call, so a
 * changed target or rect takes effect without any cache to refresh.
 */
#include "engine/render/Camera.h"

#include <algorithm>
#include <cmath>

#include "engine/render/Graphics.h"
#include "engine/render/Material.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderPipeline.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/SortingGroup.h"
#include "engine/render/SortingLayer.h"
#include "engine/render/detail/Fill.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Transform.h"

namespace Engine {

namespace {

// Enabled cameras in the order they were enabled.
std::vector<Camera*>& Enabled() {
    // The entries are raw pointers, so a camera has to leave through OnDisable before its memory
    // goes.
    static std::vector<Camera*> cameras;
    return cameras;
}

// Sort keys of one renderer, read once so that comparing calls no renderer code. The outer keys
// place a sorting group as a whole among its surroundings, the inner ones order renderers within
// it.
struct SortItem {
    Handle<Renderer> renderer;
    int queue = 0;
    int outerLayer = 0;
    int outerOrder = 0;
    float outerDistance = 0.0f;
    int groupId = 0;
    int innerLayer = 0;
    int innerOrder = 0;
    float distance = 0.0f;
    std::size_t submission = 0;
};

// Compares key by key, the first difference deciding. With equal queue and outer layer, a renderer
// of order 100 inside a group of order 5 draws before a loose one of order 6, because its own
// order counts only after the outer keys.
bool DrawsBefore(const SortItem& a, const SortItem& b) {
    if (a.queue != b.queue) {
        return a.queue < b.queue;
    }
    if (a.outerLayer != b.outerLayer) {
        return a.outerLayer < b.outerLayer;
    }
    if (a.outerOrder != b.outerOrder) {
        return a.outerOrder < b.outerOrder;
    }
    // Back to front: the farther one first.
    if (a.outerDistance != b.outerDistance) {
        return a.outerDistance > b.outerDistance;
    }
    // Keeps two groups with equal outer keys from mixing their renderers.
    if (a.groupId != b.groupId) {
        return a.groupId < b.groupId;
    }
    if (a.innerLayer != b.innerLayer) {
        return a.innerLayer < b.innerLayer;
    }
    if (a.innerOrder != b.innerOrder) {
        return a.innerOrder < b.innerOrder;
    }
    if (a.distance != b.distance) {
        return a.distance > b.distance;
    }
    return a.submission < b.submission;
}

}  // namespace

// The copy draws to the same target texture. It does not join the enabled list here, and
// imageEffect is not among the fields taken over.
Camera::Camera(const Camera& other)
    : Cloneable(other),
      orthographic(other.orthographic),
      orthographicSize(other.orthographicSize),
      backgroundColor(other.backgroundColor),
      clearFlags(other.clearFlags),
      cullingMask(other.cullingMask),
      depth(other.depth),
      rect(other.rect),
      nearClipPlane(other.nearClipPlane),
      farClipPlane(other.farClipPlane),
      targetTexture(other.targetTexture) {}

void Camera::OnEnable() {
    auto& cameras = Enabled();
    // A repeated enable must not list the camera twice, or allCameras would return it twice.
    if (std::find(cameras.begin(), cameras.end(), this) == cameras.end()) {
        cameras.push_back(this);
    }
}

void Camera::OnDisable() { std::erase(Enabled(), this); }

Camera* Camera::main() {
    // With several tagged cameras the one of lowest depth wins, and among equals the one enabled
    // first.
    for (Camera* camera : allCameras()) {
        if (camera->CompareTag("MainCamera")) {
            return camera;
        }
    }
    return nullptr;
}

std::vector<Camera*> Camera::allCameras() {
    std::vector<Camera*> cameras;
    for (Camera* camera : Enabled()) {
        if (!camera->IsDestroyed() && camera->isActiveAndEnabled()) {
            cameras.push_back(camera);
        }
    }
    // The stable sort keeps cameras of equal depth in the order they were enabled. Sorting a copy
    // leaves that order in the list itself untouched.
    std::stable_sort(cameras.begin(), cameras.end(), [](const Camera* a, const Camera* b) { return a->depth < b->depth; });
    return cameras;
}

RenderTexture& Camera::ActiveTarget() const {
    return targetTexture != nullptr ? *targetTexture : RenderPipeline::screen();
}

Rect Camera::pixelRect() const {
    const RenderTexture& target = ActiveTarget();
    const float w = static_cast<float>(target.width()), h = static_cast<float>(target.height());
    // Edges are rounded rather than sizes, so cameras side by side leave no gap or overlap: on a
    // target 101 wide, halves meeting at 50.5 both round to 51 and get widths 51 and 50.
    const float x0 = std::clamp(rect.xMin(), 0.0f, 1.0f) * w, x1 = std::clamp(rect.xMax(), 0.0f, 1.0f) * w;
    const float y0 = std::clamp(rect.yMin(), 0.0f, 1.0f) * h, y1 = std::clamp(rect.yMax(), 0.0f, 1.0f) * h;
    return Rect::MinMaxRect(std::round(x0), std::round(y0), std::round(x1), std::round(y1));
}

int Camera::pixelWidth() const { return static_cast<int>(pixelRect().width); }
int Camera::pixelHeight() const { return static_cast<int>(pixelRect().height); }

float Camera::aspect() const {
    const Rect r = pixelRect();
    return r.height > 0 ? r.width / r.height : 1.0f;
}

// Position and rotation only: a camera under a scaled object (a UI camera below its root) sees
// world units, not its parent's.
Matrix4x4 Camera::worldToCameraMatrix() const {
    return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::one()).inverse();
}

// Scales camera space so that the view fills the pixel rect, with the camera's position at its
// centre. A size of 5 on a full 1920x1080 target gives 1080 / 10 = 108 pixels per unit on both
// axes and puts the centre at (960, 540). A zero size gives scale 0 instead of a division by zero.
Matrix4x4 Camera::worldToPixelMatrix() const {
    const Rect r = pixelRect();
    const float halfHeight = orthographicSize;
    const float halfWidth = orthographicSize * aspect();
    Matrix4x4 toPixels;
    toPixels(0, 0) = halfWidth != 0 ? r.width / (2 * halfWidth) : 0.0f;
    toPixels(1, 1) = halfHeight != 0 ? r.height / (2 * halfHeight) : 0.0f;
    toPixels(0, 3) = r.x + r.width / 2;
    toPixels(1, 3) = r.y + r.height / 2;
    return toPixels * worldToCameraMatrix();
}

Vector3 Camera::WorldToViewportPoint(Vector3 position) const {
    const Vector3 local = worldToCameraMatrix().MultiplyPoint3x4(position);
    const float halfHeight = orthographicSize, halfWidth = orthographicSize * aspect();
    // The camera's centre maps to 0.5: with a size of 5, a local y of 2.5 gives 2.5 / 10 + 0.5 =
    // 0.75. z stays the distance along the camera's axis, which ViewportToWorldPoint needs to get
    // back to the same point.
    return {halfWidth != 0 ? local.x / (2 * halfWidth) + 0.5f : 0.5f,
            halfHeight != 0 ? local.y / (2 * halfHeight) + 0.5f : 0.5f, local.z};
}

Vector3 Camera::ViewportToWorldPoint(Vector3 position) const {
    const float halfHeight = orthographicSize, halfWidth = orthographicSize * aspect();
    const Vector3 local((position.x - 0.5f) * 2 * halfWidth, (position.y - 0.5f) * 2 * halfHeight, position.z);
    return Matrix4x4::TRS(transform()->position(), transform()->rotation(), Vector3::one()).MultiplyPoint3x4(local);
}

Vector3 Camera::ScreenToViewportPoint(Vector3 position) const {
    const Rect r = pixelRect();
    return {r.width != 0 ? (position.x - r.x) / r.width : 0.0f, r.height != 0 ? (position.y - r.y) / r.height : 0.0f,
            position.z};
}

Vector3 Camera::ViewportToScreenPoint(Vector3 position) const {
    const Rect r = pixelRect();
    return {r.x + position.x * r.width, r.y + position.y * r.height, position.z};
}

Vector3 Camera::WorldToScreenPoint(Vector3 position) const {
    return ViewportToScreenPoint(WorldToViewportPoint(position));
}

Vector3 Camera::ScreenToWorldPoint(Vector3 position) const {
    return ViewportToWorldPoint(ScreenToViewportPoint(position));
}

// Works in three passes: cull, run hooks, then read the keys and sort. Hooks may destroy, disable
// or change renderers, so they run only after the scene walk has finished, and handles rather than
// pointers carry the list across them.
std::vector<Renderer*> Camera::CollectRenderers() {
    std::vector<Handle<Renderer>> visible;
    const Matrix4x4 toCamera = worldToCameraMatrix();
    const float halfHeight = orthographicSize, halfWidth = orthographicSize * aspect();
    for (GameObject* root : Scene::Active().GetRootGameObjects()) {
        for (Renderer* renderer : root->GetComponentsInChildren<Renderer>()) {
            const int layer = renderer->gameObject()->layer;
            // The layer range is tested before the shift, since shifting by a negative or too
            // large count is undefined.
            if (!renderer->enabled() || layer < 0 || layer > 31 ||
                (static_cast<unsigned>(cullingMask) & (1u << layer)) == 0 || renderer->SortingMaterial() == nullptr) {
                continue;
            }
            // Outside the view box in camera space: not drawn, no hook.
            const Bounds world = renderer->bounds();
            Bounds local(toCamera.MultiplyPoint3x4(world.center), Vector3::zero());
            // The three bits of corner pick the high or low side per axis: 5 is high x, low y,
            // high z. All eight corners are needed because a rotated camera turns the box.
            for (int corner = 0; corner < 8; ++corner) {
                const Vector3 lo = world.min(), hi = world.max();
                local.Encapsulate(toCamera.MultiplyPoint3x4(
                    {(corner & 1) ? hi.x : lo.x, (corner & 2) ? hi.y : lo.y, (corner & 4) ? hi.z : lo.z}));
            }
            const Vector3 lo = local.min(), hi = local.max();
            // Drops a renderer only when its box lies wholly beyond one side; a box just touching
            // the edge is still drawn.
            if (hi.x < -halfWidth || lo.x > halfWidth || hi.y < -halfHeight || lo.y > halfHeight ||
                hi.z < nearClipPlane || lo.z > farClipPlane) {
                continue;
            }
            visible.emplace_back(renderer);
        }
    }
    for (const Handle<Renderer>& handle : visible) {
        Renderer* renderer = handle.Get();
        if (renderer == nullptr || renderer->gameObject() == nullptr) {
            continue;
        }
        renderer->OnWillRenderObject();
        // The renderer's own hook may have destroyed it, so the handle is asked again before its
        // listeners are fetched.
        if (handle.Get() == nullptr || renderer->gameObject() == nullptr) {
            continue;
        }
        for (WillRenderObjectListener* listener : renderer->gameObject()->GetComponents<WillRenderObjectListener>()) {
            listener->OnWillRenderObject();
        }
    }
    std::vector<SortItem> items;
    items.reserve(visible.size());
    for (std::size_t i = 0; i < visible.size(); ++i) {
        Renderer* renderer = visible[i].Get();
        if (renderer == nullptr || renderer->gameObject() == nullptr || !renderer->enabled()) {
            continue;
        }
        const Material* material = renderer->SortingMaterial();
        if (material == nullptr) {
            continue;
        }
        SortItem item;
        item.renderer = visible[i];
        item.queue = material->renderQueue();
        item.innerLayer = SortingLayer::GetLayerValueFromID(renderer->sortingLayerID());
        item.innerOrder = renderer->sortingOrder;
        // Bounds are read again here, after the hooks, so a renderer moved by one sorts by its new
        // place.
        item.distance = toCamera.MultiplyPoint3x4(renderer->bounds().center).z;
        item.submission = i;
        const SortingGroup* group = renderer->GetComponentInParent<SortingGroup>();
        // A disabled group counts as absent, and the search goes on from its parent. The nearest
        // enabled group decides; groups further up are not looked at.
        while (group != nullptr && !group->enabled) {
            const Transform* parent = group->transform()->parent();
            group = parent != nullptr ? parent->GetComponentInParent<SortingGroup>() : nullptr;
        }
        if (group != nullptr) {
            item.outerLayer = SortingLayer::GetLayerValueFromID(group->sortingLayerID());
            item.outerOrder = group->sortingOrder;
            item.outerDistance = toCamera.MultiplyPoint3x4(group->transform()->position()).z;
            item.groupId = group->GetInstanceID();
        } else {
            // A loose renderer uses its own keys as outer keys, so it competes with whole groups
            // on equal terms.
            item.outerLayer = item.innerLayer;
            item.outerOrder = item.innerOrder;
            item.outerDistance = item.distance;
            item.groupId = 0;
        }
        items.push_back(std::move(item));
    }
    std::stable_sort(items.begin(), items.end(), DrawsBefore);
    std::vector<Renderer*> ordered;
    ordered.reserve(items.size());
    for (const SortItem& item : items) {
        ordered.push_back(item.renderer.Get());
    }
    return ordered;
}

void Camera::Draw(RenderTexture& target, const std::vector<Renderer*>& renderers) {
    // The rect comes from the camera's active target even when target is the effect's source, so
    // both must have the same size.
    const Rect r = pixelRect();
    const RectInt viewport{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.width),
                           static_cast<int>(r.height)};
    target.Create();
    if (clearFlags == CameraClearFlags::SolidColor || clearFlags == CameraClearFlags::Skybox) {
        const Color32 fill(backgroundColor);
        // Filled row by row because the viewport may cover only part of the target's width.
        for (int y = viewport.y; y < viewport.yMax(); ++y) {
            detail::FillPixels(
                target.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(target.width()) + viewport.x,
                static_cast<std::size_t>(viewport.width), fill);
        }
    }
    RenderContext context(target, viewport, worldToPixelMatrix(), this);
    for (Renderer* renderer : renderers) {
        // Drawing one renderer may destroy a later one in the list.
        if (renderer != nullptr && !renderer->IsDestroyed()) {
            renderer->Render(context);
        }
    }
}

void Camera::Render() {
    RenderTexture& target = ActiveTarget();
    target.Create();
    std::vector<Renderer*> renderers = CollectRenderers();
    if (!imageEffect) {
        Draw(target, renderers);
        return;
    }
    std::shared_ptr<RenderTexture> source = RenderTexture::GetTemporary(target.width(), target.height(), target.depth());
    // Without a temporary picture the frame is still drawn, only without the effect.
    if (source == nullptr) {
        Draw(target, renderers);
        return;
    }
    // Clear flags that keep the old image keep it in the effect's source too.
    Graphics::Blit(&target, source.get());
    Draw(*source, renderers);
    // The hook may outlive nothing here: keep it alive while it runs even if it replaces itself.
    ImageEffect effect = imageEffect;
    effect(*source, target);
    // Handed back only after the effect has finished reading it; an effect must not use the source
    // after it returns.
    RenderTexture::ReleaseTemporary(source);
}

}  // namespace Engine
