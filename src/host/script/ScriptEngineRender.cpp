// Script surface of the engine's rendering classes: cameras, textures, sprites, materials,
// shaders, meshes and renderers, each renderer also a component type for GetComponent.
#include <memory>
#include <string>

#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/Graphics.h"
#include "engine/render/LineRenderer.h"
#include "engine/render/Material.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Renderer.h"
#include "engine/render/Shader.h"
#include "engine/render/SortingGroup.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/render/Texture2D.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/ScriptConversions.h"

namespace GameCore::Registrations {

using ::Engine::Color;
using ::Engine::LuaArray;
using ::Engine::LuaOwned;
using ::Engine::LuaState;
using ::Engine::MakeObject;
using ::Engine::Vector2;
using ::Engine::Vector3;
using ::Engine::Vector4;

void RegisterCamera(LuaState& lua) {
    using C = ::Engine::Camera;
    using F = ::Engine::CameraClearFlags;
    // Color and SolidColor are two script names for the same enumerator, so a camera set with
    // either one compares equal to both.
    lua.Enum<F>("Engine.CameraClearFlags")
        .Value("Skybox", F::Skybox)
        .Value("SolidColor", F::SolidColor)
        .Value("Color", F::SolidColor)
        .Value("Depth", F::Depth)
        .Value("Nothing", F::Nothing);
    // Each read of allCameras builds a new array, so adding or removing entries in it does not
    // change which cameras the engine knows. The array carries raw pointers and therefore does not
    // own the cameras. The pixel sizes and aspect have no setter, while rect and targetTexture can
    // be written.
    lua.Class<C>("Engine.Camera")
        .Base<::Engine::Behaviour>()
        .StaticProperty("main", [] { return C::main(); })
        .StaticProperty("allCameras", [] { return LuaArray<C*>{C::allCameras()}; })
        .StaticProperty("allCamerasCount", [] { return C::allCamerasCount(); })
        .Field("orthographic", &C::orthographic)
        .Field("orthographicSize", &C::orthographicSize)
        .Field("backgroundColor", &C::backgroundColor)
        .Field("clearFlags", &C::clearFlags)
        .Field("cullingMask", &C::cullingMask)
        .Field("depth", &C::depth)
        .Field("rect", &C::rect)
        .Field("nearClipPlane", &C::nearClipPlane)
        .Field("farClipPlane", &C::farClipPlane)
        .Field("targetTexture", &C::targetTexture)
        .Property("pixelRect", &C::pixelRect)
        .Property("pixelWidth", &C::pixelWidth)
        .Property("pixelHeight", &C::pixelHeight)
        .Property("aspect", &C::aspect)
        .Method("WorldToScreenPoint", &C::WorldToScreenPoint)
        .Method("ScreenToWorldPoint", &C::ScreenToWorldPoint)
        .Method("WorldToViewportPoint", &C::WorldToViewportPoint)
        .Method("ViewportToWorldPoint", &C::ViewportToWorldPoint)
        .Method("ScreenToViewportPoint", &C::ScreenToViewportPoint)
        .Method("ViewportToScreenPoint", &C::ViewportToScreenPoint)
        .Method("Render", &C::Render);
    // Declares the short name as a component type; the class name registered above keeps its
    // Engine prefix.
    DeclareComponentType<C>(lua, "Camera");
}

// Textures and materials are taken as raw pointers because they are borrowed for the length of the
// call. No ownership passes to Graphics through these bindings.
void RegisterGraphics(LuaState& lua) {
    using G = ::Engine::Graphics;
    using ::Engine::Material;
    using ::Engine::RenderTexture;
    using ::Engine::Texture;
    // Each form calls Blit with just the arguments the script gave. Leaving out the material or
    // the pass therefore picks the engine's own default, and no default is repeated here.
    lua.Class<G>("Engine.Graphics")
        .Static("Blit", [](const Texture* source, RenderTexture* destination) { G::Blit(source, destination); })
        .Static("Blit", [](const Texture* source, RenderTexture* destination,
                           const Material* material) { G::Blit(source, destination, material); })
        .Static("Blit", [](const Texture* source, RenderTexture* destination, const Material* material,
                           int pass) { G::Blit(source, destination, material, pass); });
}

// Array properties cross by copy in both directions. Changing an element of mesh.vertices changes
// only the script's table; the script must read the array, edit it and assign the whole array
// back.
void RegisterMesh(LuaState& lua) {
    using M = ::Engine::Mesh;
    // Assign vertices before triangles, because the triangles setter rejects indices that lie
    // outside the current vertices. A mesh constructed here belongs to its script value through
    // LuaOwned.
    lua.Class<M>("Engine.Mesh")
        .Base<::Engine::Object>()
        .Constructor([] { return LuaOwned<M>{MakeObject<M>()}; })
        .Property(
            "vertices", [](const M& m) { return LuaArray<Vector3>{m.vertices}; },
            [](M& m, const LuaArray<Vector3>& v) { m.vertices = v.items; })
        .Property(
            "uv", [](const M& m) { return LuaArray<Vector2>{m.uv}; },
            [](M& m, const LuaArray<Vector2>& v) { m.uv = v.items; })
        .Property(
            "colors", [](const M& m) { return LuaArray<Color>{m.colors}; },
            [](M& m, const LuaArray<Color>& v) { m.colors = v.items; })
        .Property(
            "triangles",
            [](const M& m) {
                // Held in a local so that begin and end below come from the same container, even
                // if triangles() returns a temporary.
                auto t = m.triangles();
                return LuaArray<int>{std::vector<int>(t.begin(), t.end())};
            },
            [](M& m, const LuaArray<int>& t) {
                // The property always writes sub-mesh 0. An assignment has no result that a script
                // could test, so a refusal becomes an error here, while the SetTriangles method
                // below returns the flag for the script to check.
                if (!m.SetTriangles(std::span<const int>(t.items), 0)) {
                    // Indices count from zero: with three vertices 0, 1 and 2 are in range, and a
                    // 3 leads to this error.
                    throw ::Engine::Exception("Engine.Mesh.triangles: an index lies outside the vertices");
                }
            })
        .Property("vertexCount", &M::vertexCount)
        .Property("subMeshCount", &M::subMeshCount, &M::SetSubMeshCount)
        .Method("SetTriangles",
                [](M& m, const LuaArray<int>& t, int subMesh) { return m.SetTriangles(std::span<const int>(t.items), subMesh); })
        .Method("GetTriangles",
                [](const M& m, int subMesh) {
                    // Checked before the engine call so that a bad number ends in a script error.
                    // Sub-meshes count from zero, unlike positions in a Lua array: with a
                    // subMeshCount of 2, 0 and 1 pass while -1 and 2 throw.
                    if (subMesh < 0 || subMesh >= m.subMeshCount()) {
                        throw ::Engine::Exception("Engine.Mesh.GetTriangles: no sub-mesh " + std::to_string(subMesh));
                    }
                    const auto& t = m.GetTriangles(subMesh);
                    // Copies the indices, so the script's array stays valid and unchanged when the
                    // mesh is later edited or cleared.
                    return LuaArray<int>{std::vector<int>(t.begin(), t.end())};
                })
        .Method("RecalculateBounds", &M::RecalculateBounds)
        .Method("Clear", &M::Clear);

    using MF = ::Engine::MeshFilter;
    // The mesh getter takes a non-const filter, so even a read may change the filter's state;
    // sharedMesh reads through a const reference. Prefer sharedMesh where a script only wants to
    // look. Both setters hand over a shared_ptr, so the filter can share ownership of the mesh.
    lua.Class<MF>("Engine.MeshFilter")
        .Base<::Engine::Component>()
        .Property(
            "mesh", [](MF& f) { return f.mesh(); }, [](MF& f, std::shared_ptr<M> mesh) { f.SetMesh(std::move(mesh)); })
        .Property(
            "sharedMesh", [](const MF& f) { return f.sharedMesh(); },
            [](MF& f, std::shared_ptr<M> mesh) { f.SetSharedMesh(std::move(mesh)); });
    DeclareComponentType<MF>(lua, "MeshFilter");
}

// Holds what all renderer kinds have in common. The mesh, line and sprite renderers name this
// class as their base, so a member changed here changes for those script classes too.
void RegisterRenderer(LuaState& lua) {
    using R = ::Engine::Renderer;
    using ::Engine::Material;
    using ::Engine::MaterialPropertyBlock;
    // As with meshes, material takes a non-const renderer even for reading, while sharedMaterial
    // does not. The sharedMaterials array is a copy and must be assigned back after editing.
    // GetPropertyBlock returns nothing: it fills a block that the script made beforehand and
    // passes in.
    lua.Class<R>("Engine.Renderer")
        .Base<::Engine::Component>()
        .Property(
            "enabled", [](const R& r) { return r.enabled(); }, [](R& r, bool value) { r.SetEnabled(value); })
        .Property(
            "sharedMaterial", [](const R& r) { return r.sharedMaterial(); },
            [](R& r, std::shared_ptr<Material> m) { r.SetSharedMaterial(std::move(m)); })
        .Property(
            "material", [](R& r) { return r.material(); },
            [](R& r, std::shared_ptr<Material> m) { r.SetMaterial(std::move(m)); })
        .Property(
            "sharedMaterials", [](const R& r) { return LuaArray<std::shared_ptr<Material>>{r.sharedMaterials()}; },
            [](R& r, const LuaArray<std::shared_ptr<Material>>& m) { r.SetSharedMaterials(m.items); })
        .Property(
            "sortingLayerName", [](const R& r) { return r.sortingLayerName(); },
            [](R& r, const std::string& name) { r.SetSortingLayerName(name); })
        .Property("sortingLayerID", &R::sortingLayerID, &R::SetSortingLayerID)
        .Field("sortingOrder", &R::sortingOrder)
        .Method("SetPropertyBlock", [](R& r, const MaterialPropertyBlock& block) { r.SetPropertyBlock(block); })
        .Method("GetPropertyBlock", [](const R& r, MaterialPropertyBlock& block) { r.GetPropertyBlock(block); })
        .Method("HasPropertyBlock", &R::HasPropertyBlock);
    // The base class gets a component name too, so Renderer is itself a type that scripts can ask
    // for.
    DeclareComponentType<R>(lua, "Renderer");

    using MR = ::Engine::MeshRenderer;
    // Adds no members of its own. It is registered so that the type has its own script class and
    // component name, and the mesh itself is set on the MeshFilter.
    lua.Class<MR>("Engine.MeshRenderer").Base<R>();
    DeclareComponentType<MR>(lua, "MeshRenderer");

    using LR = ::Engine::LineRenderer;
    // Set positionCount before calling SetPosition, since it decides which indices are accepted.
    // SetPositions takes a whole array at once, and GetPositions returns a copy of the points.
    lua.Class<LR>("Engine.LineRenderer")
        .Base<R>()
        .Property("positionCount", &LR::positionCount, &LR::SetPositionCount)
        .Method("SetPosition",
                [](LR& l, int index, Vector3 position) {
                    // The engine reports an index out of range by returning false, which a script
                    // could easily overlook, so it is raised as an error.
                    if (!l.SetPosition(index, position)) {
                        // The upper bound shown is the count minus one. With four positions the
                        // text reads 0..3; with none it reads 0..-1, meaning that no index is
                        // valid yet.
                        throw ::Engine::Exception("Engine.LineRenderer.SetPosition: index " + std::to_string(index) +
                                                  " is outside 0.." + std::to_string(l.positionCount() - 1));
                    }
                })
        .Method("GetPosition", &LR::GetPosition)
        .Method("SetPositions", [](LR& l, const LuaArray<Vector3>& p) { l.SetPositions(p.items); })
        .Method("GetPositions", [](const LR& l) { return LuaArray<Vector3>{l.positions()}; })
        .Field("startWidth", &LR::startWidth)
        .Field("endWidth", &LR::endWidth)
        .Field("widthMultiplier", &LR::widthMultiplier)
        .Field("startColor", &LR::startColor)
        .Field("endColor", &LR::endColor)
        .Field("useWorldSpace", &LR::useWorldSpace);
    DeclareComponentType<LR>(lua, "LineRenderer");
}

void RegisterShader(LuaState& lua) {
    using S = ::Engine::Shader;
    // There is no constructor, so scripts get a shader by name through Find. PropertyToID turns a
    // property name into the integer that the material and property block calls also accept; a
    // script that sets the same property often can keep that number and skip the name.
    lua.Class<S>("Engine.Shader")
        .Base<::Engine::Object>()
        .Static("Find", [](const std::string& name) { return S::Find(name); })
        .Static("PropertyToID", [](const std::string& name) { return S::PropertyToID(name); })
        .Property("renderQueue", &S::renderQueue)
        .Property("passCount", &S::passCount);
}

// Property access comes in pairs, one taking a name and one taking the id from
// Shader.PropertyToID. The type of the first argument tells them apart, so a new accessor needs
// both forms to stay consistent with the rest.
void RegisterMaterial(LuaState& lua) {
    using M = ::Engine::Material;
    using ::Engine::Shader;
    using ::Engine::Texture;
    // A material is built from a shader or as a copy of another material. The copy is an object of
    // its own, also owned by its script value. Textures and shaders are handed over as shared_ptr,
    // so a material can share ownership with the script.
    lua.Class<M>("Engine.Material")
        .Base<::Engine::Object>()
        .Constructor([](std::shared_ptr<Shader> shader) {
            // Tested before anything is created, so this constructor never makes a material
            // without a shader.
            if (shader == nullptr) {
                throw ::Engine::Exception("Engine.Material: a material needs a shader");
            }
            // LuaOwned marks the new object as belonging to the script value. The move passes on
            // the reference the lambda already holds instead of counting another one.
            return LuaOwned<M>{MakeObject<M>(std::move(shader))};
        })
        .Constructor([](const M& source) { return LuaOwned<M>{MakeObject<M>(source)}; })
        .Property(
            "shader", [](const M& m) { return m.shader(); }, [](M& m, std::shared_ptr<Shader> s) { m.SetShader(std::move(s)); })
        .Property("renderQueue", &M::renderQueue, &M::SetRenderQueue)
        .Property(
            "color", [](const M& m) { return m.color(); }, [](M& m, Color c) { m.SetColor(c); })
        .Property(
            "mainTexture", [](const M& m) { return m.mainTexture(); },
            [](M& m, std::shared_ptr<Texture> t) { m.SetMainTexture(std::move(t)); })
        .Property("passCount", &M::passCount)
        .Method("SetFloat", [](M& m, const std::string& name, float v) { m.SetFloat(name, v); })
        .Method("SetFloat", [](M& m, int id, float v) { m.SetFloat(id, v); })
        .Method("GetFloat", [](const M& m, const std::string& name) { return m.GetFloat(name); })
        .Method("GetFloat", [](const M& m, int id) { return m.GetFloat(id); })
        .Method("SetColor", [](M& m, const std::string& name, Color v) { m.SetColor(name, v); })
        .Method("SetColor", [](M& m, int id, Color v) { m.SetColor(id, v); })
        .Method("GetColor", [](const M& m, const std::string& name) { return m.GetColor(name); })
        .Method("GetColor", [](const M& m, int id) { return m.GetColor(id); })
        .Method("SetVector", [](M& m, const std::string& name, Vector4 v) { m.SetVector(name, v); })
        .Method("SetVector", [](M& m, int id, Vector4 v) { m.SetVector(id, v); })
        .Method("GetVector", [](const M& m, const std::string& name) { return m.GetVector(name); })
        .Method("GetVector", [](const M& m, int id) { return m.GetVector(id); })
        .Method("SetTexture", [](M& m, const std::string& name, std::shared_ptr<Texture> t) { m.SetTexture(name, std::move(t)); })
        .Method("SetTexture", [](M& m, int id, std::shared_ptr<Texture> t) { m.SetTexture(id, std::move(t)); })
        .Method("GetTexture", [](const M& m, const std::string& name) { return m.GetTexture(name); })
        .Method("GetTexture", [](const M& m, int id) { return m.GetTexture(id); })
        .Method("HasProperty", [](const M& m, const std::string& name) { return m.HasProperty(name); })
        .Method("HasProperty", [](const M& m, int id) { return m.HasProperty(id); })
        .Method("EnableKeyword", [](M& m, const std::string& k) { m.EnableKeyword(k); })
        .Method("DisableKeyword", [](M& m, const std::string& k) { m.DisableKeyword(k); })
        .Method("IsKeywordEnabled", [](const M& m, const std::string& k) { return m.IsKeywordEnabled(k); })
        .Method("CopyPropertiesFromMaterial", &M::CopyPropertiesFromMaterial);
}

// A block is a plain value holder and not an engine Object: it has no base class here, and its
// default constructor needs neither MakeObject nor LuaOwned. A script fills it, gives it to a
// renderer's SetPropertyBlock, and can call Clear to use it again.
void RegisterMaterialPropertyBlock(LuaState& lua) {
    using B = ::Engine::MaterialPropertyBlock;
    using ::Engine::Shader;
    using ::Engine::Texture;
    // Reads by name are turned into ids first, so GetFloat(name) and
    // GetFloat(Shader.PropertyToID(name)) look up the same entry. The setters pass the name to the
    // block unchanged.
    lua.Class<B>("Engine.MaterialPropertyBlock")
        .Constructor<>()
        .Method("SetFloat", [](B& b, const std::string& name, float v) { b.SetFloat(name, v); })
        .Method("SetFloat", [](B& b, int id, float v) { b.SetFloat(id, v); })
        .Method("SetColor", [](B& b, const std::string& name, Color v) { b.SetColor(name, v); })
        .Method("SetColor", [](B& b, int id, Color v) { b.SetColor(id, v); })
        .Method("SetVector", [](B& b, const std::string& name, Vector4 v) { b.SetVector(name, v); })
        .Method("SetVector", [](B& b, int id, Vector4 v) { b.SetVector(id, v); })
        .Method("SetTexture", [](B& b, const std::string& name, std::shared_ptr<Texture> t) { b.SetTexture(name, std::move(t)); })
        .Method("SetTexture", [](B& b, int id, std::shared_ptr<Texture> t) { b.SetTexture(id, std::move(t)); })
        .Method("GetFloat", [](const B& b, const std::string& name) { return b.GetFloat(Shader::PropertyToID(name)); })
        .Method("GetFloat", [](const B& b, int id) { return b.GetFloat(id); })
        .Method("GetColor", [](const B& b, const std::string& name) { return b.GetColor(Shader::PropertyToID(name)); })
        .Method("GetColor", [](const B& b, int id) { return b.GetColor(id); })
        .Method("GetVector", [](const B& b, const std::string& name) { return b.GetVector(Shader::PropertyToID(name)); })
        .Method("GetVector", [](const B& b, int id) { return b.GetVector(id); })
        .Property("isEmpty", &B::isEmpty)
        .Method("Clear", &B::Clear);
}

// The shared Texture class is registered ahead of the two classes that name it as their base, the
// order used for renderers as well.
void RegisterTextures(LuaState& lua) {
    using T = ::Engine::Texture;
    using F = ::Engine::FilterMode;
    using W = ::Engine::TextureWrapMode;
    lua.Enum<F>("Engine.FilterMode").Value("Point", F::Point).Value("Bilinear", F::Bilinear);
    lua.Enum<W>("Engine.TextureWrapMode").Value("Repeat", W::Repeat).Value("Clamp", W::Clamp);
    // Size is read-only at this level. Filter and wrap mode are plain fields, so they can be
    // changed on either kind of texture.
    lua.Class<T>("Engine.Texture")
        .Base<::Engine::Object>()
        .Property("width", &T::width)
        .Property("height", &T::height)
        .Field("filterMode", &T::filterMode)
        .Field("wrapMode", &T::wrapMode);

    using T2 = ::Engine::Texture2D;
    // Scripts work in Color while stored pixels go through Color32, hence the conversion in both
    // pixel calls. Apply accepts a flag for the sake of the signature and ignores it. LoadImage
    // lends the engine a view of the script's bytes for the call only.
    lua.Class<T2>("Engine.Texture2D")
        .Base<T>()
        .Constructor([](int width, int height) {
            // The size is checked before the object is made, so a refused size leaves nothing to
            // clean up. The render texture constructors use the same test.
            if (!T::IsValidSize(width, height)) {
                throw ::Engine::Exception("Engine.Texture2D: " + std::to_string(width) + " x " +
                                          std::to_string(height) + " is not a texture size");
            }
            // Ownership differs by source: a texture made here belongs to the script value,
            // whereas whiteTexture is returned without LuaOwned because the script did not create
            // it.
            return LuaOwned<T2>{MakeObject<T2>(width, height)};
        })
        .StaticProperty("whiteTexture", [] { return T2::whiteTexture(); })
        .Method("GetPixel", [](const T2& t, int x, int y) { return Color(t.GetPixel(x, y)); })
        .Method("SetPixel", [](T2& t, int x, int y, Color c) { return t.SetPixel(x, y, ::Engine::Color32(c)); })
        .Method("GetPixelBilinear", &T2::GetPixelBilinear)
        .Method("Apply", [](T2& t) { t.Apply(); })
        .Method("Apply", [](T2& t, bool) { t.Apply(); })
        .Method("LoadImage",
                [](T2& t, const GameCore::Bytes& bytes) { return t.LoadImage(std::span<const std::uint8_t>(bytes)); })
        .Method("EncodeToPNG",
                [](const T2& t) {
                    // Kept in a local so that both iterators below belong to one buffer. The bytes
                    // are then copied into the type that carries binary data to scripts.
                    auto png = t.EncodeToPNG();
                    return GameCore::Bytes(png.begin(), png.end());
                })
        .Method("Reinitialize", &T2::Reinitialize);

    using RT = ::Engine::RenderTexture;
    // Textures from GetTemporary are not wrapped in LuaOwned; a script gives them back with
    // ReleaseTemporary. The active property passes a raw pointer, so making a texture active does
    // not by itself keep it alive through this binding.
    lua.Class<RT>("Engine.RenderTexture")
        .Base<T>()
        .Constructor([](int width, int height) {
            if (!T::IsValidSize(width, height)) {
                throw ::Engine::Exception("Engine.RenderTexture: " + std::to_string(width) + " x " +
                                          std::to_string(height) + " is not a texture size");
            }
            // Depth is left to the engine's default here; the three-number constructor passes the
            // script's value instead.
            return LuaOwned<RT>{MakeObject<RT>(width, height)};
        })
        .Constructor([](int width, int height, int depth) {
            // The size test is repeated because each constructor is a separate entry point. Keep
            // the two in step when the rule or the message changes.
            if (!T::IsValidSize(width, height)) {
                throw ::Engine::Exception("Engine.RenderTexture: " + std::to_string(width) + " x " +
                                          std::to_string(height) + " is not a texture size");
            }
            return LuaOwned<RT>{MakeObject<RT>(width, height, depth)};
        })
        .StaticProperty(
            "active", [] { return RT::active(); }, [](RT* texture) { RT::SetActive(texture); })
        .Static("GetTemporary", [](int width, int height) { return RT::GetTemporary(width, height); })
        .Static("GetTemporary", [](int width, int height, int depth) { return RT::GetTemporary(width, height, depth); })
        .Static("ReleaseTemporary", [](std::shared_ptr<RT> texture) { RT::ReleaseTemporary(texture); })
        .Property("depth", &RT::depth)
        .Method("IsCreated", &RT::IsCreated)
        .Method("Create", &RT::Create)
        .Method("Release", &RT::Release);
}

// The three forms of Create differ in how much the script specifies: pixelsPerUnit comes fourth
// and border fifth, so a border cannot be given without a scale.
void RegisterSprite(LuaState& lua) {
    using S = ::Engine::Sprite;
    using ::Engine::Rect;
    using ::Engine::Texture2D;
    // A sprite made by a script belongs to its script value, as constructed objects do.
    lua.Class<S>("Engine.Sprite")
        .Base<::Engine::Object>()
        .Static("Create",
                [](std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot) {
                    // Only the texture needs a check in this form, because the scale comes from
                    // the engine's default and not from the script.
                    if (texture == nullptr) {
                        throw ::Engine::Exception("Engine.Sprite.Create: the texture is nil");
                    }
                    return LuaOwned<S>{S::Create(std::move(texture), rect, pivot)};
                })
        .Static("Create",
                [](std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit) {
                    // Written as a negated comparison so that NaN is refused too: 100 passes,
                    // while 0, -1 and NaN all throw. A test for pixelsPerUnit <= 0 would let NaN
                    // through, since every ordered comparison with NaN is false.
                    if (texture == nullptr || !(pixelsPerUnit > 0.0f)) {
                        throw ::Engine::Exception("Engine.Sprite.Create: needs a texture and a positive pixelsPerUnit");
                    }
                    return LuaOwned<S>{S::Create(std::move(texture), rect, pivot, pixelsPerUnit)};
                })
        .Static("Create",
                [](std::shared_ptr<Texture2D> texture, Rect rect, Vector2 pivot, float pixelsPerUnit, Vector4 border) {
                    // The same precondition as the four-argument form, and the border is passed on
                    // as given.
                    if (texture == nullptr || !(pixelsPerUnit > 0.0f)) {
                        throw ::Engine::Exception("Engine.Sprite.Create: needs a texture and a positive pixelsPerUnit");
                    }
                    return LuaOwned<S>{S::Create(std::move(texture), rect, pivot, pixelsPerUnit, border)};
                })
        .Property("texture", [](const S& s) { return s.texture(); })
        .Property("rect", &S::rect)
        .Property("pivot", &S::pivot)
        .Property("pixelsPerUnit", &S::pixelsPerUnit)
        .Property("border", &S::border);

    using SR = ::Engine::SpriteRenderer;
    // Sorting, materials and property blocks come from the Renderer base, so only what is
    // particular to sprites is listed. These are direct fields, and a write stores the value
    // without calling a setter.
    lua.Class<SR>("Engine.SpriteRenderer")
        .Base<::Engine::Renderer>()
        .Field("sprite", &SR::sprite)
        .Field("color", &SR::color)
        .Field("flipX", &SR::flipX)
        .Field("flipY", &SR::flipY);
    DeclareComponentType<SR>(lua, "SpriteRenderer");
}

void RegisterSortingGroup(LuaState& lua) {
    using G = ::Engine::SortingGroup;
    // A sorting group derives from Component and not from Renderer, so it registers its own
    // sorting members. They keep the renderer's names, which lets a script set sortingOrder or
    // sortingLayerName on either in the same way.
    lua.Class<G>("Engine.SortingGroup")
        .Base<::Engine::Component>()
        .Field("enabled", &G::enabled)
        .Field("sortingOrder", &G::sortingOrder)
        .Property(
            "sortingLayerName", [](const G& g) { return g.sortingLayerName(); },
            [](G& g, const std::string& name) { g.SetSortingLayerName(name); })
        .Property("sortingLayerID", &G::sortingLayerID, &G::SetSortingLayerID);
    DeclareComponentType<G>(lua, "SortingGroup");
}

}  // namespace GameCore::Registrations
