#include "host/scene/BatchUtil.h"

#include "engine/scene/Transform.h"

namespace GameCore {
namespace {

constexpr std::size_t InitialEntries = 256;
constexpr std::size_t GrowthSlack = 32;

std::shared_ptr<BatchUtil::FloatArray>& Shared() {
    static std::shared_ptr<BatchUtil::FloatArray> shared = std::make_shared<BatchUtil::FloatArray>(InitialEntries);
    return shared;
}

}  // namespace

const std::shared_ptr<BatchUtil::FloatArray>& BatchUtil::batchGetPositions(
    std::span<::Engine::Transform* const> transforms) {
    std::shared_ptr<FloatArray>& shared = Shared();
    const std::size_t needed = transforms.size() * 2;
    if (shared->size() < needed) {
        // A fresh array: a script still holding the old one keeps its (now stale) values.
        shared = std::make_shared<FloatArray>(needed + GrowthSlack);
    }
    float* out = shared->data();
    for (::Engine::Transform* transform : transforms) {
        ::Engine::Vector3 p = transform != nullptr ? transform->position() : ::Engine::Vector3{};
        *out++ = p.x;
        *out++ = p.y;
    }
    return shared;
}

const std::shared_ptr<BatchUtil::FloatArray>& BatchUtil::cachedV2List() { return Shared(); }

void BatchUtil::Reset() { Shared() = std::make_shared<FloatArray>(InitialEntries); }

}  // namespace GameCore
