#pragma once

#include <array>
#include <memory>

#include "engine/base/Bounds.h"
#include "engine/base/Color.h"
#include "engine/base/Matrix4x4.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"
#include "engine/widgets/UIGeometry.h"
#include "engine/widgets/UIRect.h"

namespace Engine {

class Material;
class Shader;
class Texture;
class UIDrawCall;
class UIPanel;

// The nine anchor points of a widget's rectangle, numbered as scripts and documents give them.
enum class UIPivot { TopLeft = 0, Top, TopRight, Left, Center, Right, BottomLeft, Bottom, BottomRight };

// x 0 for the left column, 0.5 for the middle, 1 for the right; y 1 for the top row, 0 for the bottom.
Vector2 PivotOffset(UIPivot pivot);

// A rectangle of the UI drawn by the panel above it: colour, alpha, depth (then relative depth)
// among the panel's widgets, size in pixels around a pivot, optional custom corners. Subclasses
// write their geometry in OnFill; the panel calls it only after MarkAsChanged, and batches the
// result into draw calls. A plain UIWidget draws nothing (a container, or a collider's size).
// Owned by its scene object; main thread only.
class UIWidget : public Cloneable<UIWidget, UIRect> {
public:
    UIWidget() = default;
    UIWidget(const UIWidget& other);

    Color color() const { return colorValue; }
    void SetColor(Color value);
    float alpha() const override { return colorValue.a; }
    void SetAlpha(float value) override;
    // The colour geometry is drawn with: own colour, final alpha.
    Color drawingColor() {
        Color c = colorValue;
        c.a = finalAlpha();
        return c;
    }

    int depth() const { return depthValue; }
    void SetDepth(int value);
    // Second sort key among widgets of equal depth, before the material.
    int relativeDepth() const { return relativeDepthValue; }
    void SetRelativeDepth(int value);

    int width() const { return widthValue; }
    int height() const { return heightValue; }
    // Clamped to the minimum size; a size that changes moves the collider with it.
    void SetWidth(int value);
    void SetHeight(int value);
    void SetDimensions(int width, int height);
    Vector2 localSize() const { return {static_cast<float>(widthValue), static_cast<float>(heightValue)}; }
    virtual int minWidth() const { return 2; }
    virtual int minHeight() const { return 2; }

    UIPivot pivot() const { return pivotValue; }
    // Keeps the rectangle where it is on screen by moving the transform.
    void SetPivot(UIPivot value);
    // Changes the pivot without moving the transform: the rectangle moves instead.
    void SetRawPivot(UIPivot value);
    Vector2 pivotOffset() const { return PivotOffset(pivotValue); }

    // While on, the local corners are (x, y), (x, w), (z, w), (z, y) of customCorner.
    bool useCustomCorner() const { return customCornerOn; }
    void SetUseCustomCorner(bool value);
    Vector4 customCorner() const { return customCornerValue; }
    void SetCustomCorner(Vector4 value);

    // The drawn rectangle in local pixels: left, bottom, right, top.
    virtual Vector4 drawingDimensions() const;
    // Bottom left, top left, top right, bottom right.
    std::array<Vector3, 4> localCorners() const;
    std::array<Vector3, 4> worldCorners() const;

    virtual std::shared_ptr<Material> material() const { return materialValue; }
    virtual void SetMaterial(std::shared_ptr<Material> value);
    virtual std::shared_ptr<Texture> mainTexture() const;
    virtual void SetMainTexture(std::shared_ptr<Texture> value) { (void)value; }
    virtual std::shared_ptr<Shader> shader() const;
    // Left, bottom, right, top border in pixels (sliced sprites).
    virtual Vector4 border() const { return {}; }

    // Asks the panel to fill this widget's geometry again.
    void MarkAsChanged();
    // Resizes to the natural size of what it shows.
    virtual void MakePixelPerfect();

    // Box colliders on this object follow the widget's rectangle while set.
    bool autoResizeBoxCollider = false;
    void ResizeCollider();

    UIPanel* panel() const;
    UIDrawCall* drawCall() const;
    const UIGeometry& geometry() const { return geometryValue; }
    UIGeometry& geometry() { return geometryValue; }
    bool isVisible() const;

    void Invalidate(bool includeChildren) override;

    // Fills the geometry in local pixels; called by the panel when the widget changed.
    virtual void OnFill(UIGeometry& geometry) { (void)geometry; }

    // The box around the corners of the active widgets on `content` and below it (only those on
    // `content` itself when `includeChildren` is false), in `relativeTo`'s space; empty at the
    // origin when there are none.
    static Bounds CalculateRelativeWidgetBounds(const Transform* relativeTo, const Transform* content,
                                                bool includeChildren = true);

    // Leaves the panel (its draw call refills without this widget); the next MarkAsChanged or
    // enable joins again.
    void RemoveFromPanel();

    // Depth, then relative depth, then material: the panel's draw order.
    static int FullCompareFunc(const UIWidget& left, const UIWidget& right);

protected:
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    // A widget whose geometry follows something outside it (a mesh, a skeleton) returns true to be
    // filled again at every panel update.
    virtual bool alwaysChanged() const { return false; }
    // After SetDimensions changed the size (a label that wraps lays out again at once).
    virtual void OnResize() {}
    // Material, texture or shader changed: the panel must batch again.
    void MaterialChanged();

private:
    friend class UIPanel;
    friend class UIDrawCall;

    // Panel side: refills when changed, re-transforms when moved; true when panelVerts changed.
    bool UpdateGeometry(const Matrix4x4& panelWorldToLocal);
    void CreatePanel();

    Color colorValue = Color::white();
    int depthValue = 0;
    int relativeDepthValue = 0;
    int widthValue = 100;
    int heightValue = 100;
    UIPivot pivotValue = UIPivot::Center;
    bool customCornerOn = false;
    Vector4 customCornerValue;
    std::shared_ptr<Material> materialValue;

    UIGeometry geometryValue;
    Handle<UIPanel> panelValue;
    Handle<UIDrawCall> drawCallValue;
    // Where this widget's vertices sit in its draw call's buffers.
    std::size_t drawCallOffset = 0;
    std::size_t drawCallCount = 0;
    bool changed = true;
    bool filledVisible = false;
    Matrix4x4 lastWorld;
    bool transformKnown = false;
    // The parent when the widget last found its panel; compared only, never dereferenced.
    const Transform* parentSeen = nullptr;
};

}  // namespace Engine
