/*
 * Turns a prefab JSON document into a checked node tree and later builds that tree in the scene as
 * game objects. Loading goes from ParseDocument to a JSON value, through Reader::ReadNode to
 * Prefab::Node, and then through CheckSetters, which tries the converted values on throwaway
 * components before a Prefab is made. Instantiate walks the stored tree with Build without
 * changing it, so one prefab can be instantiated repeatedly. Failures travel up as a false or null
 * result with a reason in a string, and FromDocument or Instantiate logs it with the prefab's
 * name.
 */
#include "engine/bundle/Prefab.h"

#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

#include "engine/base/Log.h"
#include "engine/base/Quaternion.h"
#include "engine/bundle/detail/JsonValues.h"
#include "engine/bundle/detail/References.h"
#include "engine/scene/Behaviour.h"
#include "engine/scene/ComponentFields.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Transform.h"

namespace Engine {

// One component to create: its registry type name and its field values, already converted to
// engine types and kept in document order, which is the order Build sets them in.
struct PrefabComponent {
    std::string type;
    // Empty when the document does not say; Build then leaves the component's own enabled state
    // alone.
    std::optional<bool> enabled;
    std::vector<std::pair<std::string, FieldValue>> fields;
};

// The initial values here are what an object gets for keys its document leaves out.
struct Prefab::Node {
    std::string name;
    bool active = true;
    int layer = 0;
    std::string tag = "Untagged";
    Vector3 localPosition;
    Quaternion localRotation = Quaternion::identity();
    Vector3 localScale{1, 1, 1};
    std::vector<PrefabComponent> components;
    std::vector<std::unique_ptr<Node>> children;
};

namespace {

using nlohmann::ordered_json;

// Deeper trees are refused rather than risking the stack on a hostile document.
constexpr int maxDepth = 64;

// Converts JSON to nodes by recursive descent. One instance serves one document, because the
// recorded error is kept for the whole walk.
class Reader {
public:
    explicit Reader(const Prefab::Resolver& resolve) : resolve(resolve) {}

    // The first failure's reason; set whenever ReadNode returns nullptr.
    std::string error;

    // Reads one object and, through recursion, its subtree. `path` is used just for messages and
    // grows on the way down, as in root "Ship"/children[2] "Gun".
    std::unique_ptr<Prefab::Node> ReadNode(const ordered_json& value, const std::string& path, int depth,
                                           const std::string& defaultName) {
        // The root is depth 0, so depth 64 still passes and depth 65 is refused.
        if (depth > maxDepth) {
            return Fail(path + ": objects nested deeper than " + std::to_string(maxDepth));
        }
        if (!value.is_object()) {
            return Fail(path + ": not an object");
        }
        auto node = std::make_unique<Prefab::Node>();
        // The root falls back to the prefab's own name, children to "GameObject".
        node->name = defaultName;
        if (auto it = value.find("name"); it != value.end()) {
            if (!it->is_string()) {
                return Fail(path + ": \"name\" is not a string");
            }
            node->name = it->get<std::string>();
        }
        // Built after the name is read, so the messages below show the object's final name.
        const std::string where = path + " \"" + node->name + "\"";
        if (auto it = value.find("active"); it != value.end()) {
            if (!it->is_boolean()) {
                return Fail(where + ": \"active\" is not true or false");
            }
            node->active = it->get<bool>();
        }
        if (auto it = value.find("layer"); it != value.end()) {
            // Compared as long long before narrowing: 4294967296 cast straight to int could wrap
            // to 0 and pass. A float such as 3.0 is not an integer here and is refused.
            if (!it->is_number_integer() || it->get<long long>() < 0 || it->get<long long>() > 31) {
                return Fail(where + ": \"layer\" is not 0..31");
            }
            node->layer = it->get<int>();
        }
        if (auto it = value.find("tag"); it != value.end()) {
            if (!it->is_string()) {
                return Fail(where + ": \"tag\" is not a string");
            }
            node->tag = it->get<std::string>();
        }
        // ReadTransform has already recorded the reason, so there is nothing to add to it.
        if (auto it = value.find("transform"); it != value.end() && !ReadTransform(*it, *node, where)) {
            return nullptr;
        }
        if (auto it = value.find("components"); it != value.end()) {
            if (!it->is_array()) {
                return Fail(where + ": \"components\" is not an array");
            }
            // One bad component or child refuses the whole prefab; the unfinished node is freed
            // with its unique_ptr.
            for (const auto& component : *it) {
                if (!ReadComponent(component, *node, where)) {
                    return nullptr;
                }
            }
        }
        if (auto it = value.find("children"); it != value.end()) {
            if (!it->is_array()) {
                return Fail(where + ": \"children\" is not an array");
            }
            for (std::size_t i = 0; i < it->size(); ++i) {
                auto child = ReadNode((*it)[i], where + "/children[" + std::to_string(i) + "]", depth + 1,
                                      "GameObject");
                if (!child) {
                    return nullptr;
                }
                node->children.push_back(std::move(child));
            }
        }
        return node;
    }

private:
    // Returns nullptr so ReadNode can report and return in one statement; the bool and optional
    // methods call it and then return their own failure value. A reason already recorded is kept,
    // so the first one wins.
    std::nullptr_t Fail(std::string reason) {
        if (error.empty()) {
            error = std::move(reason);
        }
        return nullptr;
    }

    // Keys that are absent keep the node's defaults; a key that is present must have exactly the
    // right number of numbers.
    bool ReadTransform(const ordered_json& value, Prefab::Node& node, const std::string& where) {
        if (!value.is_object()) {
            Fail(where + ": \"transform\" is not an object");
            return false;
        }
        // Reused by the reads below; ReadVector writes all four components on success, so nothing
        // carries over from the previous key.
        Vector4 parts;
        if (auto it = value.find("localPosition"); it != value.end()) {
            if (!detail::ReadVector(*it, 3, parts)) {
                Fail(where + ": \"localPosition\" is not [x, y, z]");
                return false;
            }
            node.localPosition = {parts.x, parts.y, parts.z};
        }
        if (auto it = value.find("localEulerAngles"); it != value.end()) {
            if (!detail::ReadVector(*it, 3, parts)) {
                Fail(where + ": \"localEulerAngles\" is not [x, y, z]");
                return false;
            }
            node.localRotation = Quaternion::Euler(parts.x, parts.y, parts.z);
        }
        // Read after localEulerAngles, so the quaternion wins when a document gives both. The
        // angles must still be well formed.
        if (auto it = value.find("localRotation"); it != value.end()) {
            if (!detail::ReadVector(*it, 4, parts)) {
                Fail(where + ": \"localRotation\" is not [x, y, z, w]");
                return false;
            }
            // Scaled to unit length, so [0, 0, 0, 2] is stored as [0, 0, 0, 1].
            node.localRotation = Quaternion(parts.x, parts.y, parts.z, parts.w).normalized();
        }
        if (auto it = value.find("localScale"); it != value.end()) {
            if (!detail::ReadVector(*it, 3, parts)) {
                Fail(where + ": \"localScale\" is not [x, y, z]");
                return false;
            }
            node.localScale = {parts.x, parts.y, parts.z};
        }
        return true;
    }

    // Collects everything in a local component and appends it to the node at the end, after every
    // field has converted.
    bool ReadComponent(const ordered_json& value, Prefab::Node& node, const std::string& where) {
        if (!value.is_object()) {
            Fail(where + ": a component is not an object");
            return false;
        }
        auto type = value.find("type");
        if (type == value.end() || !type->is_string()) {
            Fail(where + ": a component without \"type\"");
            return false;
        }
        PrefabComponent component;
        component.type = type->get<std::string>();
        // For a component without fields this is the one type check at load time, since
        // CheckSetters skips those.
        if (!ComponentRegistry::Contains(component.type)) {
            Fail(where + ": unknown component type \"" + component.type + "\"");
            return false;
        }
        if (auto it = value.find("enabled"); it != value.end()) {
            if (!it->is_boolean()) {
                Fail(where + ": \"enabled\" of \"" + component.type + "\" is not true or false");
                return false;
            }
            component.enabled = it->get<bool>();
        }
        if (auto it = value.find("fields"); it != value.end()) {
            if (!it->is_object()) {
                Fail(where + ": \"fields\" of \"" + component.type + "\" is not an object");
                return false;
            }
            for (const auto& [fieldName, fieldValue] : it->items()) {
                const std::string context =
                    where + ": field \"" + fieldName + "\" of \"" + component.type + "\"";
                // A field without a setter counts as unknown. CheckSetters and Build call `set`
                // without testing it and rely on this check.
                const ComponentField* field = ComponentFields::Find(component.type, fieldName);
                if (field == nullptr || !field->set) {
                    Fail(where + ": unknown field \"" + fieldName + "\" of \"" + component.type + "\"");
                    return false;
                }
                std::optional<FieldValue> converted = Convert(*field, fieldValue, context);
                if (!converted) {
                    return false;
                }
                component.fields.emplace_back(fieldName, std::move(*converted));
            }
        }
        node.components.push_back(std::move(component));
        return true;
    }

    // Turns a JSON value into the field's declared type. A matching case returns at once; a
    // mismatch breaks out to the shared message at the end, while the Object case reports its own
    // reasons.
    std::optional<FieldValue> Convert(const ComponentField& field, const ordered_json& value,
                                      const std::string& context) {
        Vector4 parts;
        Color color;
        float number = 0.0f;
        switch (field.type) {
            case FieldType::Bool:
                if (value.is_boolean()) {
                    return FieldValue(value.get<bool>());
                }
                break;
            case FieldType::Int:
                if (value.is_number_integer()) {
                    const long long integer = value.get<long long>();
                    // Range-checked before the cast: 3000000000 fits a long long but exceeds
                    // 2147483647, so it is refused instead of being narrowed.
                    if (integer >= std::numeric_limits<int>::min() &&
                        integer <= std::numeric_limits<int>::max()) {
                        return FieldValue(static_cast<int>(integer));
                    }
                }
                break;
            case FieldType::Float:
                // Whole numbers are accepted too, so 2 is fine for a float field.
                if (detail::ReadFloat(value, number)) {
                    return FieldValue(number);
                }
                break;
            case FieldType::String:
                if (value.is_string()) {
                    return FieldValue(value.get<std::string>());
                }
                break;
            case FieldType::Vector2:
                if (detail::ReadVector(value, 2, parts)) {
                    return FieldValue(Vector2(parts.x, parts.y));
                }
                break;
            case FieldType::Vector3:
                if (detail::ReadVector(value, 3, parts)) {
                    return FieldValue(Vector3(parts.x, parts.y, parts.z));
                }
                break;
            case FieldType::Vector4:
                if (detail::ReadVector(value, 4, parts)) {
                    return FieldValue(parts);
                }
                break;
            case FieldType::Color:
                // Three numbers are enough; alpha is then 1.
                if (detail::ReadColor(value, color)) {
                    return FieldValue(color);
                }
                break;
            case FieldType::Object:
                return ConvertObject(value, context);
        }
        // The value is quoted in shortened form, since a misplaced array or object could be very
        // long.
        Fail(context + ": value " + Shorten(value.dump()) + " is not of the field's type");
        return std::nullopt;
    }

    // Resolves the reference while loading, so the field value carries the asset itself and
    // Instantiate needs no resolver.
    std::optional<FieldValue> ConvertObject(const ordered_json& value, const std::string& context) {
        // An explicit null means no asset and is valid; it does not go through the resolver.
        if (value.is_null()) {
            return FieldValue(std::shared_ptr<Object>());
        }
        AssetReference reference;
        std::string reason;
        // Asks for any asset type, because the field's declared type says just Object. Whether the
        // class fits shows when CheckSetters tries the setter.
        if (!detail::ParseReference(value, AssetType::Any, reference, reason)) {
            Fail(context + ": " + reason);
            return std::nullopt;
        }
        // An empty resolver is allowed, but then any reference other than null fails.
        std::shared_ptr<Object> asset = resolve ? resolve(reference) : nullptr;
        if (!asset) {
            Fail(context + ": cannot resolve asset \"" + reference.asset + "\"");
            return std::nullopt;
        }
        return FieldValue(std::move(asset));
    }

    // Cuts at 40 bytes and marks the cut: a 50-byte text becomes 43 bytes, dots included, while
    // one of 40 bytes stays whole.
    static std::string Shorten(std::string text) {
        if (text.size() > 40) {
            text.resize(40);
            text += "...";
        }
        return text;
    }

    // Held by reference, so the resolver must outlive the reader; in FromDocument it is the
    // caller's argument and does.
    const Prefab::Resolver& resolve;
};

// Checks every field value against a fresh component of its type, so a reference of the wrong
// class fails when the prefab loads.
bool CheckSetters(const Prefab::Node& node, std::string& error) {
    for (const PrefabComponent& component : node.components) {
        if (component.fields.empty()) {
            continue;
        }
        // One probe takes all the fields of its component and is dropped afterwards. It is not
        // added to a game object, so setters must work on a component that has none.
        std::shared_ptr<Component> probe = ComponentRegistry::Create(component.type);
        if (!probe) {
            error = "unknown component type \"" + component.type + "\"";
            return false;
        }
        for (const auto& [fieldName, value] : component.fields) {
            // Convert has matched the JSON to the declared type; the setter can still refuse the
            // value, for example an asset of another class.
            const ComponentField* field = ComponentFields::Find(component.type, fieldName);
            if (field == nullptr || !field->set(*probe, value)) {
                error = "\"" + node.name + "\": field \"" + fieldName + "\" of \"" + component.type +
                        "\" does not take the value given";
                return false;
            }
        }
    }
    for (const auto& child : node.children) {
        if (!CheckSetters(*child, error)) {
            return false;
        }
    }
    return true;
}

// Counts the node itself plus its subtrees: a root with two leaf children gives 1 + 1 + 1 = 3.
std::size_t CountNodes(const Prefab::Node& node) {
    std::size_t count = 1;
    for (const auto& child : node.children) {
        count += CountNodes(*child);
    }
    return count;
}

// Fills an object the caller has already created. Its name and active state are the caller's job:
// Instantiate sets them for the root, the child loop below for the rest. On failure the partly
// built tree stays in place for Instantiate to destroy.
bool Build(const Prefab::Node& node, GameObject& object, std::string& error) {
    object.layer = node.layer;
    object.tag = node.tag;
    Transform* transform = object.transform();
    transform->SetLocalPosition(node.localPosition);
    transform->SetLocalRotation(node.localRotation);
    transform->SetLocalScale(node.localScale);
    for (const PrefabComponent& description : node.components) {
        Component* component = object.AddComponent(description.type);
        if (component == nullptr) {
            error = "unknown component type \"" + description.type + "\"";
            return false;
        }
        for (const auto& [fieldName, value] : description.fields) {
            // Looked up by name again, since the node stores no pointer to the registration; a
            // field that has gone since loading is caught here.
            const ComponentField* field = ComponentFields::Find(description.type, fieldName);
            if (field == nullptr || !field->set(*component, value)) {
                error = "field \"" + fieldName + "\" of \"" + description.type + "\" cannot be set";
                return false;
            }
        }
        // Applied after the fields, and just to behaviours; on other component types "enabled" is
        // accepted in the document but has no effect.
        if (description.enabled) {
            if (auto* behaviour = dynamic_cast<Behaviour*>(component)) {
                behaviour->SetEnabled(*description.enabled);
            }
        }
    }
    for (const auto& childNode : node.children) {
        GameObject* child = GameObject::Create(childNode->name);
        // Parented before its contents are built, so it already hangs under the inactive root when
        // its components are added, and making the child active does not wake them early. It also
        // lets Instantiate remove a failed build by destroying the root.
        child->transform()->SetParent(transform, false);
        child->SetActive(childNode->active);
        if (!Build(*childNode, *child, error)) {
            return false;
        }
    }
    return true;
}

}  // namespace

Prefab::Prefab(std::string name, std::unique_ptr<Node> rootNode)
    : Object(std::move(name)), root(std::move(rootNode)) {}

// Defined here, where Node is complete, because deleting the unique_ptr<Node> needs the full type.
Prefab::~Prefab() = default;

// Wraps the JSON value so the header can name a parsed document without including the JSON
// library.
struct Prefab::Document {
    ordered_json value;
};

std::shared_ptr<const Prefab::Document> Prefab::ParseDocument(std::string_view json) {
    // The last argument turns exceptions off: bad JSON gives a discarded value, which FromDocument
    // reports.
    return std::make_shared<const Document>(Document{ordered_json::parse(json, nullptr, false)});
}

namespace {

// The lenient counterpart of ReadNode: parts of the wrong shape are skipped without a message,
// since FromDocument checks the same document. It stops at the same depth limit.
void VisitReferences(const ordered_json& node, int depth,
                     const std::function<void(const AssetReference&)>& visit) {
    if (!node.is_object() || depth > maxDepth) {
        return;
    }
    if (auto components = node.find("components"); components != node.end() && components->is_array()) {
        for (const ordered_json& component : *components) {
            // A component that is not an object gets end() here, so it is skipped below just like
            // one without fields.
            auto fields = component.is_object() ? component.find("fields") : component.end();
            if (!component.is_object() || fields == component.end() || !fields->is_object()) {
                continue;
            }
            for (const auto& [field, value] : fields->items()) {
                AssetReference reference;
                std::string ignored;
                // The field's type is not looked up; an object with an "asset" key is taken as a
                // reference. One that does not parse is skipped and its reason dropped. An asset
                // used by two fields is visited twice.
                if (value.is_object() && value.contains("asset") &&
                    detail::ParseReference(value, AssetType::Any, reference, ignored)) {
                    visit(reference);
                }
            }
        }
    }
    if (auto children = node.find("children"); children != node.end() && children->is_array()) {
        for (const ordered_json& child : *children) {
            VisitReferences(child, depth + 1, visit);
        }
    }
}

}  // namespace

void Prefab::ForEachReference(const Document& document,
                              const std::function<void(const AssetReference&)>& visit) {
    if (document.value.is_object()) {
        if (auto root = document.value.find("root"); root != document.value.end()) {
            VisitReferences(*root, 0, visit);
        }
    }
}

std::shared_ptr<Prefab> Prefab::FromJson(std::string_view json, std::string name, const Resolver& resolve) {
    // The temporary document lives until the end of this full expression, so the reference passed
    // on stays valid throughout the call.
    return FromDocument(*ParseDocument(json), std::move(name), resolve);
}

std::shared_ptr<Prefab> Prefab::FromDocument(const Document& parsed, std::string name,
                                             const Resolver& resolve) {
    const ordered_json& document = parsed.value;
    // Captures `name` by reference, so `name` must not be moved from before the last possible
    // failure; the move waits for the final return.
    auto fail = [&name](const std::string& reason) {
        Log::Error("Prefab::FromJson: \"" + name + "\": " + reason);
        return nullptr;
    };
    if (document.is_discarded() || !document.is_object()) {
        return fail("not a JSON object");
    }
    auto format = document.find("format");
    // The end() test comes first so a missing key is not dereferenced. Just the integer 1 passes;
    // 1.0 and "1" are refused.
    if (format == document.end() || !format->is_number_integer() || format->get<long long>() != 1) {
        return fail("missing or unsupported \"format\"");
    }
    auto rootValue = document.find("root");
    if (rootValue == document.end()) {
        return fail("missing \"root\"");
    }
    Reader reader(resolve);
    std::unique_ptr<Node> node = reader.ReadNode(*rootValue, "root", 0, name);
    if (!node) {
        return fail(reader.error);
    }
    std::string error;
    // Runs after the whole tree has been read, so setters are tried just on values that have
    // already converted.
    if (!CheckSetters(*node, error)) {
        return fail(error);
    }
    return MakeObject<Prefab>(std::move(name), std::move(node));
}

GameObject* Prefab::Instantiate(Transform* parent) const {
    if (IsDestroyed() || !root) {
        Log::Error("Prefab::Instantiate: \"" + name + "\" was destroyed");
        return nullptr;
    }
    GameObject* object = GameObject::Create(root->name + "(Clone)");
    // Inactive while building, so no Awake sees half a tree or default fields.
    object->SetActive(false);
    std::string error;
    if (!Build(*root, *object, error)) {
        Log::Error("Prefab::Instantiate: \"" + name + "\": " + error);
        // Takes down the root with whatever children and components were already built.
        Object::DestroyImmediate(object);
        return nullptr;
    }
    // Attached after the build has succeeded, so a failed one does not touch the caller's
    // hierarchy.
    if (parent != nullptr) {
        object->transform()->SetParent(parent, false);
    }
    // Comes last, because activation is what lets Awake and OnEnable run; a root stored as
    // inactive stays asleep.
    object->SetActive(root->active);
    return object;
}

std::size_t Prefab::objectCount() const {
    return root ? CountNodes(*root) : 0;
}

}  // namespace Engine
