/*
 * Gathers the geometry of a panel's widgets into draw calls and keeps them current. UpdateAll
 * walks the enabled panels by depth, and UpdateSelf sorts if needed, refreshes widget geometry,
 * repairs the buffers and then numbers the render queues. A change costs as little as it can:
 * overwriting one widget's span, refilling one draw call, or rebuilding the list through
 * FillAllDrawCalls. AddWidget, RemoveWidget and SetClipping leave flags that the next update
 * reads. drawCallList and drawCallWidgets run in parallel, so a draw call's listIndex must fit
 * both.
 */
#include "engine/widgets/UIPanel.h"

#include <algorithm>

#include "engine/render/Material.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/widgets/UIRoot.h"
#include "engine/widgets/UIWidget.h"

namespace Engine {
namespace {

std::vector<UIPanel*>& Registry() {
    static std::vector<UIPanel*> panels;
    return panels;
}

// Compares the objects themselves, not their contents, so two equal materials held in separate
// objects split a batch.
bool SameBatch(const UIDrawCall& drawCall, const UIWidget& widget) {
    return drawCall.baseMaterial == widget.material() && drawCall.mainTexture == widget.mainTexture() &&
           drawCall.shader == widget.shader();
}

}  // namespace

// The widget list and draw calls are left out: they belong to the source panel, and the copy
// gathers its own once it is enabled.
UIPanel::UIPanel(const UIPanel& other)
    : Cloneable(other),
      sortingOrder(other.sortingOrder),
      renderQueue(other.renderQueue),
      startingRenderQueue(other.startingRenderQueue),
      softBorderPadding(other.softBorderPadding),
      alphaValue(other.alphaValue),
      depthValue(other.depthValue),
      clippingValue(other.clippingValue),
      baseClip(other.baseClip),
      clipOffsetValue(other.clipOffsetValue),
      softness(other.softness) {}

UIPanel::Counters& UIPanel::counters() {
    static Counters value;
    return value;
}

void UIPanel::SetAlpha(float value) {
    if (alphaValue == value) {
        return;
    }
    alphaValue = value;
    ForgetFinalAlphas();
    Invalidate(true);
}

void UIPanel::SetDepth(int value) {
    depthValue = value;
}

void UIPanel::SetClipping(UIClipping value) {
    if (clippingValue != value) {
        clippingValue = value;
        // The draw calls' materials depend on it.
        rebuild = true;
    }
}

void UIPanel::SetBaseClipRegion(Vector4 value) {
    baseClip = value;
}

void UIPanel::SetClipOffset(Vector2 value) {
    clipOffsetValue = value;
}

void UIPanel::SetClipSoftness(Vector2 value) {
    softness = {std::max(0.0f, value.x), std::max(0.0f, value.y)};
}

Vector4 UIPanel::finalClipRegion() const {
    if (clippingValue != UIClipping::None) {
        // The region is a centre (x, y) and a full size (z, w), and the offset moves just the
        // centre. Centre x 10 with width 100 spans -40 to 60.
        return {baseClip.x + clipOffsetValue.x, baseClip.y + clipOffsetValue.y, baseClip.z, baseClip.w};
    }
    Vector2 size{static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    if (const UIRoot* r = root()) {
        size = {static_cast<float>(r->activeWidth()), static_cast<float>(r->activeHeight())};
    }
    return {clipOffsetValue.x, clipOffsetValue.y, size.x, size.y};
}

std::array<Vector3, 4> UIPanel::worldCorners() const {
    const Vector4 r = finalClipRegion();
    const float x0 = r.x - r.z * 0.5f, x1 = r.x + r.z * 0.5f, y0 = r.y - r.w * 0.5f, y1 = r.y + r.w * 0.5f;
    // Order: bottom left, top left, top right, bottom right, turned from panel space to world
    // space below.
    std::array<Vector3, 4> corners{Vector3{x0, y0, 0}, Vector3{x0, y1, 0}, Vector3{x1, y1, 0}, Vector3{x1, y0, 0}};
    if (const Transform* t = transform()) {
        for (Vector3& corner : corners) {
            corner = t->TransformPoint(corner);
        }
    }
    return corners;
}

bool UIPanel::IsVisible(Vector3 worldPosition) const {
    if (!hasClipping() || transform() == nullptr) {
        return true;
    }
    // Tested in the panel's own space, so a turned or scaled panel needs no special case. The
    // edges count as inside and z is ignored.
    const Vector3 p = transform()->InverseTransformPoint(worldPosition);
    const Vector4 r = finalClipRegion();
    return p.x >= r.x - r.z * 0.5f && p.x <= r.x + r.z * 0.5f && p.y >= r.y - r.w * 0.5f && p.y <= r.y + r.w * 0.5f;
}

Vector3 UIPanel::CalculateConstrainOffset(Vector2 min, Vector2 max) const {
    const Vector4 r = finalClipRegion();
    Vector2 areaMin{r.x - r.z * 0.5f, r.y - r.w * 0.5f};
    Vector2 areaMax{r.x + r.z * 0.5f, r.y + r.w * 0.5f};
    if (clippingValue == UIClipping::SoftClip && softBorderPadding) {
        // The fade lies inside the region's edge, so with padding the content is held clear of it.
        areaMin += softness;
        areaMax -= softness;
    }
    const auto axis = [](float contentMin, float contentMax, float lo, float hi) {
        const float content = contentMax - contentMin, area = hi - lo;
        // Content larger than the area may slide until its far edge meets the area's edge. With
        // area 0 to 100 and content -70 to 80, the difference is 50 and the limits become -50 and
        // 150, so the offset is 20 and the content ends at -50 to 100.
        if (content > area) {
            const float difference = content - area;
            lo -= difference;
            hi += difference;
        }
        float offset = 0.0f;
        if (contentMin < lo) {
            offset += lo - contentMin;
        }
        if (contentMax > hi) {
            offset -= contentMax - hi;
        }
        return offset;
    };
    return {axis(min.x, max.x, areaMin.x, areaMax.x), axis(min.y, max.y, areaMin.y, areaMax.y), 0.0f};
}

int UIPanel::NextDepth() const {
    int highest = -1;
    bool any = false;
    for (const Handle<UIWidget>& handle : widgetList) {
        if (const UIWidget* w = handle.Get()) {
            // The first live widget replaces the starting -1, so negative depths count: widgets at
            // -5 and -8 give -4, while an empty panel gives 0.
            highest = any ? std::max(highest, w->depth()) : w->depth();
            any = true;
        }
    }
    return any ? highest + 1 : 0;
}

void UIPanel::AddWidget(UIWidget* widget) {
    widgetList.emplace_back(widget);
    resort = rebuild = true;
}

void UIPanel::RemoveWidget(UIWidget* widget) {
    const auto it = std::find_if(widgetList.begin(), widgetList.end(),
                                 [widget](const Handle<UIWidget>& h) { return h.Get() == widget; });
    if (it != widgetList.end()) {
        widgetList.erase(it);
        // Taking one widget out leaves the rest in order, so unlike AddWidget this needs no new
        // sort.
        rebuild = true;
    }
}

void UIPanel::Invalidate(bool includeChildren) {
    (void)includeChildren;
    if (gameObject() == nullptr) {
        return;
    }
    for (UIWidget* widget : gameObject()->GetComponentsInChildren<UIWidget>()) {
        widget->MarkAsChanged();
    }
}

void UIPanel::OnEnable() {
    UIRect::OnEnable();
    Registry().push_back(this);
    resort = rebuild = true;
    // Widgets enabled before this panel found none, or one further up.
    for (UIWidget* widget : gameObject()->GetComponentsInChildren<UIWidget>()) {
        widget->CreatePanel();
    }
}

void UIPanel::OnDisable() {
    auto& panels = Registry();
    panels.erase(std::remove(panels.begin(), panels.end(), this), panels.end());
    // The widget list is kept, so OnEnable can build the draw calls again from it. The widgets'
    // links are cleared below because the buffers they index are going away.
    DestroyDrawCalls(0);
    for (const Handle<UIWidget>& handle : widgetList) {
        if (UIWidget* w = handle.Get()) {
            w->drawCallValue = {};
            w->drawCallCount = 0;
        }
    }
}

void UIPanel::OnDestroy() {
    OnDisable();
}

std::vector<UIPanel*> UIPanel::list() {
    std::vector<UIPanel*> panels = Registry();
    // Sorts a copy, leaving the registry in enabling order; the stable sort lets panels of equal
    // depth keep that order.
    std::stable_sort(panels.begin(), panels.end(), [](const UIPanel* a, const UIPanel* b) {
        return a->depthValue < b->depthValue;
    });
    return panels;
}

UIPanel* UIPanel::Find(Transform* transform) {
    return transform != nullptr ? transform->gameObject()->GetComponentInParent<UIPanel>() : nullptr;
}

void UIPanel::UpdateAll() {
    UIRect::NextUpdate();
    // One counter runs through all panels, so the draw calls of an automatic panel get higher
    // queues than those of the panel before it.
    int nextQueue = 3000;
    for (UIPanel* panel : list()) {
        if (Handle<UIPanel>(panel)) {
            panel->UpdateSelf(nextQueue);
        }
    }
}

Connection UIPanel::Attach(Player& player) {
    return player.AddHook(FramePhase::LateUpdate, &UIPanel::UpdateAll);
}

void UIPanel::Refresh() {
    UIRect::NextUpdate();
    // Counts from the panel's own starting queue whatever its mode; the next UpdateAll numbers it
    // among the others again.
    int nextQueue = startingRenderQueue;
    UpdateSelf(nextQueue);
}

void UIPanel::SortWidgets() {
    // Dead handles must go first, since the comparison dereferences both sides.
    std::erase_if(widgetList, [](const Handle<UIWidget>& h) { return h.Get() == nullptr; });
    std::stable_sort(widgetList.begin(), widgetList.end(), [](const Handle<UIWidget>& a, const Handle<UIWidget>& b) {
        return UIWidget::FullCompareFunc(*a.Get(), *b.Get()) < 0;
    });
    resort = false;
}

void UIPanel::UpdateSelf(int& nextQueue) {
    Transform* t = transform();
    if (t == nullptr) {
        return;
    }
    if (resort) {
        SortWidgets();
    }
    const Matrix4x4& toLocal = t->worldToLocalMatrix();
    std::vector<char>& dirty = dirtyScratch;
    // One flag per draw call, indexed by listIndex, so several changed widgets in one batch cause
    // a single refill.
    dirty.assign(drawCallList.size(), 0);
    movedScratch.clear();
    for (const Handle<UIWidget>& handle : widgetList) {
        UIWidget* w = handle.Get();
        if (w == nullptr) {
            // The dead widget's vertices are still in a draw call, and a rebuild is what takes
            // them out.
            rebuild = true;
            continue;
        }
        // Moved under another parent: it may belong to another panel now (handled after the walk).
        if (w->transform()->parent() != w->parentSeen) {
            // Held back because CreatePanel may change widgetList, which would break the loop
            // walking it.
            movedScratch.push_back(handle);
        }
        // UpdateGeometry stands first so that it runs even when a rebuild is already due:
        // FillAllDrawCalls copies the geometry as it finds it and does not refresh it.
        if (!w->UpdateGeometry(toLocal) || rebuild) {
            continue;
        }
        UIDrawCall* dc = w->drawCall();
        if (dc == nullptr) {
            // A widget with something to draw but no draw call has just become drawable; one with
            // neither material nor texture has no place in a batch.
            if (w->material() != nullptr || w->mainTexture() != nullptr) {
                rebuild = true;
            }
            continue;
        }
        if (!SameBatch(*dc, *w)) {
            rebuild = true;
            continue;
        }
        const UIGeometry& g = w->geometry();
        // With the same vertex count, the widget's span can be overwritten without moving its
        // neighbours: four vertices at offset 8 replace entries 8 to 11. Custom triangles and
        // second colours take the full refill, since this path writes neither.
        if (g.panelVerts.size() == w->drawCallCount && g.customIndices.empty() && g.secondaryCols.empty()) {
            const std::size_t at = w->drawCallOffset;
            if (at + g.panelVerts.size() <= dc->verts.size()) {
                std::copy(g.panelVerts.begin(), g.panelVerts.end(), dc->verts.begin() + static_cast<std::ptrdiff_t>(at));
                std::copy(g.uvs.begin(), g.uvs.end(), dc->uvs.begin() + static_cast<std::ptrdiff_t>(at));
                std::copy(g.cols.begin(), g.cols.end(), dc->cols.begin() + static_cast<std::ptrdiff_t>(at));
                for (const Vector3& v : g.panelVerts) {
                    // The box can just grow here, because shrinking it would mean reading the
                    // whole batch. It may stay too large until the draw call is filled again.
                    dc->localMin = {std::min(dc->localMin.x, v.x), std::min(dc->localMin.y, v.y),
                                    std::min(dc->localMin.z, v.z)};
                    dc->localMax = {std::max(dc->localMax.x, v.x), std::max(dc->localMax.y, v.y),
                                    std::max(dc->localMax.z, v.z)};
                }
                ++counters().inPlaceWrites;
                continue;
            }
        }
        // listIndex is a shortcut, so it is checked against the list before use; a mismatch falls
        // back to a full rebuild.
        if (dc->listIndex < drawCallList.size() && drawCallList[dc->listIndex].Get() == dc) {
            dirty[dc->listIndex] = 1;
        } else {
            rebuild = true;
        }
    }
    for (const Handle<UIWidget>& handle : movedScratch) {
        if (UIWidget* w = handle.Get()) {
            w->CreatePanel();
            w->MarkAsChanged();
            rebuild = true;
        }
    }
    if (rebuild) {
        FillAllDrawCalls();
    } else {
        for (std::size_t i = 0; i < drawCallList.size(); ++i) {
            if (dirty[i] != 0) {
                if (UIDrawCall* dc = drawCallList[i].Get()) {
                    FillDrawCall(*dc);
                }
            }
        }
    }
    // A panel with its own starting queue also moves the shared counter. Starting at 3100 with
    // three draw calls, it uses 3100 to 3102 and the next automatic panel goes on from 3103.
    if (renderQueue != UIRenderQueue::Automatic) {
        nextQueue = startingRenderQueue;
    }
    const int layer = gameObject()->layer;
    for (const Handle<UIDrawCall>& handle : drawCallList) {
        UIDrawCall* dc = handle.Get();
        if (dc == nullptr) {
            continue;
        }
        dc->renderQueue = renderQueue == UIRenderQueue::Explicit ? startingRenderQueue : nextQueue++;
        dc->sortingOrder = sortingOrder;
        if (dc->dynamic != nullptr) {
            // Commit ran before the queues were handed out, so the number is passed to the
            // material copy here.
            dc->dynamic->SetRenderQueue(dc->renderQueue);
        }
        // New draw calls take the panel's layer when made, so the others need touching just when
        // it changes.
        if (layer != layerSeen) {
            dc->gameObject()->layer = layer;
        }
    }
    if (renderQueue == UIRenderQueue::Explicit) {
        // In explicit mode all draw calls share one queue, so the panel uses up a single number
        // however many it has.
        nextQueue = startingRenderQueue + 1;
    }
    layerSeen = layer;
    anyChanged = false;
}

void UIPanel::FillAllDrawCalls() {
    ++counters().rebuilds;
    // Widgets that CreatePanel added during this update arrived after the sort at its start.
    if (resort) {
        SortWidgets();
    }
    std::size_t count = 0;
    UIDrawCall* current = nullptr;
    drawCallWidgets.clear();
    for (const Handle<UIWidget>& handle : widgetList) {
        UIWidget* w = handle.Get();
        if (w == nullptr) {
            continue;
        }
        // Cleared before the test below, so a widget that no longer draws keeps no link to its old
        // batch.
        w->drawCallValue = {};
        w->drawCallCount = 0;
        if (w->material() == nullptr && w->mainTexture() == nullptr) {
            continue;
        }
        // Only neighbours in draw order are joined. Textures A, A, B, A give three draw calls,
        // since joining the last A to the first two would draw it beneath B.
        if (current == nullptr || !SameBatch(*current, *w)) {
            // Draw calls are reused by position, so a rebuild mostly rewrites existing objects;
            // what is left past the count is destroyed below.
            current = MakeDrawCall(count++);
            current->baseMaterial = w->material();
            current->mainTexture = w->mainTexture();
            current->shader = w->shader();
            current->depthStart = w->depth();
            drawCallWidgets.emplace_back();
        }
        current->depthEnd = w->depth();
        w->drawCallValue = Handle<UIDrawCall>(current);
        drawCallWidgets.back().push_back(handle);
    }
    DestroyDrawCalls(count);
    for (const Handle<UIDrawCall>& handle : drawCallList) {
        if (UIDrawCall* dc = handle.Get()) {
            FillDrawCall(*dc);
        }
    }
    rebuild = false;
}

void UIPanel::FillDrawCall(UIDrawCall& dc) {
    ++counters().drawCallFills;
    // If the draw call is not where its index says, the index becomes the list's size, no widgets
    // are found and the buffers stay empty.
    const std::size_t index = dc.listIndex < drawCallList.size() && drawCallList[dc.listIndex].Get() == &dc
                                  ? dc.listIndex
                                  : drawCallList.size();
    dc.verts.clear();
    dc.uvs.clear();
    dc.cols.clear();
    dc.secondaryCols.clear();
    dc.indices.clear();
    if (index < drawCallWidgets.size()) {
        for (const Handle<UIWidget>& handle : drawCallWidgets[index]) {
            UIWidget* w = handle.Get();
            if (w == nullptr) {
                continue;
            }
            const UIGeometry& g = w->geometry();
            const std::size_t offset = dc.verts.size();
            // This offset and count are what UpdateSelf relies on to overwrite the widget in place
            // later.
            w->drawCallOffset = offset;
            w->drawCallCount = g.panelVerts.size();
            dc.verts.insert(dc.verts.end(), g.panelVerts.begin(), g.panelVerts.end());
            dc.uvs.insert(dc.uvs.end(), g.uvs.begin(), g.uvs.end());
            dc.cols.insert(dc.cols.end(), g.cols.begin(), g.cols.end());
            // Once one widget has second colours, the list must match the vertices one to one. If
            // 8 plain vertices come before 4 coloured ones, the first resize adds 8 blanks, the
            // insert brings it to 12, and the last resize pads any shortfall.
            if (!g.secondaryCols.empty() || !dc.secondaryCols.empty()) {
                dc.secondaryCols.resize(offset, Color(0, 0, 0, 0));
                dc.secondaryCols.insert(dc.secondaryCols.end(), g.secondaryCols.begin(), g.secondaryCols.end());
                dc.secondaryCols.resize(dc.verts.size(), Color(0, 0, 0, 0));
            }
            g.WriteIndices(dc.indices, static_cast<std::uint32_t>(offset));
        }
    }
    dc.Commit(clippingValue);
}

UIDrawCall* UIPanel::MakeDrawCall(std::size_t index) {
    if (index < drawCallList.size()) {
        // A slot whose draw call has died is filled again in place, because the list's order
        // decides the render queues.
        if (UIDrawCall* existing = drawCallList[index].Get()) {
            existing->listIndex = index;
            return existing;
        }
    }
    GameObject* object = GameObject::Create("_UIDrawCall [" + gameObject()->name + "]");
    object->layer = gameObject()->layer;
    auto* dc = object->AddComponent<UIDrawCall>();
    dc->panelValue = Handle<UIPanel>(this);
    dc->listIndex = index < drawCallList.size() ? index : drawCallList.size();
    if (index < drawCallList.size()) {
        drawCallList[index] = Handle<UIDrawCall>(dc);
    } else {
        drawCallList.emplace_back(dc);
    }
    return dc;
}

void UIPanel::DestroyDrawCalls(std::size_t from) {
    for (std::size_t i = from; i < drawCallList.size(); ++i) {
        if (UIDrawCall* dc = drawCallList[i].Get()) {
            // Deferred like every destroy; switched off now so the camera skips it this frame.
            dc->SetEnabled(false);
            Object::Destroy(dc->gameObject());
        }
    }
    // Checked because resize would otherwise lengthen a shorter list with empty entries.
    if (from < drawCallList.size()) {
        drawCallList.resize(from);
    }
    if (from < drawCallWidgets.size()) {
        drawCallWidgets.resize(from);
    }
}

}  // namespace Engine
