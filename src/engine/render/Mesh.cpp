/*
 * Keeps the triangle lists, checks them against the vertices as they come in and then refreshes
 * the stored bounds. Vertices must be filled before SetTriangles, because indices are compared
 * with the count at that moment. The vertex list is a public field: changing it later neither
 * rechecks the indices nor updates the bounds, so RecalculateBounds has to follow.
 */
#include "engine/render/Mesh.h"

#include <string>

#include "engine/base/Log.h"

namespace Engine {

void Mesh::SetSubMeshCount(int count) {
    subMeshes.resize(static_cast<std::size_t>(std::max(count, 0)));
}

bool Mesh::SetTriangles(std::span<const std::uint32_t> triangles, int subMesh) {
    if (subMesh < 0) {
        Log::Error("Mesh::SetTriangles: sub-mesh " + std::to_string(subMesh) + " is negative");
        return false;
    }
    if (triangles.size() % 3 != 0) {
        Log::Error("Mesh::SetTriangles: " + std::to_string(triangles.size()) + " indices are not whole triangles");
        return false;
    }
    // The whole list is checked before anything is stored, so a refused call changes nothing. With
    // 4 vertices, index 3 passes and 4 is refused.
    for (std::uint32_t index : triangles) {
        if (index >= vertices.size()) {
            Log::Error("Mesh::SetTriangles: index " + std::to_string(index) + " is past the " +
                       std::to_string(vertices.size()) + " vertices");
            return false;
        }
    }
    // Setting sub-mesh 2 on a mesh that has one grows the list to three and leaves sub-mesh 1
    // empty.
    if (static_cast<std::size_t>(subMesh) >= subMeshes.size()) {
        subMeshes.resize(static_cast<std::size_t>(subMesh) + 1);
    }
    subMeshes[static_cast<std::size_t>(subMesh)].assign(triangles.begin(), triangles.end());
    RecalculateBounds();
    return true;
}

bool Mesh::SetTriangles(std::span<const int> triangles, int subMesh) {
    std::vector<std::uint32_t> converted;
    converted.reserve(triangles.size());
    for (int index : triangles) {
        // Caught before the cast, which would turn -1 into 4294967295.
        if (index < 0) {
            Log::Error("Mesh::SetTriangles: index " + std::to_string(index) + " is negative");
            return false;
        }
        converted.push_back(static_cast<std::uint32_t>(index));
    }
    return SetTriangles(std::span<const std::uint32_t>(converted), subMesh);
}

std::vector<std::uint32_t> Mesh::triangles() const {
    std::vector<std::uint32_t> all;
    for (const auto& list : subMeshes) {
        all.insert(all.end(), list.begin(), list.end());
    }
    return all;
}

const std::vector<std::uint32_t>& Mesh::GetTriangles(int subMesh) const {
    // Static, so the returned reference outlives the call.
    static const std::vector<std::uint32_t> none;
    if (subMesh < 0 || static_cast<std::size_t>(subMesh) >= subMeshes.size()) {
        return none;
    }
    return subMeshes[static_cast<std::size_t>(subMesh)];
}

void Mesh::RecalculateBounds() {
    if (vertices.empty()) {
        boundsValue = {};
        return;
    }
    Bounds b(vertices[0], Vector3::zero());
    for (const Vector3& v : vertices) {
        b.Encapsulate(v);
    }
    boundsValue = b;
}

void Mesh::Clear() {
    vertices.clear();
    uv.clear();
    colors.clear();
    secondaryColors.clear();
    // One empty sub-mesh remains, as in a new mesh.
    subMeshes.assign(1, {});
    boundsValue = {};
}

}  // namespace Engine
