#pragma once

#include <memory>
#include <string>

#include "engine/base/Object.h"
#include "engine/postfx/PostProcessingContext.h"

namespace Engine {
class Material;
class RenderTexture;
}  // namespace Engine

namespace Engine::PostFx {

// An effect of the stack, bound before each frame to its profile entry and the camera's context.
// Effects prepare the shared uber material: keywords, properties and textures they render.
// Objects, so scripts hold them weakly; the behaviour owns them.
class PostProcessingComponentBase : public Object {
public:

    // The class name without namespace, as GetComponentByType knows it.
    virtual std::string typeName() const = 0;
    // The model is enabled and the context not interrupted.
    virtual bool active() = 0;
    // Called in frame order when active; source is the camera's picture.
    virtual void Prepare(RenderTexture& source, const std::shared_ptr<Material>& uber) = 0;
    virtual void ResetHistory() {}

    void Init(PostProcessingContext& value) { context = &value; }

protected:
    PostProcessingContext* context = nullptr;
};

template <class Model>
class PostProcessingComponent : public PostProcessingComponentBase {
public:
    void Bind(Model* value) { model = value; }
    bool active() override { return model != nullptr && model->enabled && context != nullptr && !context->interrupted; }

protected:
    Model* model = nullptr;
};

}  // namespace Engine::PostFx
