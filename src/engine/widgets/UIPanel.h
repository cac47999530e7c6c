#pragma once

#include <cstdint>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Matrix4x4.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"
#include "engine/widgets/UIDrawCall.h"
#include "engine/widgets/UIRect.h"

namespace Engine {

class Player;
class UIWidget;

// Automatic: draw calls take queues one after another, panel after panel in depth order, from
// 3000. StartAt: from this panel's startingRenderQueue. Explicit: every draw call of the panel
// takes startingRenderQueue.
enum class UIRenderQueue { Automatic = 0, StartAt = 1, Explicit = 2 };

// Draws the widgets below it: sorts them (depth, relative depth, material), batches consecutive
// widgets of one material and texture into draw calls, and refills at each update only what
// changed: a widget that changes colour or shape is rewritten in place in its draw call's buffers
// when its vertex count is the same, and refills only its own draw call otherwise. Clipping region
// (centre and size, in the panel's space) moves by clipOffset. Owned by its scene object; main
// thread only.
class UIPanel : public Cloneable<UIPanel, UIRect> {
public:
    UIPanel() = default;
    UIPanel(const UIPanel& other);

    float alpha() const override { return alphaValue; }
    void SetAlpha(float value) override;

    int depth() const { return depthValue; }
    void SetDepth(int value);
    int sortingOrder = 0;
    UIRenderQueue renderQueue = UIRenderQueue::Automatic;
    int startingRenderQueue = 3000;

    UIClipping clipping() const { return clippingValue; }
    void SetClipping(UIClipping value);
    bool hasClipping() const { return clippingValue == UIClipping::HardClip || clippingValue == UIClipping::SoftClip; }
    // Centre x, y and width, height.
    Vector4 baseClipRegion() const { return baseClip; }
    void SetBaseClipRegion(Vector4 value);
    Vector2 clipOffset() const { return clipOffsetValue; }
    void SetClipOffset(Vector2 value);
    Vector2 clipSoftness() const { return softness; }
    void SetClipSoftness(Vector2 value);
    // Whether the softness shrinks the area scroll views constrain to.
    bool softBorderPadding = true;
    // The clip region with the offset applied; without clipping, the screen (in UI pixels) around
    // the panel.
    Vector4 finalClipRegion() const;
    float width() const { return finalClipRegion().z; }
    float height() const { return finalClipRegion().w; }
    // Clip region corners in world space: bottom left, top left, top right, bottom right.
    std::array<Vector3, 4> worldCorners() const;

    // Whether a world point lies inside the clip region (always true without clipping).
    bool IsVisible(Vector3 worldPosition) const;
    // How far content spanning min..max (panel space) must move to sit inside the clip region.
    Vector3 CalculateConstrainOffset(Vector2 min, Vector2 max) const;

    // In draw order after the last update.
    const std::vector<Handle<UIWidget>>& widgets() const { return widgetList; }
    const std::vector<Handle<UIDrawCall>>& drawCalls() const { return drawCallList; }
    // One more than the highest depth of this panel's widgets.
    int NextDepth() const;

    // Called by widgets.
    void AddWidget(UIWidget* widget);
    void RemoveWidget(UIWidget* widget);
    void SetResort() { resort = rebuild = true; }
    void SetChanged() { anyChanged = true; }
    void RebuildAllDrawCalls() { rebuild = true; }

    // Brings this panel's draw calls up to date now.
    void Refresh();

    // Draw calls refilled and widgets filled since start-up, for tests and benchmarks.
    struct Counters {
        std::uint64_t drawCallFills = 0;
        std::uint64_t inPlaceWrites = 0;
        std::uint64_t rebuilds = 0;
    };
    static Counters& counters();

    // Enabled panels, lowest depth first.
    static std::vector<UIPanel*> list();
    // The panel that draws an object: the nearest one on it or above it.
    static UIPanel* Find(Transform* transform);
    // Every panel's update, lowest depth first: what the frame calls after LateUpdate.
    static void UpdateAll();
    // Joins the frame: panels update after every LateUpdate.
    [[nodiscard]] static Connection Attach(Player& player);

    void Invalidate(bool includeChildren) override;

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void UpdateSelf(int& nextQueue);
    void SortWidgets();
    void FillAllDrawCalls();
    void FillDrawCall(UIDrawCall& drawCall);
    UIDrawCall* MakeDrawCall(std::size_t index);
    void DestroyDrawCalls(std::size_t from);

    float alphaValue = 1.0f;
    int depthValue = 0;
    UIClipping clippingValue = UIClipping::None;
    Vector4 baseClip{0, 0, 300, 200};
    Vector2 clipOffsetValue;
    Vector2 softness{4, 4};

    std::vector<Handle<UIWidget>> widgetList;
    std::vector<Handle<UIDrawCall>> drawCallList;
    // Per draw call, its widgets in order.
    std::vector<std::vector<Handle<UIWidget>>> drawCallWidgets;
    std::vector<char> dirtyScratch;
    std::vector<Handle<UIWidget>> movedScratch;
    bool resort = true;
    bool rebuild = true;
    bool anyChanged = true;
    int layerSeen = -1;
};

}  // namespace Engine
