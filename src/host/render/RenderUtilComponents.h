#pragma once

// Registers the render utilities' component types and their authored fields with the component
// registry, so prefabs and scripts can make them. Start-up calls it with the other scene types.
void RegisterRenderUtilComponents();
