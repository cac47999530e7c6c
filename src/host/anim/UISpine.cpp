/*
 * Splits one skeleton's generated mesh among child widgets and keeps them in step with it. Enabled
 * UISpines sit in a static list; the LateUpdate hook walks it, and each one compares its sub-mesh
 * and material counts with the last ones seen, rebuilds its children on a difference and then
 * syncs their materials. When a panel fills, each child reads the generator's shared buffers
 * through its owner and copies out its own run of vertices. The position in uiRenderList is the
 * sub-mesh index, which creation, depth and drawing rely on.
 */
#include "host/anim/UISpine.h"

#include <algorithm>
#include <string>

#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/widgets/UIGeometry.h"
#include "host/anim/UIMeshRenderer.h"

using namespace Engine;

namespace {

// OnFill skips a child whose alpha is at or below this, so a waiting child set to exactly this
// value adds no geometry.
constexpr float WaitingAlpha = 0.001f;

// The enabled UISpines, in the order they were enabled; the late step walks them.
std::vector<Handle<UISpine>>& Live() {
    static std::vector<Handle<UISpine>> live;
    return live;
}

// Numbers start at 1, so index 0 gives UISpineMesh_1. CreateChild finds copied children by this
// name, so both sides must keep the same format.
std::string ChildName(int index) { return "UISpineMesh_" + std::to_string(index + 1); }

}  // namespace

// ---- UISpine

SkeletonMeshGenerator* UISpine::spineMeshGenerator() const {
    // The pointer leads into the skeleton component itself, so it is fetched through the handle on
    // each call and not stored.
    SkeletonComponent* s = skeletonValue.Get();
    return s != nullptr ? &s->meshGenerator : nullptr;
}

SkeletonRendererBuffers* UISpine::spineMeshRendererBuffers() const {
    SkeletonComponent* s = skeletonValue.Get();
    return s != nullptr ? &s->rendererBuffers : nullptr;
}

SkeletonRenderInstructions* UISpine::spineCurrentInstructions() const {
    SkeletonComponent* s = skeletonValue.Get();
    return s != nullptr ? &s->currentInstructions : nullptr;
}

int UISpine::subMeshCount() const {
    // Without a skeleton the count is 0, which makes a rebuild put every existing child into
    // waiting.
    const SkeletonRenderInstructions* i = spineCurrentInstructions();
    return i != nullptr ? static_cast<int>(i->submeshInstructions.size()) : 0;
}

int UISpine::subMaterialCount() const {
    const SkeletonRendererBuffers* b = spineMeshRendererBuffers();
    return b != nullptr ? static_cast<int>(b->submeshMaterials.size()) : 0;
}

void UISpine::Awake() {
    // Binding comes first because the counts used by the rebuild are read through skeletonValue.
    BindSkeleton();
    UpdateUISpineMeshRenderers();
}

void UISpine::BindSkeleton() {
    auto* skeleton = gameObject()->GetComponent<SkeletonComponent>();
    skeletonValue = Handle<SkeletonComponent>(skeleton);
    if (skeleton != nullptr) {
        skeleton->useForUi = true;
    }
    // A disabled renderer in place keeps the skeleton from adding an enabled one when it
    // initialises later: the widgets draw it.
    auto* renderer = gameObject()->GetComponent<MeshRenderer>();
    if (renderer == nullptr && skeleton != nullptr) {
        renderer = gameObject()->AddComponent<MeshRenderer>();
    }
    if (renderer != nullptr) {
        renderer->SetEnabled(false);
    }
}

void UISpine::OnEnable() {
    Live().emplace_back(this);
    // The list survives disabling, so this rebuild switches the same children back on, both drawn
    // and waiting ones.
    if (!listDropped) {
        UpdateUISpineMeshRenderers();
    }
}

void UISpine::OnDisable() {
    // Handles whose UISpine is already gone are dropped in the same pass.
    std::erase_if(Live(), [this](const Handle<UISpine>& h) { return h.Get() == this || h.Get() == nullptr; });
    for (const Handle<UISpineMeshRenderer>& handle : uiRenderList) {
        if (UISpineMeshRenderer* child = handle.Get()) {
            child->gameObject()->SetActive(false);
        }
    }
}

void UISpine::OnDestroy() {
    for (const Handle<UISpineMeshRenderer>& handle : uiRenderList) {
        if (UISpineMeshRenderer* child = handle.Get()) {
            // This destroys the widget component and not its game object, which stays under this
            // transform for CreateChild to find by name.
            Object::Destroy(child);
        }
    }
    uiRenderList.clear();
    // From here on UpdateUISpineMeshRenderers returns at once, so no later call can fill the list
    // again.
    listDropped = true;
    lastSubMeshCount = 0;
    lastSubMaterialCount = 0;
    skeletonValue = {};
}

void UISpine::UpdateUISpineMeshRenderers() {
    if (listDropped) {
        return;
    }
    const int n = subMeshCount();
    // Refresh compares against these two values; if they were not stored here, it would rebuild on
    // every frame.
    lastSubMeshCount = n;
    lastSubMaterialCount = subMaterialCount();
    for (int i = 0; i < n; ++i) {
        const auto at = static_cast<std::size_t>(i);
        // A slot can hold a dead handle when its child was destroyed elsewhere; CreateChild then
        // refills that same slot.
        UISpineMeshRenderer* child = at < uiRenderList.size() ? uiRenderList[at].Get() : nullptr;
        if (child == nullptr) {
            child = CreateChild(i);
        }
        child->Init(this, i);
        child->SetAlpha(1);
        child->gameObject()->SetActive(true);
    }
    // When the count falls from 3 to 2, children 0 and 1 are drawn and child 2 waits; when it
    // returns to 3, child 2 gets alpha 1 again and no object is made.
    for (std::size_t i = static_cast<std::size_t>(n); i < uiRenderList.size(); ++i) {
        if (UISpineMeshRenderer* child = uiRenderList[i].Get()) {
            child->SetAlpha(WaitingAlpha);
            child->gameObject()->SetActive(true);
        }
    }
}

// Finds or makes the child for one sub-mesh, then applies the depth, size and corner settings in
// either case, since an adopted child may carry other values. The index must not exceed the list's
// size: callers go upwards from 0, so appending puts the child at its own index.
UISpineMeshRenderer* UISpine::CreateChild(int index) {
    const std::string name = ChildName(index);
    UISpineMeshRenderer* child = nullptr;
    // A copy of this object brings copies of the children, and a child whose widget was destroyed
    // leaves its object: take those instead of adding more.
    Transform* t = transform();
    for (std::size_t c = 0; c < t->childCount() && child == nullptr; ++c) {
        GameObject* object = t->GetChild(c)->gameObject();
        if (object->name != name) {
            continue;
        }
        auto* found = object->GetComponent<UISpineMeshRenderer>();
        // A named object without the widget gets a new one, and a widget with no living owner, or
        // already owned by this, is taken. One that belongs to another living UISpine is passed
        // over and the search goes on.
        if (found == nullptr) {
            child = object->AddComponent<UISpineMeshRenderer>();
        } else if (found->uiSpine.Get() == nullptr || found->uiSpine.Get() == this) {
            child = found;
        }
    }
    if (child == nullptr) {
        GameObject* object = GameObject::Create(name);
        object->layer = gameObject()->layer;
        Transform* ct = object->transform();
        // The local scale, position and rotation are reset after parenting, so the child coincides
        // with this object.
        ct->SetParent(t, false);
        ct->SetLocalScale({1, 1, 1});
        ct->SetLocalPosition({0, 0, 0});
        ct->SetLocalRotation(Quaternion::identity());
        child = object->AddComponent<UISpineMeshRenderer>();
    }
    child->SetDepth(m_depth);
    child->SetRelativeDepth(index);
    // Integer division: a width of 250 gives 2 and a width of 99 gives 0.
    child->SetDimensions(m_width / 100, m_height / 100);
    const auto at = static_cast<std::size_t>(index);
    if (at < uiRenderList.size()) {
        uiRenderList[at] = Handle<UISpineMeshRenderer>(child);
    } else {
        uiRenderList.emplace_back(child);
    }
    PassCorners(*child);
    return child;
}

void UISpine::PassCorners(UISpineMeshRenderer& child) const {
    child.SetUseCustomCorner(mUseCustomCorner);
    child.SetCustomCorner(mCustomCorner);
}

void UISpine::SetUseCustomCorner(bool value) {
    if (value == mUseCustomCorner) {
        return;
    }
    mUseCustomCorner = value;
    for (const Handle<UISpineMeshRenderer>& handle : uiRenderList) {
        if (UISpineMeshRenderer* child = handle.Get()) {
            PassCorners(*child);
        }
    }
}

void UISpine::SetCustomCorner(Vector4 value) {
    mCustomCorner = value;
    for (const Handle<UISpineMeshRenderer>& handle : uiRenderList) {
        if (UISpineMeshRenderer* child = handle.Get()) {
            PassCorners(*child);
        }
    }
}

void UISpine::SetDepth(int value) {
    m_depth = value;
    // The loop runs by index because the list position is also the relative depth, the same value
    // CreateChild gives.
    for (std::size_t i = 0; i < uiRenderList.size(); ++i) {
        if (UISpineMeshRenderer* child = uiRenderList[i].Get()) {
            child->SetDepth(value);
            child->SetRelativeDepth(static_cast<int>(i));
        }
    }
}

void UISpine::SetWidth(int value) {
    m_width = value;
    for (const Handle<UISpineMeshRenderer>& handle : uiRenderList) {
        if (UISpineMeshRenderer* child = handle.Get()) {
            child->SetWidth(value / 100);
        }
    }
}

void UISpine::SetHeight(int value) {
    m_height = value;
    for (const Handle<UISpineMeshRenderer>& handle : uiRenderList) {
        if (UISpineMeshRenderer* child = handle.Get()) {
            child->SetHeight(value / 100);
        }
    }
}

// The order matters: binding a late skeleton changes the counts, the comparison then rebuilds the
// children, and the material pass runs over the finished list.
void UISpine::Refresh() {
    // A skeleton added after this woke is taken when it comes.
    if (skeletonValue.Get() == nullptr && gameObject()->GetComponent<SkeletonComponent>() != nullptr) {
        BindSkeleton();
    }
    if (lastSubMeshCount != subMeshCount() || lastSubMaterialCount != subMaterialCount()) {
        UpdateUISpineMeshRenderers();
    }
    // This runs even when the counts are equal, since a material can be replaced without changing
    // how many there are. Waiting children return early from SyncMaterial.
    for (const Handle<UISpineMeshRenderer>& handle : uiRenderList) {
        if (UISpineMeshRenderer* child = handle.Get()) {
            child->SyncMaterial();
        }
    }
}

void UISpine::LateStep() {
    std::vector<Handle<UISpine>>& live = Live();
    // Dead handles go before the walk, so the erase cannot shift entries while the loop is
    // indexing them.
    std::erase_if(live, [](const Handle<UISpine>& h) { return h.Get() == nullptr; });
    // By index: a rebuild may enable objects, never UISpines, but stay safe if it ever does.
    for (std::size_t i = 0; i < live.size(); ++i) {
        if (UISpine* spine = live[i].Get()) {
            spine->Refresh();
        }
    }
}

Connection UISpine::Attach(Player& player) {
    // The hook is static and serves all enabled UISpines, so a second live connection would
    // refresh each of them twice per frame.
    return player.AddHook(FramePhase::LateUpdate, &UISpine::LateStep);
}

// ---- UISpineMeshRenderer

SkeletonMeshGenerator* UISpineMeshRenderer::spineMeshGenerator() const {
    const UISpine* owner = uiSpine.Get();
    return owner != nullptr ? owner->spineMeshGenerator() : nullptr;
}

SkeletonRendererBuffers* UISpineMeshRenderer::spineMeshRendererBuffers() const {
    const UISpine* owner = uiSpine.Get();
    return owner != nullptr ? owner->spineMeshRendererBuffers() : nullptr;
}

void UISpineMeshRenderer::Init(UISpine* owner, int index) {
    uiSpine = Handle<UISpine>(owner);
    subMeshIndex = index;
    // With fewer materials than sub-meshes the child keeps the material it had. It draws nothing
    // until DrawnSubMesh accepts its index, and SyncMaterial then brings the material.
    if (owner != nullptr && index >= 0 && index < owner->subMaterialCount()) {
        SetMaterial(owner->spineMeshRendererBuffers()->submeshMaterials[static_cast<std::size_t>(index)]);
        MarkAsChanged();
    }
}

int UISpineMeshRenderer::DrawnSubMesh() const {
    const UISpine* owner = uiSpine.Get();
    // Both counts must cover the index: with 3 instructions and 2 materials, child 2 gets -1. A
    // result of 0 or more also means that the owner and its skeleton exist, so callers use those
    // pointers without checking again.
    if (owner == nullptr || subMeshIndex < 0 || subMeshIndex >= owner->subMeshCount() ||
        subMeshIndex >= owner->subMaterialCount()) {
        return -1;
    }
    return subMeshIndex;
}

void UISpineMeshRenderer::SyncMaterial() {
    const int index = DrawnSubMesh();
    if (index < 0) {
        return;
    }
    const std::shared_ptr<Material>& current =
        uiSpine.Get()->spineMeshRendererBuffers()->submeshMaterials[static_cast<std::size_t>(index)];
    // Materials are compared by pointer, so the widget is marked as changed only when another
    // material object takes the slot.
    if (current != material()) {
        SetMaterial(current);
        MarkAsChanged();
    }
}

void UISpineMeshRenderer::OnFill(UIGeometry& geometry) {
    const int index = DrawnSubMesh();
    // This tests the widget's own alpha, which is what the owner sets for waiting; the colours
    // below use finalAlpha instead.
    if (index < 0 || !gameObject()->activeInHierarchy() || alpha() <= WaitingAlpha) {
        return;
    }
    const UISpine* owner = uiSpine.Get();
    const SkeletonMeshGenerator& generator = *owner->spineMeshGenerator();
    const auto& instructions = owner->spineCurrentInstructions()->submeshInstructions;
    const auto sub = static_cast<std::size_t>(index);
    // Without triangles the panel would draw the vertices as quads.
    if (sub >= generator.submeshes.size() || generator.submeshes[sub].empty()) {
        return;
    }
    // Sub-meshes own consecutive runs of the shared buffers: copy this one's run only and move its
    // triangles to start at 0 (one skeleton's children copy the buffer once between them).
    std::size_t start = 0;
    // With vertex counts 4, 6 and 5, sub-mesh 2 starts at 10. A negative count adds nothing, so
    // the start never moves backwards.
    for (std::size_t i = 0; i < sub; ++i) {
        start += static_cast<std::size_t>(std::max(instructions[i].vertexCount, 0));
    }
    // The smallest of the generator's count and the three buffer sizes bounds the copy, so no read
    // passes the end of any buffer.
    const std::size_t used = std::min({static_cast<std::size_t>(std::max(generator.vertexCount(), 0)),
                                       generator.vertexBuffer.size(), generator.uvBuffer.size(),
                                       generator.colorBuffer.size()});
    // A run from 10 with 5 vertices ends at 15, but at 12 when only 12 are usable, which leaves 2
    // vertices.
    const std::size_t end = std::min(start + static_cast<std::size_t>(std::max(instructions[sub].vertexCount, 0)), used);
    // This also catches a start beyond the usable part, where the unsigned end - start would wrap
    // to a huge size.
    if (start >= end) {
        return;
    }
    const auto from = static_cast<std::ptrdiff_t>(start), to = static_cast<std::ptrdiff_t>(end);
    geometry.verts.assign(generator.vertexBuffer.begin() + from, generator.vertexBuffer.begin() + to);
    geometry.uvs.assign(generator.uvBuffer.begin() + from, generator.uvBuffer.begin() + to);
    const float a = finalAlpha();
    geometry.cols.resize(end - start);
    for (std::size_t v = start; v < end; ++v) {
        const Color c = generator.colorBuffer[v];
        // Colours are premultiplied, so all four channels are scaled: at alpha 0.5, red 0.8 with
        // alpha 1 becomes 0.4 with 0.5.
        geometry.cols[v - start] = {c.r * a, c.g * a, c.b * a, c.a * a};
    }
    // Dark colours scale with the light ones, as the skeleton's own premultiplied colours do.
    if (generator.tintBlack() && generator.darkColorBuffer.size() >= end) {
        geometry.secondaryCols.resize(end - start);
        for (std::size_t v = start; v < end; ++v) {
            const Color d = generator.darkColorBuffer[v];
            geometry.secondaryCols[v - start] = {d.r * a, d.g * a, d.b * a, d.a * a};
        }
    }
    // An index below the run wraps to a huge value, which the panel drops with its triangle.
    const std::vector<std::uint32_t>& triangles = generator.submeshes[sub];
    // With a base of 10, index 12 becomes 2, while index 9 becomes 4294967295.
    const auto base = static_cast<std::uint32_t>(start);
    geometry.customIndices.resize(triangles.size());
    std::transform(triangles.begin(), triangles.end(), geometry.customIndices.begin(),
                   [base](std::uint32_t i) { return i - base; });
}

void UISpineMeshRenderer::OnDestroy() {
    SetMaterial(nullptr);
    uiSpine = {};
    // With no owner and an index of -1, DrawnSubMesh rejects this widget, so a late sync or fill
    // does nothing.
    subMeshIndex = -1;
    UIWidget::OnDestroy();
}

// ---- Component types

void RegisterUISpineComponents() {
    ComponentRegistry::Register<UISpine>("UISpine");
    // Fields are bound to the members directly, so setting one does not run its setter;
    // CreateChild passes the stored values on to the children.
    ComponentFields::Add("UISpine", "mUseCustomCorner", &UISpine::mUseCustomCorner);
    ComponentFields::Add("UISpine", "mCustomCorner", &UISpine::mCustomCorner);
    ComponentFields::Add("UISpine", "m_depth", &UISpine::m_depth);
    ComponentFields::Add("UISpine", "m_width", &UISpine::m_width);
    ComponentFields::Add("UISpine", "m_height", &UISpine::m_height);
    ComponentRegistry::Register<UISpineMeshRenderer>("UISpineMeshRenderer");
    ComponentRegistry::Register<UIMeshRenderer>("UIMeshRenderer");
    // The widget fields are read from the UIWidget table as it stands now, so they must already be
    // registered; a field added later would be absent from both types.
    for (const std::string& name : ComponentFields::Names("UIWidget")) {
        ComponentFields::Add("UIMeshRenderer", *ComponentFields::Find("UIWidget", name));
        ComponentFields::Add("UISpineMeshRenderer", *ComponentFields::Find("UIWidget", name));
    }
}
