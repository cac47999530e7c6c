#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "engine/base/Bounds.h"
#include "engine/base/Color.h"
#include "engine/base/Object.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"

namespace Engine {

// Vertices with UVs and colours, and triangle lists per sub-mesh with 32-bit indices. An asset,
// shared through MakeObject. Main thread only.
class Mesh : public Object {
public:
    Mesh() : Object("Mesh") {}

    std::vector<Vector3> vertices;
    // Empty or one per vertex; missing UVs read (0, 0) and missing colours white.
    std::vector<Vector2> uv;
    std::vector<Color> colors;
    // Empty or one per vertex: a second colour for fragment programs that read one (a dark tint).
    std::vector<Color> secondaryColors;

    int vertexCount() const { return static_cast<int>(vertices.size()); }
    int subMeshCount() const { return static_cast<int>(subMeshes.size()); }
    // Growing adds empty sub-meshes; shrinking drops the last ones.
    void SetSubMeshCount(int count);

    // Refused with an error line when the count is not a multiple of 3 or an index is past the
    // vertices; the sub-mesh list grows to reach `subMesh`.
    bool SetTriangles(std::span<const std::uint32_t> triangles, int subMesh = 0);
    bool SetTriangles(std::span<const int> triangles, int subMesh = 0);
    // Every sub-mesh's triangles in order.
    std::vector<std::uint32_t> triangles() const;
    // Empty for a sub-mesh that does not exist.
    const std::vector<std::uint32_t>& GetTriangles(int subMesh) const;

    Bounds bounds() const { return boundsValue; }
    void RecalculateBounds();
    void Clear();

private:
    std::vector<std::vector<std::uint32_t>> subMeshes{1};
    Bounds boundsValue;
};

}  // namespace Engine
