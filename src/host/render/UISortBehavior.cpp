/*
 * Collects mesh renderers once on waking and then, on every late update, gives their materials a
 * render queue one step from that of a widget's draw call. Sort reads the draw call's queue afresh
 * each time, so the meshes follow when it changes. Renderers added after Awake are not picked up.
 */
#include "host/render/UISortBehavior.h"

#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIDrawCall.h"
#include "engine/widgets/UIPanel.h"
#include "engine/widgets/UIWidget.h"

using namespace Engine;

std::optional<int> UISortBehavior::TargetQueue(const UIWidget* widget, RenderType type) {
    const UIDrawCall* drawCall = widget != nullptr ? widget->drawCall() : nullptr;
    if (drawCall == nullptr) {
        return std::nullopt;
    }
    // With a draw call at queue 3000, FRONT gives 3001 and BACK gives 2999.
    return type == RenderType::FRONT ? drawCall->renderQueue + 1 : drawCall->renderQueue - 1;
}

bool UISortBehavior::ActiveBelow(const GameObject* object, const GameObject* top) {
    for (const Transform* t = object->transform(); t != nullptr; t = t->parent()) {
        if (!t->gameObject()->activeSelf()) {
            return false;
        }
        // Tested after the activity check, so an inactive top also gives false.
        if (t->gameObject() == top) {
            return true;
        }
    }
    return true;
}

void UISortBehavior::Awake() {
    renderers.clear();
    for (MeshRenderer* renderer : gameObject()->GetComponentsInChildren<MeshRenderer>(true)) {
        // The search includes inactive objects, so this test does the filtering.
        if (ActiveBelow(renderer->gameObject(), gameObject())) {
            renderers.emplace_back(renderer);
        }
    }
}

void UISortBehavior::Sort() {
    const std::optional<int> queue = TargetQueue(widgetInFrontOfMe.Get(), m_type);
    // Without a draw call the materials keep the queue they last had.
    if (!queue) {
        return;
    }
    for (const Handle<MeshRenderer>& handle : renderers) {
        MeshRenderer* renderer = handle.Get();
        // A renderer gone or without materials has nothing to sort.
        if (renderer == nullptr || renderer->sharedMaterials().empty()) {
            continue;
        }
        for (const std::shared_ptr<Material>& material : renderer->materials()) {
            if (material != nullptr) {
                material->SetRenderQueue(*queue);
            }
        }
    }
}
