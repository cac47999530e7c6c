#pragma once

// The component types bundle prefabs and AddComponent("Name") can make, with their authored
// fields: the engine's cameras, renderers and UI toolkit and the host's own components. The engine's start-up
// calls it once; calling it again re-registers the same entries. Main thread only.
void RegisterSceneComponents();
