/*
 * Keeps a widget's rectangle, colour and sort keys and turns them into geometry for the panel
 * above it. Setters that alter the look set the changed flag and notify the panel, while the depth
 * setters only ask it to sort again. UpdateGeometry then refills through OnFill when the flag is
 * set, or reapplies the matrix when the widget has only moved. CreatePanel and RemoveFromPanel
 * keep the membership in step with enabling, disabling and reparenting.
 */
#include "engine/widgets/UIWidget.h"

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/render/Shader.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/BoxCollider.h"
#include "engine/widgets/UIPanel.h"

namespace Engine {

// Pivots are numbered row by row, three to a row. Right is 5, so column 2 and row 1 give (1, 0.5);
// rows count downwards while y goes up, hence the subtraction.
Vector2 PivotOffset(UIPivot pivot) {
    const int index = static_cast<int>(pivot);
    const int column = index % 3, row = index / 3;
    return {column * 0.5f, 1.0f - row * 0.5f};
}

// Copies the settings only. Geometry, panel and draw call handles keep their defaults, so a copy
// starts outside any panel and joins one in its own OnEnable.
UIWidget::UIWidget(const UIWidget& other)
    : Cloneable(other),
      autoResizeBoxCollider(other.autoResizeBoxCollider),
      colorValue(other.colorValue),
      depthValue(other.depthValue),
      relativeDepthValue(other.relativeDepthValue),
      widthValue(other.widthValue),
      heightValue(other.heightValue),
      pivotValue(other.pivotValue),
      customCornerOn(other.customCornerOn),
      customCornerValue(other.customCornerValue),
      materialValue(other.materialValue) {}

void UIWidget::SetColor(Color value) {
    if (colorValue == value) {
        return;
    }
    const bool alphaChanged = colorValue.a != value.a;
    colorValue = value;
    // A new alpha also concerns the widgets below, so remembered final alphas are dropped before
    // those widgets are marked. Other channels affect this widget alone.
    if (alphaChanged) {
        ForgetFinalAlphas();
        Invalidate(true);
    } else {
        MarkAsChanged();
    }
}

void UIWidget::SetAlpha(float value) {
    Color c = colorValue;
    c.a = value;
    SetColor(c);
}

void UIWidget::SetDepth(int value) {
    if (depthValue == value) {
        return;
    }
    depthValue = value;
    if (UIPanel* p = panel()) {
        p->SetResort();
    }
}

void UIWidget::SetRelativeDepth(int value) {
    if (relativeDepthValue == value) {
        return;
    }
    relativeDepthValue = value;
    if (UIPanel* p = panel()) {
        p->SetResort();
    }
}

void UIWidget::SetWidth(int value) {
    SetDimensions(value, heightValue);
}

void UIWidget::SetHeight(int value) {
    SetDimensions(widthValue, value);
}

void UIWidget::SetDimensions(int width, int height) {
    // Clamping comes before the comparison, so asking for width 0 on a widget already at a minimum
    // of 2 is no change and skips the refill and OnResize.
    width = std::max(width, minWidth());
    height = std::max(height, minHeight());
    if (width == widthValue && height == heightValue) {
        return;
    }
    widthValue = width;
    heightValue = height;
    MarkAsChanged();
    if (autoResizeBoxCollider) {
        ResizeCollider();
    }
    OnResize();
}

void UIWidget::SetPivot(UIPivot value) {
    if (value == pivotValue) {
        return;
    }
    // The shift is measured at the bottom left corner in world space. At scale 1, a widget 100
    // wide going from Center to Left has that corner at -50 before and 0 after, so the transform
    // moves by -50. With custom corners both sets are equal and nothing moves.
    const std::array<Vector3, 4> before = worldCorners();
    pivotValue = value;
    const std::array<Vector3, 4> after = worldCorners();
    if (Transform* t = transform()) {
        t->SetPosition(t->position() + (before[0] - after[0]));
    }
    MarkAsChanged();
    if (autoResizeBoxCollider) {
        ResizeCollider();
    }
}

void UIWidget::SetRawPivot(UIPivot value) {
    if (value == pivotValue) {
        return;
    }
    pivotValue = value;
    MarkAsChanged();
    if (autoResizeBoxCollider) {
        ResizeCollider();
    }
}

void UIWidget::SetUseCustomCorner(bool value) {
    if (customCornerOn != value) {
        customCornerOn = value;
        MarkAsChanged();
    }
}

void UIWidget::SetCustomCorner(Vector4 value) {
    customCornerValue = value;
    MarkAsChanged();
}

Vector4 UIWidget::drawingDimensions() const {
    if (customCornerOn) {
        return customCornerValue;
    }
    const Vector2 offset = pivotOffset();
    const float x0 = -offset.x * static_cast<float>(widthValue);
    const float y0 = -offset.y * static_cast<float>(heightValue);
    return {x0, y0, x0 + static_cast<float>(widthValue), y0 + static_cast<float>(heightValue)};
}

// Does not call the virtual drawingDimensions, so a subclass that overrides the drawn area leaves
// these corners, and the pivot shift and bounds built on them, unchanged.
std::array<Vector3, 4> UIWidget::localCorners() const {
    Vector4 r;
    if (customCornerOn) {
        r = customCornerValue;
    } else {
        const Vector2 offset = pivotOffset();
        r.x = -offset.x * static_cast<float>(widthValue);
        r.y = -offset.y * static_cast<float>(heightValue);
        r.z = r.x + static_cast<float>(widthValue);
        r.w = r.y + static_cast<float>(heightValue);
    }
    return {Vector3{r.x, r.y, 0}, Vector3{r.x, r.w, 0}, Vector3{r.z, r.w, 0}, Vector3{r.z, r.y, 0}};
}

std::array<Vector3, 4> UIWidget::worldCorners() const {
    std::array<Vector3, 4> corners = localCorners();
    if (Transform* t = transform()) {
        for (Vector3& corner : corners) {
            corner = t->TransformPoint(corner);
        }
    }
    return corners;
}

void UIWidget::SetMaterial(std::shared_ptr<Material> value) {
    if (materialValue == value) {
        return;
    }
    materialValue = std::move(value);
    MaterialChanged();
}

std::shared_ptr<Texture> UIWidget::mainTexture() const {
    const std::shared_ptr<Material> m = material();
    return m != nullptr ? m->mainTexture() : nullptr;
}

std::shared_ptr<Shader> UIWidget::shader() const {
    const std::shared_ptr<Material> m = material();
    return m != nullptr ? m->shader() : nullptr;
}

// The material is a sort key, so the panel is asked to sort again and not just to refill. Unlike
// MarkAsChanged, this does not make a widget without a panel join one.
void UIWidget::MaterialChanged() {
    changed = true;
    if (UIPanel* p = panel()) {
        p->SetResort();
    }
}

void UIWidget::MarkAsChanged() {
    changed = true;
    if (UIPanel* p = panel()) {
        p->SetChanged();
    } else if (isActiveAndEnabled()) {
        // Taken out of its panel on purpose (a material swap): it asks to be drawn again.
        CreatePanel();
    }
}

void UIWidget::MakePixelPerfect() {
    if (Transform* t = transform()) {
        Vector3 p = t->localPosition();
        p.x = std::round(p.x);
        p.y = std::round(p.y);
        t->SetLocalPosition(p);
    }
}

void UIWidget::ResizeCollider() {
    if (gameObject() == nullptr) {
        return;
    }
    if (BoxCollider* box = gameObject()->GetComponent<BoxCollider>()) {
        const Vector4 r = drawingDimensions();
        // A 100 by 40 widget with pivot Left spans 0 to 100 and -20 to 20, giving centre (50, 0)
        // and size (100, 40). The collider keeps its own z values.
        box->center = {(r.x + r.z) * 0.5f, (r.y + r.w) * 0.5f, box->center.z};
        box->size = {r.z - r.x, r.w - r.y, box->size.z};
    }
}

UIPanel* UIWidget::panel() const {
    return panelValue.Get();
}

UIDrawCall* UIWidget::drawCall() const {
    return drawCallValue.Get();
}

bool UIWidget::isVisible() const {
    return filledVisible;
}

void UIWidget::Invalidate(bool includeChildren) {
    MarkAsChanged();
    if (!includeChildren || gameObject() == nullptr) {
        return;
    }
    for (UIWidget* widget : gameObject()->GetComponentsInChildren<UIWidget>()) {
        if (widget != this) {
            widget->MarkAsChanged();
        }
    }
}

Bounds UIWidget::CalculateRelativeWidgetBounds(const Transform* relativeTo, const Transform* content,
                                               bool includeChildren) {
    if (relativeTo == nullptr || content == nullptr) {
        return {};
    }
    const std::vector<UIWidget*> widgets = includeChildren ? content->gameObject()->GetComponentsInChildren<UIWidget>()
                                                           : content->gameObject()->GetComponents<UIWidget>();
    bool any = false;
    Bounds bounds;
    const Matrix4x4& toLocal = relativeTo->worldToLocalMatrix();
    for (const UIWidget* w : widgets) {
        if (!w->isActiveAndEnabled()) {
            continue;
        }
        for (const Vector3& corner : w->worldCorners()) {
            const Vector3 p = toLocal.MultiplyPoint3x4(corner);
            // The first corner replaces the default box instead of extending it. Otherwise the
            // origin would be taken in, and corners from 100 to 200 would give a box from 0 to
            // 200.
            if (!any) {
                bounds = Bounds(p, Vector3::zero());
                any = true;
            } else {
                bounds.Encapsulate(p);
            }
        }
    }
    return bounds;
}

int UIWidget::FullCompareFunc(const UIWidget& left, const UIWidget& right) {
    if (left.depthValue != right.depthValue) {
        return left.depthValue < right.depthValue ? -1 : 1;
    }
    if (left.relativeDepthValue != right.relativeDepthValue) {
        return left.relativeDepthValue < right.relativeDepthValue ? -1 : 1;
    }
    const std::shared_ptr<Material> a = left.material(), b = right.material();
    // When both depths tie, comparing instance IDs puts widgets that share a material next to each
    // other. A missing material counts as 0.
    const int ia = a != nullptr ? a->GetInstanceID() : 0, ib = b != nullptr ? b->GetInstanceID() : 0;
    if (ia != ib) {
        return ia < ib ? -1 : 1;
    }
    return 0;
}

void UIWidget::Awake() {
    if (autoResizeBoxCollider) {
        ResizeCollider();
    }
}

void UIWidget::OnEnable() {
    UIRect::OnEnable();
    changed = true;
    transformKnown = false;
    CreatePanel();
}

void UIWidget::OnDisable() {
    RemoveFromPanel();
}

void UIWidget::OnDestroy() {
    RemoveFromPanel();
}

void UIWidget::CreatePanel() {
    // Recorded even when the panel turns out to be the same, so the stored parent matches the
    // latest search.
    parentSeen = transform() != nullptr ? transform()->parent() : nullptr;
    UIPanel* found = gameObject() != nullptr ? gameObject()->GetComponentInParent<UIPanel>() : nullptr;
    if (found == panel()) {
        return;
    }
    RemoveFromPanel();
    if (found != nullptr) {
        panelValue = Handle<UIPanel>(found);
        found->AddWidget(this);
    }
}

void UIWidget::RemoveFromPanel() {
    // The panel is told first, while the handles are still set. A second call, as when destroy
    // follows disable, finds no panel and only clears the fields again.
    if (UIPanel* p = panel()) {
        p->RemoveWidget(this);
    }
    panelValue = {};
    drawCallValue = {};
    drawCallCount = 0;
}

bool UIWidget::UpdateGeometry(const Matrix4x4& panelWorldToLocal) {
    Transform* t = transform();
    const Matrix4x4 relative = panelWorldToLocal * t->localToWorldMatrix();
    if (changed || alwaysChanged()) {
        // Cleared before OnFill, so a MarkAsChanged made during the fill still counts at the next
        // update.
        changed = false;
        geometryValue.Clear();
        const float a = finalAlpha();
        // At 0.001 or below OnFill is skipped and the geometry stays empty, yet the method returns
        // true because the old vertices are gone.
        filledVisible = a > 0.001f;
        if (filledVisible) {
            OnFill(geometryValue);
            // Lists of unequal length would read past each other in the draw call.
            const std::size_t n = geometryValue.verts.size();
            // The vertex count decides: 4 vertices with 3 colours get one more white, and surplus
            // entries are cut.
            geometryValue.uvs.resize(n);
            geometryValue.cols.resize(n, Color::white());
            if (!geometryValue.secondaryCols.empty()) {
                geometryValue.secondaryCols.resize(n, Color(0, 0, 0, 0));
            }
        }
        geometryValue.ApplyTransform(relative);
        lastWorld = relative;
        transformKnown = true;
        return true;
    }
    // The matrix is relative to the panel, so moving the panel's whole tree need not count as a
    // move. With no vertices the new matrix is noted but nothing is reported as changed.
    if (!transformKnown || !(relative == lastWorld)) {
        lastWorld = relative;
        transformKnown = true;
        if (geometryValue.hasVertices()) {
            geometryValue.ApplyTransform(relative);
            return true;
        }
    }
    return false;
}

}  // namespace Engine
