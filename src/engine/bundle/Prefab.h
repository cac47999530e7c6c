#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/base/Object.h"
#include "engine/bundle/BundleManifest.h"

namespace Engine {

class GameObject;
class Transform;

// A scene object template from a bundle: an object tree with components made by type name through
// the ComponentRegistry and fields set through ComponentFields, checked when the prefab loads.
// An asset; holds the assets its fields refer to strongly. Main thread only.
class Prefab : public Object {
public:
    // The asset a reference names, or nullptr (with the resolver's own error line).
    using Resolver = std::function<std::shared_ptr<Object>(const AssetReference&)>;

    struct Node;
    Prefab(std::string name, std::unique_ptr<Node> root);
    ~Prefab() override;

    // Parses a prefab document (docs/bundle-format.md). nullptr with an error line naming the
    // prefab for bad JSON, an unknown component type or field, a value the field does not take or
    // a reference that does not resolve.
    static std::shared_ptr<Prefab> FromJson(std::string_view json, std::string name, const Resolver& resolve);

    // The same in two steps: parsing, which any thread may do and which cannot fail (a document
    // that is not JSON fails in FromDocument), then checking and building on the main thread.
    struct Document;
    static std::shared_ptr<const Document> ParseDocument(std::string_view json);
    static std::shared_ptr<Prefab> FromDocument(const Document& document, std::string name,
                                                const Resolver& resolve);
    // Every reference object ({"asset": …}) among the document's component fields, so what a prefab
    // refers to can be decoded ahead of building it. Plain-name references are not seen here.
    static void ForEachReference(const Document& document,
                                 const std::function<void(const AssetReference&)>& visit);

    // Builds the tree in the scene, its root named "<name>(Clone)" and placed locally under
    // `parent`. Awake and OnEnable run once every object and field is in place. nullptr with an
    // error line (and nothing left in the scene) when a component type or field has gone from the
    // registries since the prefab loaded, or the prefab was destroyed.
    GameObject* Instantiate(Transform* parent = nullptr) const;

    // Objects in the tree, the root included.
    std::size_t objectCount() const;

private:
    std::unique_ptr<Node> root;
};

}  // namespace Engine
