#pragma once

#include "engine/widgets/UIWidget.h"

namespace Engine {
class MeshFilter;
class MeshRenderer;
}  // namespace Engine

// Draws the mesh of the mesh filter on its own object as a widget, with the mesh renderer's
// material, so the mesh sorts and clips with the UI; the renderer is switched off while this is
// enabled. Vertices take the mesh's colours, or the widget's colour when it has none; the mesh's
// triangles are drawn as they are (a mesh without triangles as quads). Filled again at every
// panel update. Main thread only.
class UIMeshRenderer : public ::Engine::Cloneable<UIMeshRenderer, ::Engine::UIWidget> {
public:
    UIMeshRenderer() = default;
    UIMeshRenderer(const UIMeshRenderer& other) : Cloneable(other) {}

    ::Engine::Handle<::Engine::MeshRenderer> mMeshRenderer;
    ::Engine::Handle<::Engine::MeshFilter> mMeshFilter;

    // Takes the renderer's shared material again.
    void RefreshMaterial();
    void OnFill(::Engine::UIGeometry& geometry) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    bool alwaysChanged() const override { return true; }
};
