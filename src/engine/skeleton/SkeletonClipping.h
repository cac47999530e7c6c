#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector2.h"

namespace Engine {

class ClippingAttachment;
class Slot;

// Cuts triangles to the polygon of a clipping attachment while it is active (from its slot to
// its end slot in draw order). The polygon may be concave: it is split into triangles once per
// clip start and every triangle is cut against each piece.
class SkeletonClipping {
public:
    void ClipStart(const Slot& slot, const ClippingAttachment& clip);
    // Ends the clip after the slot that closes it (or unconditionally with nullptr).
    void ClipEnd(const Slot* slot);
    bool IsClipping() const { return active; }

    // Clips a triangle list; results replace the out lists.
    void ClipTriangles(const float* positions, const float* uvs, const std::uint16_t* triangles, int triangleCount,
                       Color32 color);
    std::vector<float> clippedVertices;
    std::vector<float> clippedUVs;
    std::vector<std::uint32_t> clippedTriangles;

private:
    bool active = false;
    int endSlot = -1;
    const ClippingAttachment* attachment = nullptr;
    // Counter-clockwise triangles of the clip polygon, three points each.
    std::vector<Vector2> pieces;
    std::vector<float> polygon;
    std::vector<Vector2> work, scratch;
};

}  // namespace Engine
