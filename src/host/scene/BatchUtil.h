#pragma once

#include <memory>
#include <span>
#include <vector>

namespace Engine {
class Transform;
}

namespace GameCore {

// Reads many world positions in one script call without allocating: the result is one shared
// array, reused and grown only for a larger batch. Main thread only.
class BatchUtil {
public:
    using FloatArray = std::vector<float>;

    // x0, y0, x1, y1 ... of the transforms in the first 2n entries of the shared array, which is
    // returned itself (later entries are left over; the next call overwrites it). A smaller array
    // is first replaced by one of 2n + 32 entries. A null (destroyed) transform throws.
    static const std::shared_ptr<FloatArray>& batchGetPositions(std::span<::Engine::Transform* const> transforms);
    static const std::shared_ptr<FloatArray>& cachedV2List();
    static void Reset();
};

}  // namespace GameCore
