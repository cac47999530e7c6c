/*
 * Packs the x and y of many transforms into one array that lives for the whole process.
 * batchGetPositions fills it and replaces it when too small, cachedV2List hands out the current
 * one, and Reset swaps in a new one of the initial size.
 */
#include "host/scene/BatchUtil.h"

#include <string>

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
    // A reference to the holder itself, so replacing the array below also changes what
    // cachedV2List returns.
    std::shared_ptr<FloatArray>& shared = Shared();
    const std::size_t needed = transforms.size() * 2;
    // 200 transforms need 400 floats, more than the initial 256, so the new array has 432.
    if (shared->size() < needed) {
        // A fresh array: a script still holding the old one keeps its (now stale) values.
        shared = std::make_shared<FloatArray>(needed + GrowthSlack);
    }
    float* out = shared->data();
    for (std::size_t i = 0; i < transforms.size(); ++i) {
        // Entries before the null one are already overwritten when this throws. The message counts
        // from 1.
        if (transforms[i] == nullptr) {
            throw ::Engine::DestroyedObjectException("BatchUtil.batchGetPositions: transform " + std::to_string(i + 1) +
                                                     " is destroyed");
        }
        ::Engine::Vector3 p = transforms[i]->position();
        *out++ = p.x;
        *out++ = p.y;
    }
    return shared;
}

const std::shared_ptr<BatchUtil::FloatArray>& BatchUtil::cachedV2List() { return Shared(); }

void BatchUtil::Reset() { Shared() = std::make_shared<FloatArray>(InitialEntries); }

}  // namespace GameCore
