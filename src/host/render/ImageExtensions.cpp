/*
 * Checks that a texture or mesh is present and not destroyed, then loads image bytes into the one
 * or rewrites the vertex alpha of the other.
 */
#include "host/render/ImageExtensions.h"

#include "engine/base/Exception.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"

bool Texture2DExtension::LoadImageFromBytes(::Engine::Texture2D* texture, std::span<const std::uint8_t> bytes) {
    if (texture == nullptr || texture->IsDestroyed()) {
        throw ::Engine::Exception("Texture2DExtension.LoadImageFromBytes: the texture is null or destroyed");
    }
    return texture->LoadImage(bytes);
}

void MeshExtension::SetOpacity(::Engine::Mesh* mesh, std::uint8_t opacity) {
    // Colours are kept in floats; a byte opacity lands on the same 1/255 step.
    SetAlpha(mesh, static_cast<float>(opacity) / 255.0f);
}

// Stores the alpha as given, without clamping. It touches only colour entries that exist: a mesh
// with an empty colour list stays unchanged.
void MeshExtension::SetAlpha(::Engine::Mesh* mesh, float alpha) {
    if (mesh == nullptr || mesh->IsDestroyed()) {
        throw ::Engine::Exception("MeshExtension.SetAlpha: the mesh is null or destroyed");
    }
    for (::Engine::Color& color : mesh->colors) {
        color.a = alpha;
    }
}
