#pragma once

// The component types of the render utilities and the post-processing stack, with their
// authored fields, for documents and scripts. Called once at start-up with the scene's own.
void RegisterRenderComponents();
