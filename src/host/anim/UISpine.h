#pragma once

#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Vector4.h"
#include "engine/scene/Behaviour.h"
#include "engine/skeleton/SkeletonComponent.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {
class Player;
}  // namespace Engine

class UISpineMeshRenderer;

// Draws the skeleton on its own object inside the UI: one child widget per sub-mesh (child i
// draws sub-mesh i with its material), so a skeleton sorts between widgets by depth and is
// clipped by its panel. The skeleton's own renderer is switched off. Children are created as the
// sub-mesh count grows and never destroyed while this lives; those past the count wait at alpha
// 0.001. Main thread only.
class UISpine : public ::Engine::Cloneable<UISpine, ::Engine::Behaviour> {
public:
    UISpine() = default;
    // Copies the authored fields; the copy adopts the copied children when it wakes.
    UISpine(const UISpine& other)
        : Cloneable(other),
          mUseCustomCorner(other.mUseCustomCorner),
          mCustomCorner(other.mCustomCorner),
          m_depth(other.m_depth),
          m_width(other.m_width),
          m_height(other.m_height) {}

    // Authored; passed to every child widget.
    bool mUseCustomCorner = false;
    ::Engine::Vector4 mCustomCorner;
    int m_depth = 0;
    // Children get a hundredth of these (rounded toward zero).
    int m_width = 0;
    int m_height = 0;

    int lastSubMeshCount = 0;
    int lastSubMaterialCount = 0;
    std::vector<::Engine::Handle<UISpineMeshRenderer>> uiRenderList;

    // The skeleton on this object and its buffers; null before waking and after destruction.
    ::Engine::SkeletonComponent* spineSkeletonRenderer() const { return skeletonValue.Get(); }
    ::Engine::SkeletonMeshGenerator* spineMeshGenerator() const;
    ::Engine::SkeletonRendererBuffers* spineMeshRendererBuffers() const;
    ::Engine::SkeletonRenderInstructions* spineCurrentInstructions() const;

    int subMeshCount() const;
    int subMaterialCount() const;

    // Makes or reuses one child per current sub-mesh; the rest are kept at alpha 0.001.
    void UpdateUISpineMeshRenderers();

    bool useCustomCorner() const { return mUseCustomCorner; }
    void SetUseCustomCorner(bool value);
    ::Engine::Vector4 customCorner() const { return mCustomCorner; }
    void SetCustomCorner(::Engine::Vector4 value);
    int depth() const { return m_depth; }
    // Child i gets this depth and relative depth i.
    void SetDepth(int value);
    int width() const { return m_width; }
    void SetWidth(int value);
    int height() const { return m_height; }
    void SetHeight(int value);

    // Runs after every LateUpdate (the skeleton's mesh is built) and before the panels fill: a
    // changed sub-mesh or material count rebuilds the children, and each child takes its
    // sub-mesh's current material.
    [[nodiscard]] static ::Engine::Connection Attach(::Engine::Player& player);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    static void LateStep();
    void BindSkeleton();
    void Refresh();
    UISpineMeshRenderer* CreateChild(int index);
    void PassCorners(UISpineMeshRenderer& child) const;

    ::Engine::Handle<::Engine::SkeletonComponent> skeletonValue;
    bool listDropped = false;
};

// One sub-mesh of a UISpine's skeleton as a widget: it copies the vertices its sub-mesh's
// triangles use, with their texture coordinates and colours (times the widget's alpha), and
// hands the panel that sub-mesh's triangles. Filled again at every panel update. Its minimum size
// is 0.
class UISpineMeshRenderer : public ::Engine::Cloneable<UISpineMeshRenderer, ::Engine::UIWidget> {
public:
    UISpineMeshRenderer() = default;
    // A copy belongs to nobody until a UISpine adopts it.
    UISpineMeshRenderer(const UISpineMeshRenderer& other) : Cloneable(other) {}

    ::Engine::Handle<UISpine> uiSpine;
    int subMeshIndex = -1;

    ::Engine::SkeletonMeshGenerator* spineMeshGenerator() const;
    ::Engine::SkeletonRendererBuffers* spineMeshRendererBuffers() const;

    void Init(UISpine* owner, int index);
    // Takes the current material of its sub-mesh when it changed.
    void SyncMaterial();

    int minWidth() const override { return 0; }
    int minHeight() const override { return 0; }
    void OnFill(::Engine::UIGeometry& geometry) override;

protected:
    bool alwaysChanged() const override { return true; }
    void OnDestroy() override;

private:
    // The sub-mesh's instruction index when it exists in the owner's current buffers, else -1.
    int DrawnSubMesh() const;
};

// Registers "UISpine" (authored: mUseCustomCorner, mCustomCorner, m_depth, m_width, m_height),
// "UISpineMeshRenderer" and "UIMeshRenderer" (a widget's authored fields). After the toolkit's
// types. Main thread only.
void RegisterUISpineComponents();
