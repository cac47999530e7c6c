#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Matrix4x4.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"

namespace Engine {

// One widget's geometry: what its OnFill wrote in widget space (pixels), and the same vertices
// carried into its panel's space, which the panel copies into a draw call. Owned by the widget.
class UIGeometry {
public:
    // Filled by OnFill; four vertices per quad (bottom left, top left, top right, bottom right)
    // unless customIndices is set.
    std::vector<Vector3> verts;
    std::vector<Vector2> uvs;
    std::vector<Color> cols;
    // A second colour per vertex for programs that read one (a skeleton's dark colours); empty
    // for none, which draws as black.
    std::vector<Color> secondaryCols;
    // Triangles over this geometry's own verts instead of two per quad, three indices each; the
    // list's size is its count (a last group of fewer than three is ignored).
    std::vector<std::uint32_t> customIndices;

    // verts in the panel's space, written by ApplyTransform.
    std::vector<Vector3> panelVerts;

    bool hasVertices() const { return !verts.empty(); }
    bool hasTransformed() const { return !panelVerts.empty() && panelVerts.size() == verts.size(); }
    void Clear();
    void ApplyTransform(const Matrix4x4& widgetToPanel);
    // Appends this geometry's triangles, offset by `baseVertex`, to `indices`. Indices that reach
    // past the geometry's vertices are dropped with their triangle, so a bad list cannot read
    // another widget's vertices.
    void WriteIndices(std::vector<std::uint32_t>& indices, std::uint32_t baseVertex) const;
};

}  // namespace Engine
