/*
 * Turns the text of a 3.8 skeleton export into a SkeletonData. SkeletonJson::Read checks scale and
 * nesting, parses the text and hands the document to a Reader, which takes bones, slots,
 * constraints, skins, linked meshes, events and animations in that order, because later parts
 * resolve names against earlier ones. A failed check throws from whatever depth it occurs at, and
 * Read turns that into an error line and a null result, so half-read data never leaves. Lengths
 * and positions are multiplied by the scale; angles and factors are not. BindRegions gives
 * finished data new atlas regions.
 */
#include "engine/skeleton/SkeletonJson.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "engine/base/Log.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/SkeletonData.h"

namespace Engine {

namespace {

// Ordered: animations and timelines keep the order of the export.
using Json = nlohmann::ordered_json;

// Caps on what one export may declare; real exports stay far below them.
constexpr std::size_t maxItems = 1 << 16;
// 1 << 20 is 1,048,576 numbers. List holds every array it checks to this cap, and VertexCount
// allows at most half as many vertices, 524,288, since each takes two coordinates.
constexpr std::size_t maxVertexNumbers = 1 << 20;

// Carries a message from any depth of the reader up to SkeletonJson::Read, which catches this type
// and reports its text.
struct ReadError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& why) { throw ReadError(why); }

// A missing key, an explicit null and a parent that is no object all give nullptr, so callers need
// one test to choose their default. The result points into the document and must not outlive it.
const Json* Member(const Json& object, const char* key) {
    if (!object.is_object()) {
        return nullptr;
    }
    auto found = object.find(key);
    return found == object.end() || found->is_null() ? nullptr : &*found;
}

float Number(const Json& object, const char* key, float fallback) {
    const Json* value = Member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_number()) {
        Fail(std::string("\"") + key + "\" must be a number");
    }
    // The range is checked as a double, before narrowing: 1e39 would not fit a float, whose
    // largest value is about 3.4e38. The limit of 1e30 stays well inside that.
    const double number = value->get<double>();
    if (!std::isfinite(number) || std::fabs(number) > 1e30) {
        Fail(std::string("\"") + key + "\" is out of range");
    }
    return static_cast<float>(number);
}

// Reads through Number, so its type and range checks apply first. A value such as 2.0 passes as 2
// while 2.5 is refused, and the limit of 1e9 keeps the cast below the int maximum of
// 2,147,483,647.
int Integer(const Json& object, const char* key, int fallback) {
    const float value = Number(object, key, static_cast<float>(fallback));
    if (value != std::floor(value) || std::fabs(value) > 1e9f) {
        Fail(std::string("\"") + key + "\" must be a whole number");
    }
    return static_cast<int>(value);
}

bool Boolean(const Json& object, const char* key, bool fallback) {
    const Json* value = Member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_boolean()) {
        Fail(std::string("\"") + key + "\" must be true or false");
    }
    return value->get<bool>();
}

// The fallback stands in only for a missing or null value; an empty text in the export is returned
// as empty.
std::string Text(const Json& object, const char* key, std::string fallback = {}) {
    const Json* value = Member(object, key);
    if (value == nullptr) {
        return fallback;
    }
    if (!value->is_string()) {
        Fail(std::string("\"") + key + "\" must be text");
    }
    return value->get<std::string>();
}

const Json& List(const Json& value, const std::string& what) {
    if (!value.is_array()) {
        Fail("\"" + what + "\" must be an array");
    }
    // The cap applies to arrays of any kind, not just vertices. Bones, slots, constraints and
    // skins meet the lower maxItems as well, through CheckCount.
    if (value.size() > maxVertexNumbers) {
        Fail("\"" + what + "\" is too long");
    }
    return value;
}

const Json& Object(const Json& value, const std::string& what) {
    if (!value.is_object()) {
        Fail("\"" + what + "\" must be an object");
    }
    return value;
}

// The range check sees the number as written, and the scale is applied afterwards. Callers whose
// arrays mix lengths with indices or weights keep the default of 1 and scale the right elements
// themselves.
std::vector<float> Floats(const Json& value, const std::string& what, float scale = 1) {
    std::vector<float> out;
    for (const Json& each : List(value, what)) {
        if (!each.is_number()) {
            Fail("\"" + what + "\" must hold numbers");
        }
        const double number = each.get<double>();
        if (!std::isfinite(number) || std::fabs(number) > 1e30) {
            Fail("\"" + what + "\" holds a number out of range");
        }
        out.push_back(static_cast<float>(number) * scale);
    }
    return out;
}

Color ParseColor(const std::string& hex, bool withAlpha, const std::string& what) {
    // With alpha, both 8 and 6 digits are accepted, and a 6-digit colour keeps the alpha of 1
    // preset in `parts`. Without alpha, exactly 6 digits are required.
    if (hex.size() != (withAlpha ? 8u : 6u) && !(withAlpha && hex.size() == 6)) {
        Fail("colour \"" + what + "\" must be " + (withAlpha ? "RRGGBBAA" : "RRGGBB"));
    }
    float parts[4] = {1, 1, 1, 1};
    // Each pair of digits makes one channel: "ff8000" gives 255, 128 and 0, stored as 1, about
    // 0.502 and 0. For "80" the inner loop goes from 0 to 8 and then to 8 * 16 + 0 = 128.
    for (std::size_t i = 0; i * 2 < hex.size(); ++i) {
        int value = 0;
        for (std::size_t j = 0; j < 2; ++j) {
            const char c = hex[i * 2 + j];
            const int digit = c >= '0' && c <= '9' ? c - '0'
                              : c >= 'a' && c <= 'f' ? c - 'a' + 10
                              : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0) {
                Fail("colour \"" + what + "\" is not hexadecimal");
            }
            value = value * 16 + digit;
        }
        parts[i] = static_cast<float>(value) / 255.0f;
    }
    return {parts[0], parts[1], parts[2], parts[3]};
}

// Reads one document per instance: Read moves the result out, while the collected links stay
// behind. The finder is held by reference, so the object it refers to must outlive the Reader.
class Reader {
public:
    Reader(const SkeletonJson::RegionFinder& finder, float scale) : finder(finder), scale(scale) {}

    std::shared_ptr<SkeletonData> Read(const Json& root) {
        Object(root, "root");
        data = std::make_shared<SkeletonData>();
        ReadHeader(root);
        if (const Json* bones = Member(root, "bones")) {
            for (const Json& bone : List(*bones, "bones")) {
                ReadBone(bone);
            }
        }
        if (const Json* slots = Member(root, "slots")) {
            for (const Json& slot : List(*slots, "slots")) {
                ReadSlot(slot);
            }
        }
        if (const Json* ik = Member(root, "ik")) {
            for (const Json& each : List(*ik, "ik")) {
                ReadIk(each);
            }
        }
        if (const Json* transform = Member(root, "transform")) {
            for (const Json& each : List(*transform, "transform")) {
                ReadTransform(each);
            }
        }
        if (const Json* path = Member(root, "path")) {
            for (const Json& each : List(*path, "path")) {
                ReadPath(each);
            }
        }
        if (const Json* skins = Member(root, "skins")) {
            for (const Json& skin : List(*skins, "skins")) {
                ReadSkin(skin);
            }
        }
        // Runs after the last skin, because a linked mesh may name a parent in a skin listed
        // later. It must also precede the animations: ReadDeform takes its sizes from the
        // attachment's vertex and bone arrays, and a linked mesh reads none of its own.
        LinkMeshes();
        // Events must be complete before animations are read, since each event key stores a
        // pointer into data->events, and a later push_back could move the elements.
        if (const Json* events = Member(root, "events")) {
            for (const auto& [name, event] : Object(*events, "events").items()) {
                EventData each;
                each.name = name;
                each.intValue = Integer(event, "int", 0);
                each.floatValue = Number(event, "float", 0);
                each.stringValue = Text(event, "string");
                each.audioPath = Text(event, "audio");
                each.volume = Number(event, "volume", 1);
                each.balance = Number(event, "balance", 0);
                data->events.push_back(std::move(each));
            }
        }
        if (const Json* animations = Member(root, "animations")) {
            for (const auto& [name, animation] : Object(*animations, "animations").items()) {
                ReadAnimation(name, animation);
            }
        }
        // `data` is a member, so a plain return would copy the pointer; the move leaves the Reader
        // without a share in the result.
        return std::move(data);
    }

private:
    void ReadHeader(const Json& root) {
        const Json* skeleton = Member(root, "skeleton");
        if (skeleton == nullptr) {
            Fail("no \"skeleton\" header, so no version: only 3.8 exports are read");
        }
        Object(*skeleton, "skeleton");
        const Json* version = Member(*skeleton, "spine");
        const std::string text = version != nullptr && version->is_string() ? version->get<std::string>() : "";
        // The dot in the prefix matters: "3.8" and "3.8.99" pass, while "3.80" and "4.0" are
        // refused. A missing version or one that is not text arrives here as an empty string and
        // is reported as "none".
        if (text != "3.8" && !text.starts_with("3.8.")) {
            Fail("skeleton version \"" + (text.empty() ? std::string("none") : text) +
                 "\" is not supported: only 3.8 exports are read");
        }
        data->version = text;
        data->hash = Text(*skeleton, "hash");
        data->x = Number(*skeleton, "x", 0) * scale;
        data->y = Number(*skeleton, "y", 0) * scale;
        data->width = Number(*skeleton, "width", 0) * scale;
        data->height = Number(*skeleton, "height", 0) * scale;
        data->fps = Number(*skeleton, "fps", 30);
        data->imagesPath = Text(*skeleton, "images");
    }

    template <class List>
    void CheckCount(const List& list, const char* what) {
        // Called before the new element is added, so >= lets a list reach exactly 65,536 entries
        // and refuses the next one.
        if (list.size() >= maxItems) {
            Fail(std::string("too many ") + what);
        }
    }

    int BoneIndex(const std::string& name, const std::string& where) {
        // Turns the finder's -1 into an error that says who asked, so the index returned is valid
        // for data->bones. SlotIndex does the same for slots.
        const int index = data->FindBoneIndex(name);
        if (index < 0) {
            Fail(where + ": no bone named \"" + name + "\"");
        }
        return index;
    }

    int SlotIndex(const std::string& name, const std::string& where) {
        const int index = data->FindSlotIndex(name);
        if (index < 0) {
            Fail(where + ": no slot named \"" + name + "\"");
        }
        return index;
    }

    void ReadBone(const Json& json) {
        CheckCount(data->bones, "bones");
        BoneData bone;
        // The index equals the position the bone takes at the push_back below; parents, slots and
        // constraints depend on that match.
        bone.index = static_cast<int>(data->bones.size());
        bone.name = Text(json, "name");
        if (bone.name.empty()) {
            Fail("a bone without a name");
        }
        // Names must be unique because the lookup returns the first match, which would leave a
        // second bone of the same name out of reach.
        if (data->FindBoneIndex(bone.name) >= 0) {
            Fail("two bones named \"" + bone.name + "\"");
        }
        const std::string parent = Text(json, "parent");
        if (!parent.empty()) {
            // The search covers only bones already stored, and this one is not yet among them. A
            // bone can therefore be neither its own parent nor part of a cycle, and its parent's
            // index is lower than its own.
            bone.parent = data->FindBoneIndex(parent);
            if (bone.parent < 0) {
                Fail("bone \"" + bone.name + "\": parent \"" + parent + "\" is not listed before it");
            }
        } else if (!data->bones.empty()) {
            Fail("bone \"" + bone.name + "\" has no parent: only the first bone is a root");
        }
        bone.length = Number(json, "length", 0) * scale;
        bone.x = Number(json, "x", 0) * scale;
        bone.y = Number(json, "y", 0) * scale;
        bone.rotation = Number(json, "rotation", 0);
        bone.scaleX = Number(json, "scaleX", 1);
        bone.scaleY = Number(json, "scaleY", 1);
        bone.shearX = Number(json, "shearX", 0);
        bone.shearY = Number(json, "shearY", 0);
        const std::string mode = Text(json, "transform", "normal");
        // Built once, on first use. A missing "transform" arrives here as "normal", and a name
        // outside the table is an error instead of a silent default.
        static const std::map<std::string, TransformMode, std::less<>> modes{
            {"normal", TransformMode::Normal},
            {"onlyTranslation", TransformMode::OnlyTranslation},
            {"noRotationOrReflection", TransformMode::NoRotationOrReflection},
            {"noScale", TransformMode::NoScale},
            {"noScaleOrReflection", TransformMode::NoScaleOrReflection}};
        auto found = modes.find(mode);
        if (found == modes.end()) {
            Fail("bone \"" + bone.name + "\": unknown transform \"" + mode + "\"");
        }
        bone.transformMode = found->second;
        bone.skinRequired = Boolean(json, "skin", false);
        data->bones.push_back(std::move(bone));
    }

    void ReadSlot(const Json& json) {
        CheckCount(data->slots, "slots");
        SlotData slot;
        slot.index = static_cast<int>(data->slots.size());
        slot.name = Text(json, "name");
        // The current slot is not stored yet, so a hit means an earlier slot already has the name.
        if (slot.name.empty() || data->FindSlotIndex(slot.name) >= 0) {
            Fail("a slot without a name or with a name used twice (\"" + slot.name + "\")");
        }
        slot.bone = BoneIndex(Text(json, "bone"), "slot \"" + slot.name + "\"");
        if (const Json* color = Member(json, "color")) {
            slot.color = ParseColor(Text(json, "color"), true, slot.name);
            (void)color;
        }
        // The presence of the key sets the flag, not its value: a dark colour of "000000" still
        // counts as having one.
        if (Member(json, "dark") != nullptr) {
            slot.hasDarkColor = true;
            slot.darkColor = ParseColor(Text(json, "dark"), false, slot.name);
        }
        slot.attachmentName = Text(json, "attachment");
        const std::string blend = Text(json, "blend", "normal");
        static const std::map<std::string, BlendMode, std::less<>> modes{
            {"normal", BlendMode::Normal}, {"additive", BlendMode::Additive}, {"multiply", BlendMode::Multiply},
            {"screen", BlendMode::Screen}};
        auto found = modes.find(blend);
        if (found == modes.end()) {
            Fail("slot \"" + slot.name + "\": unknown blend \"" + blend + "\"");
        }
        slot.blendMode = found->second;
        data->slots.push_back(std::move(slot));
    }

    // Fills the fields shared by the three kinds of constraint and must run before the caller's
    // own checks. On return the bone list has at least one entry and its indices are valid, which
    // ReadIk uses when it indexes data->bones.
    void ReadConstraintBase(const Json& json, ConstraintData& constraint, const char* kind) {
        constraint.name = Text(json, "name");
        constraint.order = Integer(json, "order", 0);
        constraint.skinRequired = Boolean(json, "skin", false);
        const std::string where = std::string(kind) + " \"" + constraint.name + "\"";
        if (const Json* bones = Member(json, "bones")) {
            for (const Json& bone : List(*bones, "bones")) {
                if (!bone.is_string()) {
                    Fail(where + ": bone names must be text");
                }
                constraint.bones.push_back(BoneIndex(bone.get<std::string>(), where));
            }
        }
        if (constraint.bones.empty()) {
            Fail(where + " constrains no bone");
        }
    }

    void ReadIk(const Json& json) {
        CheckCount(data->ikConstraints, "IK constraints");
        IkConstraintData ik;
        ReadConstraintBase(json, ik, "IK constraint");
        if (ik.bones.size() > 2) {
            Fail("IK constraint \"" + ik.name + "\" constrains more than two bones");
        }
        // Order matters for a pair: with bones 3 and 4 listed, bone 4 must have 3 as its direct
        // parent. Listing them the other way round, or skipping a bone between them, is refused.
        if (ik.bones.size() == 2 && data->bones[static_cast<std::size_t>(ik.bones[1])].parent != ik.bones[0]) {
            Fail("IK constraint \"" + ik.name + "\": the second bone is not a child of the first");
        }
        ik.target = BoneIndex(Text(json, "target"), "IK constraint \"" + ik.name + "\"");
        ik.mix = Number(json, "mix", 1);
        ik.softness = Number(json, "softness", 0) * scale;
        ik.bendDirection = Boolean(json, "bendPositive", true) ? 1 : -1;
        ik.compress = Boolean(json, "compress", false);
        ik.stretch = Boolean(json, "stretch", false);
        ik.uniform = Boolean(json, "uniform", false);
        data->ikConstraints.push_back(std::move(ik));
    }

    void ReadTransform(const Json& json) {
        CheckCount(data->transformConstraints, "transform constraints");
        TransformConstraintData transform;
        ReadConstraintBase(json, transform, "transform constraint");
        transform.target = BoneIndex(Text(json, "target"), "transform constraint \"" + transform.name + "\"");
        transform.local = Boolean(json, "local", false);
        transform.relative = Boolean(json, "relative", false);
        transform.offsetRotation = Number(json, "rotation", 0);
        // Of the offsets only x and y are lengths, so only they take the scale. The scale and
        // shear offsets default to 0, unlike a bone's own scale, which defaults to 1.
        transform.offsetX = Number(json, "x", 0) * scale;
        transform.offsetY = Number(json, "y", 0) * scale;
        transform.offsetScaleX = Number(json, "scaleX", 0);
        transform.offsetScaleY = Number(json, "scaleY", 0);
        transform.offsetShearY = Number(json, "shearY", 0);
        transform.rotateMix = Number(json, "rotateMix", 1);
        transform.translateMix = Number(json, "translateMix", 1);
        transform.scaleMix = Number(json, "scaleMix", 1);
        transform.shearMix = Number(json, "shearMix", 1);
        data->transformConstraints.push_back(std::move(transform));
    }

    void ReadPath(const Json& json) {
        CheckCount(data->pathConstraints, "path constraints");
        PathConstraintData path;
        ReadConstraintBase(json, path, "path constraint");
        // A path constraint targets a slot, whereas the IK and transform constraints target a
        // bone.
        path.target = SlotIndex(Text(json, "target"), "path constraint \"" + path.name + "\"");
        const std::string position = Text(json, "positionMode", "percent");
        // Text other than "fixed" selects Percent. The spacing and rotate modes below likewise
        // fall to Length and Tangent for names they do not list.
        path.positionMode = position == "fixed" ? PathPositionMode::Fixed : PathPositionMode::Percent;
        const std::string spacing = Text(json, "spacingMode", "length");
        path.spacingMode = spacing == "fixed" ? PathSpacingMode::Fixed : spacing == "percent" ? PathSpacingMode::Percent
                                                                                          : PathSpacingMode::Length;
        const std::string rotate = Text(json, "rotateMode", "tangent");
        path.rotateMode = rotate == "chain" ? PathRotateMode::Chain : rotate == "chainScale" ? PathRotateMode::ChainScale
                                                                                         : PathRotateMode::Tangent;
        path.offsetRotation = Number(json, "rotation", 0);
        // A fixed position is a distance and takes the scale; a percent position is a proportion
        // and does not. With a scale of 0.5, a fixed 100 becomes 50 while a percent 0.25 stays
        // 0.25. The modes must therefore be read before the numbers.
        path.position = Number(json, "position", 0) * (path.positionMode == PathPositionMode::Fixed ? scale : 1);
        // Both Length and Fixed spacing are scaled; Percent alone is left as written.
        // ReadAnimation applies the same rule to spacing keys.
        path.spacing = Number(json, "spacing", 0) *
                       (path.spacingMode == PathSpacingMode::Length || path.spacingMode == PathSpacingMode::Fixed ? scale : 1);
        path.rotateMix = Number(json, "rotateMix", 1);
        path.translateMix = Number(json, "translateMix", 1);
        data->pathConstraints.push_back(std::move(path));
    }

    // Needs complete bone, slot and constraint lists, because it resolves names against all of
    // them and keeps addresses of constraints. The skin enters data->skins at the very end, so the
    // duplicate test cannot meet the skin itself.
    void ReadSkin(const Json& json) {
        CheckCount(data->skins, "skins");
        if (!json.is_object()) {
            Fail("skins must be an array of objects (3.8 exports)");
        }
        auto skin = std::make_unique<Skin>(Text(json, "name"));
        if (skin->name.empty() || data->FindSkin(skin->name) != nullptr) {
            Fail("a skin without a name or with a name used twice (\"" + skin->name + "\")");
        }
        const std::string where = "skin \"" + skin->name + "\"";
        if (const Json* bones = Member(json, "bones")) {
            for (const Json& bone : List(*bones, "bones")) {
                // An entry that is not text becomes an empty name. ReadBone refuses empty bone
                // names, so the lookup fails with the usual error.
                skin->bones.push_back(BoneIndex(bone.is_string() ? bone.get<std::string>() : "", where));
            }
        }
        // One lambda serves the three constraint kinds. `find` yields an index into `list`, so the
        // two arguments must belong to the same kind. The addresses it stores stay good because
        // the constraint vectors were filled before the first skin.
        auto constraints = [&](const char* key, auto find, auto& list) {
            if (const Json* names = Member(json, key)) {
                for (const Json& name : List(*names, key)) {
                    const int index = (data.get()->*find)(name.is_string() ? name.get<std::string>() : "");
                    if (index < 0) {
                        Fail(where + ": unknown constraint in \"" + key + "\"");
                    }
                    skin->constraints.push_back(&list[static_cast<std::size_t>(index)]);
                }
            }
        };
        constraints("ik", &SkeletonData::FindIkIndex, data->ikConstraints);
        constraints("transform", &SkeletonData::FindTransformIndex, data->transformConstraints);
        constraints("path", &SkeletonData::FindPathIndex, data->pathConstraints);
        if (const Json* attachments = Member(json, "attachments")) {
            for (const auto& [slotName, entries] : Object(*attachments, "attachments").items()) {
                const int slotIndex = SlotIndex(slotName, where);
                for (const auto& [name, attachment] : Object(entries, slotName).items()) {
                    if (auto made = ReadAttachment(attachment, *skin, slotIndex, name)) {
                        // Stored under the key from the export, which can differ from the
                        // attachment's own name. Deform timelines and linked meshes look
                        // attachments up by this key.
                        skin->SetAttachment(slotIndex, name, std::move(made));
                    }
                }
            }
        }
        if (skin->name == "default") {
            // The raw pointer stays valid after the move into data->skins below, since moving a
            // unique_ptr leaves the object where it is.
            data->defaultSkin = skin.get();
        }
        data->skins.push_back(std::move(skin));
    }

    // Without a finder the region is left null and the read goes on; BindRegions can supply it
    // afterwards. With a finder, a path that it cannot resolve ends the read.
    std::shared_ptr<AtlasRegion> FindRegion(const std::string& path, const std::string& name) {
        if (!finder) {
            return nullptr;
        }
        auto region = finder(path);
        if (region == nullptr) {
            Fail("attachment \"" + name + "\": no region \"" + path + "\" in the atlas");
        }
        return region;
    }

    // Unweighted vertices are pairs; weighted ones are bone count, then index, x, y, weight per bone.
    void ReadVertices(const Json& json, VertexAttachment& attachment, int numbers, const std::string& where) {
        const Json* list = Member(json, "vertices");
        if (list == nullptr) {
            Fail(where + ": no vertices");
        }
        // Read unscaled, because a weighted list mixes counts, bone indices, coordinates and
        // weights. Only the coordinates are scaled further down.
        std::vector<float> values = Floats(*list, "vertices");
        attachment.worldVerticesLength = numbers;
        // The length alone tells the layouts apart. Four vertices need 8 numbers when unweighted,
        // while weighted ones take at least 5 each, one count and one group of four, hence 20 or
        // more. In the unweighted case attachment.bones stays empty, which ReadDeform tests.
        if (static_cast<int>(values.size()) == numbers) {
            for (float& value : values) {
                value *= scale;
            }
            attachment.vertices = std::move(values);
            return;
        }
        const int boneCount = static_cast<int>(data->bones.size());
        std::size_t i = 0;
        // Splits each vertex over two arrays. The input 2, 0, 10, 5, 0.5, 1, -3, 2, 0.5 adds 2, 0,
        // 1 to the bones and 10, 5, 0.5, -3, 2, 0.5 to the vertices at a scale of 1, and leaves i
        // at 9.
        for (int vertex = 0; vertex < numbers / 2; ++vertex) {
            if (i >= values.size()) {
                Fail(where + ": weighted vertices end early");
            }
            const float count = values[i++];
            // The count is known to be a whole number from 1 to boneCount before it is cast and
            // multiplied. The last test makes sure that four numbers per bone remain, so the inner
            // loop can read up to values[i + 3] without testing again.
            if (count < 1 || count > static_cast<float>(boneCount) || count != std::floor(count) ||
                i + static_cast<std::size_t>(count) * 4 > values.size()) {
                Fail(where + ": a weighted vertex with a wrong bone count");
            }
            attachment.bones.push_back(static_cast<int>(count));
            for (int b = 0; b < static_cast<int>(count); ++b) {
                const float bone = values[i];
                if (bone < 0 || bone >= static_cast<float>(boneCount) || bone != std::floor(bone)) {
                    Fail(where + ": a weight names a bone that does not exist");
                }
                attachment.bones.push_back(static_cast<int>(bone));
                attachment.vertices.push_back(values[i + 1] * scale);
                attachment.vertices.push_back(values[i + 2] * scale);
                // The weight is a proportion, so it is the one stored number of the three that
                // takes no scale.
                attachment.vertices.push_back(values[i + 3]);
                i += 4;
            }
        }
        // Leftover numbers mean that the list and the vertex count disagree, so the data is
        // refused instead of being cut short.
        if (i != values.size()) {
            Fail(where + ": more vertex numbers than vertices");
        }
    }

    int VertexCount(const Json& json, const std::string& where) {
        const int count = Integer(json, "vertexCount", 0);
        // The sign is tested first, because a negative count cast to size_t would turn into a huge
        // one.
        if (count < 0 || static_cast<std::size_t>(count) * 2 > maxVertexNumbers) {
            Fail(where + ": vertex count out of range");
        }
        return count;
    }

    // Builds one attachment according to its "type". Names fall back in a chain: the name defaults
    // to the key and the path to the name, so key "head" with name "face" and no path looks for
    // the region "face". `skin` is still being filled and is not in data->skins yet.
    std::shared_ptr<Attachment> ReadAttachment(const Json& json, Skin& skin, int slotIndex, const std::string& key) {
        Object(json, key);
        const std::string name = Text(json, "name", key);
        const std::string path = Text(json, "path", name);
        const std::string type = Text(json, "type", "region");
        const std::string where = "attachment \"" + key + "\"";
        if (type == "region") {
            auto region = std::make_shared<RegionAttachment>(name);
            region->path = path;
            region->x = Number(json, "x", 0) * scale;
            region->y = Number(json, "y", 0) * scale;
            region->scaleX = Number(json, "scaleX", 1);
            region->scaleY = Number(json, "scaleY", 1);
            region->rotation = Number(json, "rotation", 0);
            // The default of 32 is scaled like a written value, so at a scale of 0.5 a region
            // without a width gets 16.
            region->width = Number(json, "width", 32) * scale;
            region->height = Number(json, "height", 32) * scale;
            if (Member(json, "color") != nullptr) {
                region->color = ParseColor(Text(json, "color"), true, key);
            }
            region->region = FindRegion(path, name);
            // Called last, once placement, size and region are set. BindRegions calls it again
            // whenever it changes the region.
            region->UpdateOffset();
            return region;
        }
        if (type == "mesh" || type == "linkedmesh") {
            auto mesh = std::make_shared<MeshAttachment>(name);
            mesh->path = path;
            if (Member(json, "color") != nullptr) {
                mesh->color = ParseColor(Text(json, "color"), true, key);
            }
            mesh->width = Number(json, "width", 0) * scale;
            mesh->height = Number(json, "height", 0) * scale;
            mesh->region = FindRegion(path, name);
            if (type == "linkedmesh") {
                const std::string parent = Text(json, "parent");
                if (parent.empty()) {
                    Fail(where + ": a linked mesh names no parent");
                }
                // The parent may not have been read yet, so the mesh is only noted here and
                // LinkMeshes finishes it. Sharing the pointer means the skin and the link refer to
                // the same object. Returning now skips the uvs, vertices and triangles, which a
                // linked mesh does not bring along.
                links.push_back({mesh, Text(json, "skin"), slotIndex, parent, Boolean(json, "deform", true), skin.name});
                return mesh;
            }
            const Json* uvs = Member(json, "uvs");
            if (uvs == nullptr) {
                Fail(where + ": a mesh without uvs");
            }
            mesh->regionUVs = Floats(*uvs, "uvs");
            if (mesh->regionUVs.size() % 2 != 0 || mesh->regionUVs.empty()) {
                Fail(where + ": uvs must be pairs");
            }
            // The number of uvs fixes the number of coordinates, since each vertex has one pair of
            // either. Four vertices have 8 uvs and so expect 8 coordinates or a weighted list for
            // four vertices.
            ReadVertices(json, *mesh, static_cast<int>(mesh->regionUVs.size()), where);
            const Json* triangles = Member(json, "triangles");
            if (triangles == nullptr) {
                Fail(where + ": a mesh without triangles");
            }
            const std::size_t vertexCount = mesh->regionUVs.size() / 2;
            // Triangle indices are stored in 16 bits. With 65,535 vertices the highest index is
            // 65,534, which still fits.
            if (vertexCount > 65535) {
                Fail(where + ": too many vertices for one mesh");
            }
            for (float index : Floats(*triangles, "triangles")) {
                // Indices arrive as floats, so they must be whole and in range before the cast to
                // 16 bits, which would otherwise drop a fraction or misrepresent a large value.
                if (index < 0 || index >= static_cast<float>(vertexCount) || index != std::floor(index)) {
                    Fail(where + ": a triangle names a vertex that does not exist");
                }
                mesh->triangles.push_back(static_cast<std::uint16_t>(index));
            }
            if (mesh->triangles.size() % 3 != 0) {
                Fail(where + ": triangles must come in threes");
            }
            // The export counts hull vertices while the field counts coordinates, so a hull of 4
            // is stored as 8 and compared with the uv count. Integer stops at 1e9, so doubling
            // stays within int.
            mesh->hullLength = Integer(json, "hull", 0) * 2;
            if (mesh->hullLength < 0 || mesh->hullLength > static_cast<int>(mesh->regionUVs.size())) {
                Fail(where + ": hull out of range");
            }
            if (const Json* edges = Member(json, "edges")) {
                for (float edge : Floats(*edges, "edges")) {
                    mesh->edges.push_back(static_cast<int>(edge));
                }
            }
            // Needs both the raw uvs and the region, so it follows them; BindRegions repeats it
            // after giving the mesh another region.
            mesh->UpdateUVs();
            return mesh;
        }
        if (type == "boundingbox") {
            auto box = std::make_shared<BoundingBoxAttachment>(name);
            // VertexCount gives vertices and ReadVertices expects coordinates, hence the factor of
            // 2. Clipping and path attachments do the same.
            ReadVertices(json, *box, VertexCount(json, where) * 2, where);
            return box;
        }
        if (type == "clipping") {
            auto clip = std::make_shared<ClippingAttachment>(name);
            const std::string end = Text(json, "end");
            if (!end.empty()) {
                // Set only when the export names an end slot; otherwise the attachment keeps its
                // own default. A name that matches no slot is an error.
                clip->endSlot = SlotIndex(end, where);
            }
            ReadVertices(json, *clip, VertexCount(json, where) * 2, where);
            return clip;
        }
        if (type == "path") {
            auto pathAttachment = std::make_shared<PathAttachment>(name);
            pathAttachment->closed = Boolean(json, "closed", false);
            pathAttachment->constantSpeed = Boolean(json, "constantSpeed", true);
            const int count = VertexCount(json, where);
            ReadVertices(json, *pathAttachment, count * 2, where);
            if (const Json* lengths = Member(json, "lengths")) {
                // These are distances, so the scale is applied while reading, in step with the
                // scaled vertices.
                pathAttachment->lengths = Floats(*lengths, "lengths", scale);
            }
            return pathAttachment;
        }
        if (type == "point") {
            auto point = std::make_shared<PointAttachment>(name);
            point->x = Number(json, "x", 0) * scale;
            point->y = Number(json, "y", 0) * scale;
            point->rotation = Number(json, "rotation", 0);
            return point;
        }
        // Fail never returns, so each way out of this method either returns an attachment or
        // throws.
        Fail(where + ": unknown attachment type \"" + type + "\"");
    }

    void LinkMeshes() {
        for (const Link& link : links) {
            // An empty skin name means the default skin, which is null if the export has none;
            // that case fails in the same way as an unknown name.
            const Skin* skin = link.skin.empty() ? data->defaultSkin : data->FindSkin(link.skin);
            if (skin == nullptr) {
                Fail("linked mesh \"" + link.mesh->name + "\": no skin \"" + link.skin + "\"");
            }
            // The parent is sought in the linked mesh's own slot, under the parent's key. The cast
            // gives null both for a missing entry and for an attachment that is not a mesh, so one
            // check covers the two. The shared form of the lookup is used because SetParentMesh is
            // given a shared pointer.
            auto parent = std::dynamic_pointer_cast<MeshAttachment>(skin->GetAttachmentShared(link.slotIndex, link.parent));
            if (parent == nullptr || parent->parentMesh != nullptr) {
                Fail("linked mesh \"" + link.mesh->name + "\": no parent mesh \"" + link.parent + "\"");
            }
            link.mesh->SetParentMesh(parent);
            if (link.inheritDeform) {
                link.mesh->deformAttachment = parent.get();
            }
            // The mesh had no uvs when it was read, so they are computed here, after the parent is
            // set.
            link.mesh->UpdateUVs();
        }
    }

    // Applies a key's "curve" to the step from key `frame` to the next.
    static void ReadCurve(const Json& key, CurveTimeline& timeline, int frame) {
        const Json* curve = Member(key, "curve");
        if (curve == nullptr) {
            return;
        }
        // Text other than "stepped" leaves the step as the timeline created it, just as a missing
        // "curve" does.
        if (curve->is_string()) {
            if (curve->get<std::string>() == "stepped") {
                timeline.SetStepped(frame);
            }
            return;
        }
        if (curve->is_number()) {
            // "curve" is the first of four curve numbers and c2, c3 and c4 are the others. The
            // first and third are clamped to 0 to 1 while the second and fourth may go beyond. A
            // lone "curve": 0.25 gives 0.25, 0, 1, 1.
            timeline.SetCurve(frame, std::clamp(Number(key, "curve", 0), 0.0f, 1.0f), Number(key, "c2", 0),
                              std::clamp(Number(key, "c3", 1), 0.0f, 1.0f), Number(key, "c4", 1));
            return;
        }
        Fail("\"curve\" must be \"stepped\" or a number");
    }

    // Checks the whole list up front. Member treats a key that is no object as having no fields,
    // so without this a stray number in the list would pass as a key made of defaults.
    const Json& Keys(const Json& value, const std::string& what) {
        const Json& keys = List(value, what);
        for (const Json& key : keys) {
            Object(key, what + " key");
        }
        return keys;
    }

    // Pass the time of the key before, or 0 for the first. Equal times are allowed and only a step
    // back fails, so the last key of a list has its greatest time.
    float KeyTime(const Json& key, float previous) {
        const float time = Number(key, "time", 0);
        if (time < previous || time < 0) {
            Fail("key times must not go back");
        }
        return time;
    }

    // Builds a timeline of plain numbers. `fill` turns one key into `entries` values, and this
    // method handles times, curves and duration, so each caller supplies only the field names and
    // defaults. An empty key list gives nullptr, which `add` in ReadAnimation drops.
    template <class Fill>
    std::unique_ptr<ValueTimeline> Values(const Json& json, const std::string& what, TimelineType type, int index,
                                          int entries, float& duration, Fill fill) {
        const Json& keys = Keys(json, what);
        if (keys.empty()) {
            return nullptr;
        }
        std::unique_ptr<ValueTimeline> timeline;
        // The type decides which class is built and so what `index` refers to: a bone for the
        // first four types, a slot for the two colour types and a constraint for the rest.
        if (type == TimelineType::Rotate || type == TimelineType::Translate || type == TimelineType::Scale ||
            type == TimelineType::Shear) {
            timeline = std::make_unique<BoneTimeline>(type, index, static_cast<int>(keys.size()), entries);
        } else if (type == TimelineType::Color || type == TimelineType::TwoColor) {
            timeline = std::make_unique<SlotColorTimeline>(type, index, static_cast<int>(keys.size()), entries);
        } else {
            timeline = std::make_unique<ConstraintTimeline>(type, index, static_cast<int>(keys.size()), entries);
        }
        float time = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Eight places cover the widest caller, the two-colour timeline with 7 values. The
            // array starts at zero for each key, so nothing carries over from the key before. A
            // wider timeline would need a larger array.
            float values[8]{};
            fill(keys[i], values);
            time = KeyTime(keys[i], time);
            timeline->SetFrame(static_cast<int>(i), time, values);
            // A curve describes the step to the next key, so the last key has none: three keys set
            // curves for frames 0 and 1 only.
            if (i + 1 < keys.size()) {
                ReadCurve(keys[i], *timeline, static_cast<int>(i));
            }
        }
        // `duration` belongs to the whole animation and only ever grows, so it ends as the latest
        // key time over all the timelines.
        duration = std::max(duration, time);
        return timeline;
    }

    // Collects the timelines in a fixed order of groups: slots, bones, IK, transform, path,
    // deform, draw order, events. Within a group the order of the export is kept. Unknown names
    // and unknown kinds of slot, bone or path timeline end the read.
    void ReadAnimation(const std::string& name, const Json& json) {
        Object(json, name);
        std::vector<std::unique_ptr<Timeline>> timelines;
        float duration = 0;
        const std::string where = "animation \"" + name + "\"";
        // Lets the builders return nullptr for an empty key list without a test at each call, so
        // no empty timeline gets into the animation.
        auto add = [&](std::unique_ptr<Timeline> timeline) {
            if (timeline != nullptr) {
                timelines.push_back(std::move(timeline));
            }
        };
        if (const Json* slots = Member(json, "slots")) {
            for (const auto& [slotName, kinds] : Object(*slots, "slots").items()) {
                const int slot = SlotIndex(slotName, where);
                const std::string slotLabel = slotName;  // lambdas cannot capture structured bindings
                for (const auto& [kind, keys] : Object(kinds, slotName).items()) {
                    if (kind == "attachment") {
                        const Json& list = Keys(keys, kind);
                        auto timeline = std::make_unique<AttachmentTimeline>(slot, static_cast<int>(list.size()));
                        float time = 0;
                        for (std::size_t i = 0; i < list.size(); ++i) {
                            time = KeyTime(list[i], time);
                            timeline->times[i] = time;
                            // A key without a name, or with null, stores an empty string.
                            timeline->names[i] = Text(list[i], "name");
                        }
                        duration = std::max(duration, time);
                        if (!list.empty()) {
                            add(std::move(timeline));
                        }
                    } else if (kind == "color") {
                        // Colour keys hold four values and default to opaque white when the key
                        // names no colour.
                        add(Values(keys, kind, TimelineType::Color, slot, 4, duration, [&](const Json& key, float* out) {
                            const Color c = ParseColor(Text(key, "color", "ffffffff"), true, slotLabel);
                            out[0] = c.r, out[1] = c.g, out[2] = c.b, out[3] = c.a;
                        }));
                    } else if (kind == "twoColor") {
                        // Seven values: red, green, blue and alpha of the light colour, then red,
                        // green and blue of the dark one, which has no alpha.
                        add(Values(keys, kind, TimelineType::TwoColor, slot, 7, duration, [&](const Json& key, float* out) {
                            const Color light = ParseColor(Text(key, "light", "ffffffff"), true, slotLabel);
                            const Color dark = ParseColor(Text(key, "dark", "000000"), false, slotLabel);
                            out[0] = light.r, out[1] = light.g, out[2] = light.b, out[3] = light.a;
                            out[4] = dark.r, out[5] = dark.g, out[6] = dark.b;
                        }));
                    } else {
                        Fail(where + ": unknown slot timeline \"" + kind + "\"");
                    }
                }
            }
        }
        if (const Json* bones = Member(json, "bones")) {
            for (const auto& [boneName, kinds] : Object(*bones, "bones").items()) {
                const int bone = BoneIndex(boneName, where);
                for (const auto& [kind, keys] : Object(kinds, boneName).items()) {
                    if (kind == "rotate") {
                        add(Values(keys, kind, TimelineType::Rotate, bone, 1, duration,
                                   [&](const Json& key, float* out) { out[0] = Number(key, "angle", 0); }));
                    } else if (kind == "translate" || kind == "scale" || kind == "shear") {
                        const TimelineType type = kind == "translate" ? TimelineType::Translate
                                                  : kind == "scale"   ? TimelineType::Scale
                                                                      : TimelineType::Shear;
                        // Scale keys default to 1 and translate and shear keys to 0, and only
                        // translation is a length. A scale key with just x = 2 gives 2, 1; with a
                        // reader scale of 0.5, a translate key with just x = 10 gives 5, 0.
                        const float fallback = type == TimelineType::Scale ? 1.0f : 0.0f;
                        const float factor = type == TimelineType::Translate ? scale : 1.0f;
                        add(Values(keys, kind, type, bone, 2, duration, [&](const Json& key, float* out) {
                            out[0] = Number(key, "x", fallback) * factor;
                            out[1] = Number(key, "y", fallback) * factor;
                        }));
                    } else {
                        Fail(where + ": unknown bone timeline \"" + kind + "\"");
                    }
                }
            }
        }
        if (const Json* ik = Member(json, "ik")) {
            for (const auto& [constraintName, keys] : Object(*ik, "ik").items()) {
                const int index = data->FindIkIndex(constraintName);
                if (index < 0) {
                    Fail(where + ": no IK constraint \"" + constraintName + "\"");
                }
                // The frame holds floats only, so the bend direction is stored as 1 or -1 and the
                // two flags as 1 or 0. Softness is a length and takes the scale, as in ReadIk.
                add(Values(keys, "ik", TimelineType::IkConstraint, index, 5, duration, [&](const Json& key, float* out) {
                    out[0] = Number(key, "mix", 1);
                    out[1] = Number(key, "softness", 0) * scale;
                    out[2] = Boolean(key, "bendPositive", true) ? 1.0f : -1.0f;
                    out[3] = Boolean(key, "compress", false) ? 1.0f : 0.0f;
                    out[4] = Boolean(key, "stretch", false) ? 1.0f : 0.0f;
                }));
            }
        }
        if (const Json* transform = Member(json, "transform")) {
            for (const auto& [constraintName, keys] : Object(*transform, "transform").items()) {
                const int index = data->FindTransformIndex(constraintName);
                if (index < 0) {
                    Fail(where + ": no transform constraint \"" + constraintName + "\"");
                }
                add(Values(keys, "transform", TimelineType::TransformConstraint, index, 4, duration,
                           [&](const Json& key, float* out) {
                               out[0] = Number(key, "rotateMix", 1);
                               out[1] = Number(key, "translateMix", 1);
                               out[2] = Number(key, "scaleMix", 1);
                               out[3] = Number(key, "shearMix", 1);
                           }));
            }
        }
        if (const Json* paths = Member(json, "path")) {
            for (const auto& [constraintName, kinds] : Object(*paths, "path").items()) {
                const int index = data->FindPathIndex(constraintName);
                if (index < 0) {
                    Fail(where + ": no path constraint \"" + constraintName + "\"");
                }
                // The constraint is needed for its modes: a key must be scaled exactly as ReadPath
                // scaled the setup value, or the two would be in different units.
                const PathConstraintData& path = data->pathConstraints[static_cast<std::size_t>(index)];
                for (const auto& [kind, keys] : Object(kinds, constraintName).items()) {
                    if (kind == "position" || kind == "spacing") {
                        const bool position = kind == "position";
                        // With a scale of 0.5, a position key of 100 becomes 50 on a Fixed
                        // constraint and stays 100 on a Percent one. Spacing is scaled in each
                        // mode except Percent.
                        const float factor =
                            position ? (path.positionMode == PathPositionMode::Fixed ? scale : 1.0f)
                                     : (path.spacingMode == PathSpacingMode::Percent ? 1.0f : scale);
                        add(Values(keys, kind,
                                   position ? TimelineType::PathConstraintPosition : TimelineType::PathConstraintSpacing,
                                   index, 1, duration, [&](const Json& key, float* out) {
                                       out[0] = Number(key, position ? "position" : "spacing", 0) * factor;
                                   }));
                    } else if (kind == "mix") {
                        add(Values(keys, kind, TimelineType::PathConstraintMix, index, 2, duration,
                                   [&](const Json& key, float* out) {
                                       out[0] = Number(key, "rotateMix", 1);
                                       out[1] = Number(key, "translateMix", 1);
                                   }));
                    } else {
                        Fail(where + ": unknown path timeline \"" + kind + "\"");
                    }
                }
            }
        }
        if (const Json* deform = Member(json, "deform")) {
            for (const auto& [skinName, slots] : Object(*deform, "deform").items()) {
                const Skin* skin = data->FindSkin(skinName);
                if (skin == nullptr) {
                    Fail(where + ": deform of unknown skin \"" + skinName + "\"");
                }
                for (const auto& [slotName, attachments] : Object(slots, skinName).items()) {
                    const int slot = SlotIndex(slotName, where);
                    for (const auto& [attachmentName, keys] : Object(attachments, slotName).items()) {
                        // The cast gives null when the skin has no such entry and also when the
                        // attachment holds no vertices to deform, so both end in the same error.
                        const auto* attachment = dynamic_cast<const VertexAttachment*>(skin->GetAttachment(slot, attachmentName));
                        if (attachment == nullptr) {
                            Fail(where + ": deform of unknown attachment \"" + attachmentName + "\"");
                        }
                        add(ReadDeform(keys, slot, *attachment, duration));
                    }
                }
            }
        }
        const Json* drawOrder = Member(json, "drawOrder");
        // Both spellings are accepted, and "drawOrder" wins when an export has the two.
        if (drawOrder == nullptr) {
            drawOrder = Member(json, "draworder");
        }
        if (drawOrder != nullptr) {
            add(ReadDrawOrder(*drawOrder, duration));
        }
        if (const Json* events = Member(json, "events")) {
            auto timeline = std::make_unique<EventTimeline>();
            float time = 0;
            for (const Json& key : Keys(*events, "events")) {
                const std::string eventName = Text(key, "name");
                const EventData* eventData = data->FindEvent(eventName);
                if (eventData == nullptr) {
                    Fail(where + ": unknown event \"" + eventName + "\"");
                }
                time = KeyTime(key, time);
                Event event;
                // Points into data->events, which is complete by now and owned by the same
                // SkeletonData as the animation.
                event.data = eventData;
                event.time = time;
                // Each field missing from the key falls back to the event's own definition, so a
                // key can override the volume alone and keep the rest.
                event.intValue = Integer(key, "int", eventData->intValue);
                event.floatValue = Number(key, "float", eventData->floatValue);
                event.stringValue = Text(key, "string", eventData->stringValue);
                event.volume = Number(key, "volume", eventData->volume);
                event.balance = Number(key, "balance", eventData->balance);
                timeline->events.push_back(std::move(event));
            }
            duration = std::max(duration, time);
            if (!timeline->events.empty()) {
                add(std::move(timeline));
            }
        }
        data->animations.push_back(std::make_unique<Animation>(name, std::move(timelines), duration));
    }

    // Expands each key to a full set of values for the attachment, so keys can be combined number
    // by number. The timeline keeps the attachment's address, and a skin of the same data shares
    // ownership of that attachment.
    std::unique_ptr<Timeline> ReadDeform(const Json& json, int slot, const VertexAttachment& attachment, float& duration) {
        const Json& keys = Keys(json, "deform");
        if (keys.empty()) {
            return nullptr;
        }
        const bool weighted = !attachment.bones.empty();
        // Weighted vertices are stored as x, y and weight, but a deform moves only x and y: 12
        // stored numbers give 12 / 3 * 2 = 8 values. Unweighted vertices are already pairs.
        const std::size_t length = weighted ? attachment.vertices.size() / 3 * 2 : attachment.vertices.size();
        auto timeline = std::make_unique<DeformTimeline>(slot, &attachment, static_cast<int>(keys.size()));
        float time = 0;
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Starts from zero because a key lists only the stretch that changes. With a length of
            // 8, an offset of 2 and the numbers 1, 1, the result is 0, 0, 1, 1, 0, 0, 0, 0. A key
            // without "vertices" leaves no offset at all.
            std::vector<float> values(length, 0.0f);
            if (const Json* vertices = Member(keys[i], "vertices")) {
                const std::vector<float> offsets = Floats(*vertices, "vertices", scale);
                const int start = Integer(keys[i], "offset", 0);
                // The sign is checked before the cast to size_t. The sum must fit the length,
                // because std::copy writes without a bound of its own.
                if (start < 0 || static_cast<std::size_t>(start) + offsets.size() > length) {
                    Fail("deform of \"" + attachment.name + "\": vertices past the attachment's");
                }
                std::copy(offsets.begin(), offsets.end(), values.begin() + start);
            }
            // Unweighted keys end up as finished positions, setup plus offset, while weighted keys
            // stay pure offsets. Both terms already carry the scale, so it must not be applied
            // again here.
            if (!weighted) {
                for (std::size_t v = 0; v < length; ++v) {
                    values[v] += attachment.vertices[v];
                }
            }
            time = KeyTime(keys[i], time);
            timeline->times[i] = time;
            timeline->vertices[i] = std::move(values);
            if (i + 1 < keys.size()) {
                ReadCurve(keys[i], *timeline, static_cast<int>(i));
            }
        }
        duration = std::max(duration, time);
        return timeline;
    }

    // Turns the sparse offsets of each key into a full order, where order[i] is the slot drawn at
    // position i. A key without "offsets" stores an empty order instead of a list of slots.
    std::unique_ptr<Timeline> ReadDrawOrder(const Json& json, float& duration) {
        const Json& keys = Keys(json, "drawOrder");
        if (keys.empty()) {
            return nullptr;
        }
        auto timeline = std::make_unique<DrawOrderTimeline>();
        const int slotCount = static_cast<int>(data->slots.size());
        float time = 0;
        for (const Json& key : keys) {
            std::vector<int> order;
            if (const Json* offsets = Member(key, "offsets")) {
                // -1 marks a position that no moved slot has claimed yet.
                order.assign(static_cast<std::size_t>(slotCount), -1);
                std::vector<int> unchanged;
                int original = 0;
                for (const Json& offset : List(*offsets, "offsets")) {
                    const int slot = SlotIndex(Text(offset, "slot"), "draw order");
                    // `original` only moves forward, so the entries must come in rising slot
                    // order. A slot listed twice fails here too, because `original` has already
                    // passed it.
                    if (slot < original) {
                        Fail("draw order offsets must follow the slot order");
                    }
                    while (original != slot) {
                        unchanged.push_back(original++);
                    }
                    // With slots 0 to 3 and slot 0 moved by 2, the target is 2, so order[2]
                    // becomes 0 and slots 1, 2 and 3 are left as unchanged. A target outside the
                    // list or already taken is refused.
                    const int target = original + Integer(offset, "offset", 0);
                    if (target < 0 || target >= slotCount || order[static_cast<std::size_t>(target)] != -1) {
                        Fail("draw order offset out of range");
                    }
                    order[static_cast<std::size_t>(target)] = original++;
                }
                while (original < slotCount) {
                    unchanged.push_back(original++);
                }
                // Fills the free positions from the back, which keeps the unchanged slots in their
                // relative order: the example gives 1, 2, 0, 3. There are as many unchanged slots
                // as free positions, so `unchanged` cannot run out.
                for (int i = slotCount - 1; i >= 0; --i) {
                    if (order[static_cast<std::size_t>(i)] == -1) {
                        order[static_cast<std::size_t>(i)] = unchanged.back();
                        unchanged.pop_back();
                    }
                }
            }
            time = KeyTime(key, time);
            timeline->times.push_back(time);
            timeline->orders.push_back(std::move(order));
        }
        duration = std::max(duration, time);
        return timeline;
    }

    // A linked mesh waiting for its parent. An empty `skin` means the default skin, and
    // `slotIndex` is the mesh's own slot, in which the parent is looked up as well.
    struct Link {
        std::shared_ptr<MeshAttachment> mesh;
        std::string skin;
        int slotIndex;
        std::string parent;
        bool inheritDeform;
        std::string ownerSkin;
    };

    const SkeletonJson::RegionFinder& finder;
    float scale;
    std::shared_ptr<SkeletonData> data;
    std::vector<Link> links;
};

}  // namespace

// Walks the attachments of every skin and stops at the first path the finder cannot resolve:
// `missing` then holds that path, and attachments visited before it keep their new regions. On
// success `missing` is untouched. The finder is called without a test, so it must be set.
bool BindRegions(SkeletonData& data, const SkeletonJson::RegionFinder& finder, std::string& missing) {
    for (const auto& skin : data.skins) {
        for (const auto& [key, attachment] : skin->attachments()) {
            // type() decides the static_cast, so it must agree with the real class. Attachments
            // other than regions and meshes use no atlas region and are passed over.
            if (attachment->type() == AttachmentType::Region) {
                auto* region = static_cast<RegionAttachment*>(attachment.get());
                region->region = finder(region->path);
                if (region->region == nullptr) {
                    missing = region->path;
                    return false;
                }
                region->UpdateOffset();
            } else if (attachment->type() == AttachmentType::Mesh) {
                auto* mesh = static_cast<MeshAttachment*>(attachment.get());
                mesh->region = finder(mesh->path);
                if (mesh->region == nullptr) {
                    missing = mesh->path;
                    return false;
                }
                mesh->UpdateUVs();
            }
        }
    }
    return true;
}

// The returned finder holds shared pointers to the atlases, so they live as long as it does.
// Atlases are tried in the given order and the first match wins; null entries are skipped, and an
// empty list finds nothing.
SkeletonJson::RegionFinder SkeletonJson::FromAtlases(std::vector<std::shared_ptr<Atlas>> atlases) {
    return [atlases = std::move(atlases)](std::string_view path) -> std::shared_ptr<AtlasRegion> {
        for (const auto& atlas : atlases) {
            if (atlas != nullptr) {
                if (auto region = atlas->FindRegion(path)) {
                    return region;
                }
            }
        }
        return nullptr;
    };
}

std::shared_ptr<SkeletonData> SkeletonJson::Read(std::string_view json, std::string_view context) const {
    const std::string prefix = "SkeletonJson: " + std::string(context) + ": ";
    // Gives each failure one shape: a log line if logErrors is set, then nullptr, which converts
    // to the empty shared pointer that Read returns.
    auto fail = [&](const std::string& why) {
        if (logErrors) {
            Log::Error(prefix + why);
        }
        return nullptr;
    };
    // Written as a negation so that NaN is refused too, since comparisons with NaN are false.
    // Infinity passes the first test and is stopped by the second.
    if (!(scale > 0) || !std::isfinite(scale)) {
        return fail("scale must be above 0");
    }
    // The parser and the document nest as deep as the text does; exports nest a few levels.
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < json.size(); ++i) {
        const char c = json[i];
        // Brackets inside strings are no nesting, so a name such as "a[b" must not change the
        // depth.
        if (inString) {
            if (c == '\\') {
                // Skips the character after a backslash, so an escaped quote does not end the
                // string and an escaped backslash does not hide the quote that follows it.
                ++i;
            } else if (c == '"') {
                inString = false;
            }
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            // Level 32 is still accepted and the next opening bracket fails. This runs before the
            // parse, so deeper text never reaches the parser.
            if (++depth > 32) {
                return fail("nested deeper than 32 levels");
            }
        } else if (c == ']' || c == '}') {
            // Unbalanced closers can take the depth below zero; the parser rejects such text
            // afterwards.
            --depth;
        }
    }
    // The last argument turns parser exceptions off, so malformed text yields a discarded value,
    // tested next, instead of a throw.
    const Json root = Json::parse(json.begin(), json.end(), nullptr, false);
    if (root.is_discarded()) {
        return fail("not valid JSON");
    }
    // Both the reader's own errors and those of the JSON library become a logged null result.
    // Other exceptions, such as running out of memory, pass through to the caller.
    try {
        Reader reader(finder, scale);
        auto data = reader.Read(root);
        // The name comes from the caller's context, not from the document, and is set only once
        // the read has succeeded.
        data->name = std::string(context);
        return data;
    } catch (const ReadError& error) {
        return fail(error.what());
    } catch (const nlohmann::json::exception& error) {
        return fail(error.what());
    }
}

}  // namespace Engine
