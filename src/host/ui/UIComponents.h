#pragma once

namespace GameCore {

// The game's UI components and their authored fields, for prefabs and AddComponent by name.
void RegisterUIComponentTypes();

}  // namespace GameCore
