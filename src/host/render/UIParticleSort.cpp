/*
 * Keeps an object's particles next to a chosen widget in drawing order. Awake collects the
 * renderers once; Sort and updateByRenderQueue then ask UISortBehavior::TargetQueue for the queue
 * that fits the widget and the side in m_type, and write it to the materials. The two differ in
 * which material they write to.
 */
#include "host/render/UIParticleSort.h"

#include "engine/render/Material.h"
#include "engine/render/ParticleSystem.h"
#include "engine/render/ParticleSystemRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/widgets/UIWidget.h"

using namespace Engine;

void UIParticleSort::Awake() {
    renderers.clear();
    // Particle systems only below the object are not this component's.
    if (gameObject()->GetComponent<ParticleSystem>() == nullptr) {
        return;
    }
    // The argument true brings in inactive children as well, so the choice rests with ActiveBelow.
    // Renderers added or activated after Awake are not picked up.
    for (ParticleSystemRenderer* renderer :
         gameObject()->GetComponentsInChildren<ParticleSystemRenderer>(true)) {
        if (UISortBehavior::ActiveBelow(renderer->gameObject(), gameObject())) {
            renderers.emplace_back(renderer);
        }
    }
}

void UIParticleSort::Sort() {
    const std::optional<int> queue = UISortBehavior::TargetQueue(widgetInFrontOfMe.Get(), m_type);
    // With no queue to aim for, the materials keep the one they have.
    if (!queue) {
        return;
    }
    for (const Handle<ParticleSystemRenderer>& handle : renderers) {
        const ParticleSystemRenderer* renderer = handle.Get();
        // A renderer without a material is skipped, not dereferenced.
        if (renderer == nullptr || renderer->sharedMaterial() == nullptr) {
            continue;
        }
        // A shared material carries the queue to other renderers that use it too.
        renderer->sharedMaterial()->SetRenderQueue(*queue);
    }
}

void UIParticleSort::updateByRenderQueue() {
    const std::optional<int> queue = UISortBehavior::TargetQueue(widgetInFrontOfMe.Get(), m_type);
    if (!queue) {
        return;
    }
    for (const Handle<ParticleSystemRenderer>& handle : renderers) {
        ParticleSystemRenderer* renderer = handle.Get();
        if (renderer == nullptr || renderer->sharedMaterial() == nullptr) {
            continue;
        }
        // Writes to the renderer's own material, so the queue stays with this renderer and others
        // with the same shared material are unaffected.
        if (const std::shared_ptr<Material> own = renderer->material()) {
            own->SetRenderQueue(*queue);
        }
    }
}
