/*
 * Tells the engine which component types can be made by name and which of their members can be
 * reached by name. Each type here goes into ComponentRegistry first and its fields into
 * ComponentFields after, under the same type string. Plain members are added by pointer;
 * AddAccessor and AddObjectAccessor serve where a value must go through a method, be range-checked
 * or change shape. RegisterSceneComponents runs the local helpers together with the registrars of
 * the audio, UI and render utility types.
 */
#include "host/scene/SceneComponents.h"

#include <string>
#include <utility>

#include "engine/audio/AudioSource.h"
#include "engine/render/Camera.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/SortingGroup.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/widgets/UIToolkit.h"
#include "host/render/RenderUtilComponents.h"
#include "host/scene/TransformFollower.h"
#include "host/ui/UIComponents.h"

namespace {

using ::Engine::ComponentField;
using ::Engine::ComponentFields;
using ::Engine::FieldType;
using ::Engine::FieldValue;

// Adds the four fields that the sprite, mesh and line renderers share. T picks the accessors and
// the string picks the entry, and nothing ties the two together, so a caller must pass the name it
// registered T under; a mismatch would file one type's accessors under another type's name.
template <class T>
void AddRendererFields(const char* type) {
    // Named through Renderer rather than T, so the member pointer is the same for each renderer
    // type.
    ComponentFields::Add(type, "sortingOrder", &::Engine::Renderer::sortingOrder);
    ComponentFields::AddAccessor<T, std::string>(
        type, "sortingLayerName", [](const T& r) { return r.sortingLayerName(); },
        [](T& r, const std::string& value) {
            r.SetSortingLayerName(value);
            return true;
        });
    ComponentFields::AddAccessor<T, bool>(
        type, "enabled", [](const T& r) { return r.enabled(); },
        [](T& r, bool value) {
            r.SetEnabled(value);
            return true;
        });
    // The setter of an object accessor takes over a shared pointer and returns nothing, so unlike
    // the clearFlags setter it has no result with which to refuse a value.
    ComponentFields::AddObjectAccessor<T, ::Engine::Material>(
        type, "material", [](const T& r) { return r.sharedMaterial(); },
        [](T& r, std::shared_ptr<::Engine::Material> m) { r.SetSharedMaterial(std::move(m)); });
}

// Local to this source and without arguments; Registrations::RegisterCamera, which takes a
// LuaState, is a different function.
void RegisterCamera() {
    using ::Engine::Camera;
    ::Engine::ComponentRegistry::Register<Camera>("Camera");
    // The string is the lookup key and the pointer is the member. Renaming the member leaves the
    // key as it was, so data authored with that key still matches.
    ComponentFields::Add("Camera", "orthographic", &Camera::orthographic);
    ComponentFields::Add("Camera", "orthographicSize", &Camera::orthographicSize);
    ComponentFields::Add("Camera", "backgroundColor", &Camera::backgroundColor);
    ComponentFields::AddAccessor<Camera, int>(
        "Camera", "clearFlags", [](const Camera& c) { return static_cast<int>(c.clearFlags); },
        [](Camera& c, int value) {
            // Checked before the cast, since the cast itself would accept a number that names no
            // flag. Nothing is the upper bound: its own value passes, while -1 or one more returns
            // false and leaves clearFlags as it was. An enumerator placed after Nothing would be
            // refused until this bound moves.
            if (value < 0 || value > static_cast<int>(::Engine::CameraClearFlags::Nothing)) {
                return false;
            }
            c.clearFlags = static_cast<::Engine::CameraClearFlags>(value);
            return true;
        });
    ComponentFields::Add("Camera", "cullingMask", &Camera::cullingMask);
    ComponentFields::Add("Camera", "depth", &Camera::depth);
    ComponentFields::Add("Camera", "nearClipPlane", &Camera::nearClipPlane);
    ComponentFields::Add("Camera", "farClipPlane", &Camera::farClipPlane);
    ComponentFields::AddAccessor<Camera, ::Engine::Vector4>(
        "Camera", "rect", [](const Camera& c) { return ::Engine::Vector4{c.rect.x, c.rect.y, c.rect.width, c.rect.height}; },
        [](Camera& c, ::Engine::Vector4 v) {
            // The vector's z and w carry width and height: {0, 0.5, 1, 0.25} sets x 0, y 0.5,
            // width 1 and height 0.25. The getter packs them in the same order, so reading and
            // writing back changes nothing.
            c.rect = {v.x, v.y, v.z, v.w};
            return true;
        });
    ComponentFields::Add("Camera", "targetTexture", &Camera::targetTexture);
}

void RegisterRenderers() {
    using namespace ::Engine;
    ComponentRegistry::Register<SpriteRenderer>("SpriteRenderer");
    ComponentFields::Add("SpriteRenderer", "sprite", &SpriteRenderer::sprite);
    ComponentFields::Add("SpriteRenderer", "color", &SpriteRenderer::color);
    ComponentFields::Add("SpriteRenderer", "flipX", &SpriteRenderer::flipX);
    ComponentFields::Add("SpriteRenderer", "flipY", &SpriteRenderer::flipY);
    AddRendererFields<SpriteRenderer>("SpriteRenderer");

    // MeshFilter carries the mesh and gets none of the shared renderer fields; MeshRenderer gets
    // those and nothing else.
    ComponentRegistry::Register<MeshFilter>("MeshFilter");
    ComponentFields::AddObjectAccessor<MeshFilter, Mesh>(
        "MeshFilter", "mesh", [](const MeshFilter& f) { return f.sharedMesh(); },
        [](MeshFilter& f, std::shared_ptr<Mesh> mesh) { f.SetSharedMesh(std::move(mesh)); });
    ComponentRegistry::Register<MeshRenderer>("MeshRenderer");
    AddRendererFields<MeshRenderer>("MeshRenderer");

    ComponentRegistry::Register<LineRenderer>("LineRenderer");
    ComponentFields::Add("LineRenderer", "startWidth", &LineRenderer::startWidth);
    ComponentFields::Add("LineRenderer", "endWidth", &LineRenderer::endWidth);
    ComponentFields::Add("LineRenderer", "widthMultiplier", &LineRenderer::widthMultiplier);
    ComponentFields::Add("LineRenderer", "startColor", &LineRenderer::startColor);
    ComponentFields::Add("LineRenderer", "endColor", &LineRenderer::endColor);
    ComponentFields::Add("LineRenderer", "useWorldSpace", &LineRenderer::useWorldSpace);
    AddRendererFields<LineRenderer>("LineRenderer");

    ComponentRegistry::Register<SortingGroup>("SortingGroup");
    // Written out instead of calling AddRendererFields: enabled is a plain member here, and no
    // material field is added.
    ComponentFields::Add("SortingGroup", "enabled", &SortingGroup::enabled);
    ComponentFields::Add("SortingGroup", "sortingOrder", &SortingGroup::sortingOrder);
    ComponentFields::AddAccessor<SortingGroup, std::string>(
        "SortingGroup", "sortingLayerName", [](const SortingGroup& g) { return g.sortingLayerName(); },
        [](SortingGroup& g, const std::string& value) {
            g.SetSortingLayerName(value);
            return true;
        });
}

void RegisterSkeletons() {
    using namespace ::Engine;
    ComponentRegistry::Register<SkeletonComponent>("SkeletonComponent");
    ComponentFields::Add("SkeletonComponent", "skeletonDataAsset", &SkeletonComponent::skeletonDataAsset);
    ComponentFields::Add("SkeletonComponent", "initialSkinName", &SkeletonComponent::initialSkinName);
    ComponentFields::Add("SkeletonComponent", "AnimationName", &SkeletonComponent::AnimationName);
    ComponentFields::Add("SkeletonComponent", "loop", &SkeletonComponent::loop);
    ComponentFields::Add("SkeletonComponent", "timeScale", &SkeletonComponent::timeScale);
    ComponentFields::Add("SkeletonComponent", "useForUi", &SkeletonComponent::useForUi);
}

void RegisterHostComponents() {
    ::Engine::ComponentRegistry::Register<TransformFollower>("TransformFollower");
    ComponentFields::Add("TransformFollower", "followScale", &TransformFollower::followScale);
    ComponentFields::Add("TransformFollower", "followLocal", &TransformFollower::followLocal);
    ComponentFields::Add("TransformFollower", "followRotation", &TransformFollower::followRotation);
    ComponentFields::Add("TransformFollower", "followOffset", &TransformFollower::followOffset);
    ComponentFields::Add("TransformFollower", "posMultifier", &TransformFollower::posMultifier);
}

}  // namespace

// A type added to one of the helpers above needs no change here; a new helper must be called from
// here to take effect.
void RegisterSceneComponents() {
    RegisterCamera();
    RegisterRenderers();
    ::Engine::AudioSource::Register();
    ::Engine::UIToolkit::RegisterComponentTypes();
    GameCore::RegisterUIComponentTypes();
    RegisterSkeletons();
    RegisterHostComponents();
    RegisterRenderUtilComponents();
}
