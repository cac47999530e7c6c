/*
 * Lets particles sort among the widgets of a panel. OnEnable takes the particle renderer's
 * materials into fakeMatList and makes the first one the widget's material; OnFill emits a quad
 * without area, so that a draw call exists; OnWillRenderObject copies that draw call's render
 * queue to the materials. The renderer and the list must share the same material objects, or the
 * queue would not reach the particles.
 */
#include "host/render/UIParticleDepth.h"

#include "engine/render/Material.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/widgets/UIDrawCall.h"
#include "engine/widgets/UIGeometry.h"
#include "engine/widgets/UIPanel.h"

using namespace Engine;

std::shared_ptr<Material> UIParticleDepth::material() const {
    return fakeMatList.empty() ? nullptr : fakeMatList.front();
}

// The list's first entry is what material() returns, so it is updated before the base class is
// told. Setting the same material again does nothing.
void UIParticleDepth::SetMaterial(std::shared_ptr<Material> value) {
    if (fakeMatList.empty()) {
        fakeMatList.resize(1);
    }
    if (fakeMatList.front() != value) {
        fakeMatList.front() = value;
        // The toolkit takes the widget out of its panel and marks it changed.
        UIWidget::SetMaterial(std::move(value));
    }
}

void UIParticleDepth::OnEnable() {
    auto* renderer = gameObject()->GetComponent<ParticleSystemRenderer>();
    psRenderer = Handle<ParticleSystemRenderer>(renderer);
    // Without a particle renderer the base OnEnable is not run either.
    if (renderer == nullptr) {
        return;
    }
    // Filled just once: a widget enabled again, or a copy that brought its list along, keeps the
    // materials it has. Writing the list back makes the renderer draw with these same objects.
    if (fakeMatList.empty()) {
        fakeMatList = renderer->materials();
        renderer->SetSharedMaterials(fakeMatList);
        if (!fakeMatList.empty()) {
            UIWidget::SetMaterial(fakeMatList.front());
            renderer->SetSharedMaterial(fakeMatList.front());
        }
    }
    UIWidget::OnEnable();
}

void UIParticleDepth::OnFill(UIGeometry& geometry) {
    // On a line: no pixels, but a draw call for the material at this depth.
    const Color c = color();
    // Four corners at y = 0 and x from 0 to 3, appended so that geometry already there stays.
    geometry.verts.insert(geometry.verts.end(), {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}});
    geometry.uvs.insert(geometry.uvs.end(), {{0, 0}, {0, 1}, {1, 1}, {1, 0}});
    geometry.cols.insert(geometry.cols.end(), {c, c, c, c});
}

void UIParticleDepth::OnWillRenderObject() {
    const ParticleSystemRenderer* renderer = psRenderer.Get();
    const UIDrawCall* call = drawCall();
    // Until the widget has a draw call there is no queue to copy, and the materials keep their
    // last one.
    if (renderer == nullptr || call == nullptr || renderer->sharedMaterial() == nullptr) {
        return;
    }
    renderQueueFromFakeTex = call->finalRenderQueue();
    for (const std::shared_ptr<Material>& m : fakeMatList) {
        if (m != nullptr) {
            m->SetRenderQueue(renderQueueFromFakeTex);
        }
    }
}
