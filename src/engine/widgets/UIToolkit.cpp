#include "engine/widgets/UIToolkit.h"

#include "engine/widgets/UICamera.h"
#include "engine/widgets/UIPanel.h"

namespace Engine {

ScopedConnection UIToolkit::Attach(Player& player) {
    return {UICamera::Attach(player), UIPanel::Attach(player)};
}

void UIToolkit::Reset() {
    UICamera::Reset();
}

}  // namespace Engine
