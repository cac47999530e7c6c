/*
 * Carries a widget's vertices into panel space and emits its triangles for a buffer shared with
 * other widgets. ApplyTransform must run again whenever verts change, or panelVerts no longer
 * matches them.
 */
#include "engine/widgets/UIGeometry.h"

namespace Engine {

void UIGeometry::Clear() {
    verts.clear();
    uvs.clear();
    cols.clear();
    secondaryCols.clear();
    customIndices.clear();
    panelVerts.clear();
}

void UIGeometry::ApplyTransform(const Matrix4x4& widgetToPanel) {
    panelVerts.resize(verts.size());
    for (std::size_t i = 0; i < verts.size(); ++i) {
        panelVerts[i] = widgetToPanel.MultiplyPoint3x4(verts[i]);
    }
}

void UIGeometry::WriteIndices(std::vector<std::uint32_t>& indices, std::uint32_t baseVertex) const {
    const std::size_t count = verts.size();
    if (customIndices.empty()) {
        // Four vertices at base 8 give 8, 9, 10 and 10, 11, 8; one to three left-over vertices
        // make no triangle.
        for (std::size_t quad = 0; quad + 3 < count; quad += 4) {
            const auto v = static_cast<std::uint32_t>(quad) + baseVertex;
            indices.insert(indices.end(), {v, v + 1, v + 2, v + 2, v + 3, v});
        }
        return;
    }
    for (std::size_t i = 0; i + 2 < customIndices.size(); i += 3) {
        const std::uint32_t a = customIndices[i], b = customIndices[i + 1], c = customIndices[i + 2];
        // Checked before the offset is added: with four vertices, index 4 would already be the
        // next widget's first.
        if (a >= count || b >= count || c >= count) {
            continue;
        }
        indices.insert(indices.end(), {a + baseVertex, b + baseVertex, c + baseVertex});
    }
}

}  // namespace Engine
