#pragma once

#include <span>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Vector3.h"
#include "engine/render/Renderer.h"

namespace Engine {

// A polyline drawn as one quad per segment in the XY plane, its width and colour running from
// start to end along its length. Draws only with a material.
class LineRenderer : public Cloneable<LineRenderer, Renderer> {
public:
    LineRenderer() = default;
    LineRenderer(const LineRenderer& other) = default;

    int positionCount() const { return static_cast<int>(points.size()); }
    void SetPositionCount(int count) { points.resize(static_cast<std::size_t>(std::max(count, 0))); }
    // Out of range indices are refused with an error line.
    bool SetPosition(int index, Vector3 position);
    Vector3 GetPosition(int index) const;
    void SetPositions(std::span<const Vector3> positions) { points.assign(positions.begin(), positions.end()); }
    const std::vector<Vector3>& positions() const { return points; }

    float startWidth = 1.0f;
    float endWidth = 1.0f;
    float widthMultiplier = 1.0f;
    Color startColor = Color::white();
    Color endColor = Color::white();
    // Positions are world points; otherwise local to the object.
    bool useWorldSpace = true;

    Bounds bounds() const override;
    void Render(RenderContext& context) override;

private:
    std::vector<Vector3> points;
};

}  // namespace Engine
