#pragma once

#include <cstdint>
#include <span>

namespace Engine {
class Mesh;
class Texture2D;
}  // namespace Engine

// Image loading as a method of 2D textures.
class Texture2DExtension {
public:
    Texture2DExtension() = delete;
    // PNG or JPEG bytes replace the texture's size and pixels; false (texture unchanged) otherwise.
    static bool LoadImageFromBytes(::Engine::Texture2D* texture, std::span<const std::uint8_t> bytes);
};

// Vertex colour alpha as methods of meshes; red, green and blue stay.
class MeshExtension {
public:
    MeshExtension() = delete;
    static void SetOpacity(::Engine::Mesh* mesh, std::uint8_t opacity);
    static void SetAlpha(::Engine::Mesh* mesh, float alpha);
};
