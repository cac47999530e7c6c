/*
 * Poses one instance of a skeleton: local bone values go through parents and constraints to world
 * matrices, from which slots' attachments are placed. UpdateCache turns the bone tree, the
 * constraints and the current skin into an ordered work list, and GroupNormalBones packs stretches
 * of ordinary bones into groups of four for vector arithmetic. UpdateWorldTransform then replays
 * that list, so the list has to be rebuilt when the skin changes but not when a pose does. Local
 * values are the input, applied values are what constraints work on, and world values are the
 * output; reading world positions or bounds after a pose change needs an UpdateWorldTransform
 * first.
 */
#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "engine/base/Log.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/SkeletonMath.h"

namespace Engine {

using namespace SkeletonMath;

// Keeps a reference to `data` and bare pointers to owner and parent, so those must outlive the
// bone. World values are not computed here.
Bone::Bone(const BoneData& data, Skeleton& owner, Bone* parent)
    : data(data), skeleton(&owner), parent(parent) {
    SetToSetupPose();
}

void Bone::SetToSetupPose() {
    x = data.x;
    y = data.y;
    rotation = data.rotation;
    scaleX = data.scaleX;
    scaleY = data.scaleY;
    shearX = data.shearX;
    shearY = data.shearY;
}

void Bone::UpdateWorldTransform() { UpdateWorldTransform(x, y, rotation, scaleX, scaleY, shearX, shearY); }

// Computes the world matrix from the given pose and records that pose as the applied one, leaving
// the local fields alone. The parent's world values must already be up to date.
void Bone::UpdateWorldTransform(float px, float py, float protation, float pscaleX, float pscaleY, float pshearX,
                                float pshearY) {
    // The remaining transform modes build their axes from the angles themselves, so the sine and
    // cosine work is skipped for them and an identity stands in.
    const bool usesLocal = parent == nullptr || data.transformMode == TransformMode::Normal ||
                           data.transformMode == TransformMode::OnlyTranslation;
    const Matrix2Of<float> l =
        usesLocal ? LocalMatrix(protation, pscaleX, pscaleY, pshearX, pshearY) : Matrix2Of<float>{1, 0, 0, 1};
    ax = px;
    ay = py;
    arotation = protation;
    ascaleX = pscaleX;
    ascaleY = pscaleY;
    ashearX = pshearX;
    ashearY = pshearY;
    appliedValid = true;
    const float sx = skeleton->scaleX, sy = skeleton->scaleY;
    // A root takes the skeleton's scale and position directly. Its descendants receive both
    // through their parents' matrices.
    if (parent == nullptr) {
        a = l.a * sx;
        b = l.b * sx;
        c = l.c * sy;
        d = l.d * sy;
        worldX = px * sx + skeleton->x;
        worldY = py * sy + skeleton->y;
        return;
    }
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    // The position goes through the full parent matrix whatever the mode; the modes below differ
    // just in the 2x2 part.
    worldX = pa * px + pb * py + parent->worldX;
    worldY = pc * px + pd * py + parent->worldY;
    switch (data.transformMode) {
        // Returns instead of breaking out: the parent's matrix already contains the skeleton's
        // scale, and the lines after the switch would apply it twice.
        case TransformMode::Normal: {
            a = pa * l.a + pb * l.c;
            b = pa * l.b + pb * l.d;
            c = pc * l.a + pd * l.c;
            d = pc * l.b + pd * l.d;
            return;
        }
        case TransformMode::OnlyTranslation: {
            a = l.a;
            b = l.b;
            c = l.c;
            d = l.d;
            break;
        }
        // Takes the parent's rotation off the local angles and then multiplies by a parent matrix
        // rebuilt from its x axis, so the rotation cancels and the scale stays. With an unscaled
        // parent at 30 degrees and a bone at 10, rx is -20 and the world angle comes out at 10.
        case TransformMode::NoRotationOrReflection: {
            float s = pa * pa + pc * pc;
            float parentRotation = 0;
            if (s > 0.0001f) {
                // The absolute determinant drops the parent's reflection. Dividing pa and pc by
                // the skeleton's scale keeps that scale from counting twice, as it is multiplied
                // back after the switch.
                s = std::fabs(pa * pd - pb * pc) / s;
                pa /= sx;
                pc /= sy;
                pb = pc * s;
                pd = pa * s;
                parentRotation = std::atan2(pc, pa) * radDeg;
            } else {
                // The parent's x axis has almost no length, so its direction means nothing; the
                // rotation is taken from the y axis instead.
                pa = 0;
                pc = 0;
                parentRotation = 90 - std::atan2(pd, pb) * radDeg;
            }
            const float rx = protation + pshearX - parentRotation;
            const float ry = protation + pshearY - parentRotation + 90;
            const float la = CosDeg(rx) * pscaleX, lb = CosDeg(ry) * pscaleY;
            const float lc = SinDeg(rx) * pscaleX, ld = SinDeg(ry) * pscaleY;
            a = pa * la - pb * lc;
            b = pa * lb - pb * ld;
            c = pc * la + pd * lc;
            d = pc * lb + pd * ld;
            break;
        }
        case TransformMode::NoScale:
        // Carries the bone's rotated x axis through the parent, scales it to unit length and sets
        // the y axis at a right angle to it. The parent thus affects direction but not size, and
        // the bone's own scale and shear are applied on top.
        case TransformMode::NoScaleOrReflection: {
            const float cosine = CosDeg(protation), sine = SinDeg(protation);
            float za = (pa * cosine + pb * sine) / sx;
            float zc = (pc * cosine + pd * sine) / sy;
            float s = std::sqrt(za * za + zc * zc);
            // A vector this short is not inverted, which avoids a division by zero and leaves the
            // axes near zero.
            if (s > 0.00001f) {
                s = 1 / s;
            }
            za *= s;
            zc *= s;
            s = std::sqrt(za * za + zc * zc);
            // NoScale keeps a mirrored parent mirrored by flipping the y axis. The comparison with
            // the signs of the skeleton's scale leaves out a flip that comes from the skeleton
            // itself, since that one is applied below.
            if (data.transformMode == TransformMode::NoScale && (pa * pd - pb * pc < 0) != ((sx < 0) != (sy < 0))) {
                s = -s;
            }
            const float r = pi / 2 + std::atan2(zc, za);
            const float zb = std::cos(r) * s, zd = std::sin(r) * s;
            const float la = CosDeg(pshearX) * pscaleX, lb = CosDeg(90 + pshearY) * pscaleY;
            const float lc = SinDeg(pshearX) * pscaleX, ld = SinDeg(90 + pshearY) * pscaleY;
            a = za * la + zb * lc;
            b = za * lb + zb * ld;
            c = zc * la + zd * lc;
            d = zc * lb + zd * ld;
            break;
        }
    }
    // The branches that break out worked without the skeleton's scale, so it goes on here.
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
}

// Works backwards from the world matrix to the applied pose, for a bone whose world values were
// written directly. Several poses can give the same matrix, so shearX is fixed at 0 and the result
// need not equal the values the bone was animated with. Parent world values must be current.
void Bone::UpdateAppliedTransform() {
    appliedValid = true;
    if (parent == nullptr) {
        const float sx = skeleton->scaleX, sy = skeleton->scaleY;
        ax = (worldX - skeleton->x) / sx;
        ay = (worldY - skeleton->y) / sy;
        const float la = a / sx, lb = b / sx, lc = c / sy, ld = d / sy;
        arotation = std::atan2(lc, la) * radDeg;
        ascaleX = std::sqrt(la * la + lc * lc);
        ascaleY = std::sqrt(lb * lb + ld * ld);
        ashearX = 0;
        ashearY = std::atan2(la * lb + lc * ld, la * ld - lb * lc) * radDeg;
        return;
    }
    const float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    const float pid = 1 / (pa * pd - pb * pc);
    const float dx = worldX - parent->worldX, dy = worldY - parent->worldY;
    ax = dx * pd * pid - dy * pb * pid;
    ay = dy * pa * pid - dx * pc * pid;
    // Multiplies the world matrix by the parent's inverse, which leaves the bone's matrix relative
    // to its parent.
    const float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    const float ra = ia * a - ib * c, rb = ia * b - ib * d, rc = id * c - ic * a, rd = id * d - ic * b;
    ashearX = 0;
    ascaleX = std::sqrt(ra * ra + rc * rc);
    if (ascaleX > 0.0001f) {
        const float det = ra * rd - rb * rc;
        // Dividing the determinant by the x scale gives the y scale a sign, so a mirrored bone is
        // expressed through a negative ascaleY: axes (2, 0) and (0, -3) give scales 2 and -3.
        ascaleY = det / ascaleX;
        ashearY = std::atan2(ra * rb + rc * rd, det) * radDeg;
        arotation = std::atan2(rc, ra) * radDeg;
    } else {
        // With a collapsed x axis, scale and angle can be read from the y axis alone.
        ascaleX = 0;
        ascaleY = std::sqrt(rb * rb + rd * rd);
        ashearY = 0;
        arotation = 90 - std::atan2(rd, rb) * radDeg;
    }
}

Vector2 Bone::LocalToWorld(Vector2 local) const {
    return {local.x * a + local.y * b + worldX, local.x * c + local.y * d + worldY};
}

// The inverse of LocalToWorld. A bone scaled to nothing has no inverse, and a default vector is
// returned in place of a division by zero.
Vector2 Bone::WorldToLocal(Vector2 world) const {
    const float det = a * d - b * c;
    if (det == 0) {
        return {};
    }
    const float dx = world.x - worldX, dy = world.y - worldY;
    return {(dx * d - dy * b) / det, (dy * a - dx * c) / det};
}

float Bone::WorldRotationX() const { return std::atan2(c, a) * radDeg; }
float Bone::WorldScaleX() const { return std::sqrt(a * a + c * c); }

Slot::Slot(const SlotData& data, Bone& bone) : data(data), bone(&bone) { SetToSetupPose(); }

// Setting the attachment already shown is a no-op, so its time keeps running and its deform stays.
// The slot stores a bare pointer and does not keep the attachment alive.
void Slot::SetAttachment(Attachment* attachment) {
    if (current == attachment) {
        return;
    }
    const auto* before = dynamic_cast<const VertexAttachment*>(current);
    const auto* after = dynamic_cast<const VertexAttachment*>(attachment);
    // Deform numbers make sense just for the vertex layout they were made for. They survive a
    // switch between attachments that share a deformAttachment, such as a mesh and a mesh linked
    // to it, and are dropped otherwise.
    if (before == nullptr || after == nullptr || before->deformAttachment != after->deformAttachment) {
        deform.clear();
    }
    current = attachment;
    // Stores the skeleton's time at the switch; attachmentTime subtracts it, so nothing has to be
    // advanced per slot.
    attachmentStart = bone->skeleton->time;
}

float Slot::attachmentTime() const { return bone->skeleton->time - attachmentStart; }

void Slot::SetToSetupPose() {
    color = data.color;
    darkColor = data.darkColor;
    if (data.attachmentName.empty()) {
        SetAttachment(nullptr);
    } else {
        // Cleared first so that SetAttachment does not stop at its equality check: an attachment
        // that is already showing still loses its deform and restarts its time.
        current = nullptr;
        SetAttachment(bone->skeleton->GetAttachment(data.index, data.attachmentName));
    }
}

namespace {

// A bone holds its data by reference, so the spare bone's data has to live as long as any skeleton
// does; a static does.
const BoneData& SpareData() {
    static const BoneData spare;
    return spare;
}

}  // namespace

// Builds bones, then slots, then constraints, since each stage points into the ones before it. The
// spare bone belongs to no list; it fills unused lanes in groups of four.
Skeleton::Skeleton(std::shared_ptr<const SkeletonData> source)
    : data(std::move(source)), spare(SpareData(), *this, nullptr) {
    bones.reserve(data->bones.size());
    for (const BoneData& boneData : data->bones) {
        // A parent must stand before its children in the data, because its index is looked up
        // among the bones built so far. A negative index marks a root.
        Bone* parent = boneData.parent >= 0 ? bones[static_cast<std::size_t>(boneData.parent)].get() : nullptr;
        bones.push_back(std::make_unique<Bone>(boneData, *this, parent));
        if (parent != nullptr) {
            parent->children.push_back(bones.back().get());
        }
    }
    for (const SlotData& slotData : data->slots) {
        // Needs the bones in place: the slot's constructor asks the skeleton, through its bone,
        // for the setup attachment. Draw order starts as slot order.
        slots.push_back(std::make_unique<Slot>(slotData, *bones[static_cast<std::size_t>(slotData.bone)]));
        drawOrder.push_back(slots.back().get());
    }
    auto boneList = [&](const ConstraintData& constraint) {
        std::vector<Bone*> list;
        for (int index : constraint.bones) {
            list.push_back(bones[static_cast<std::size_t>(index)].get());
        }
        return list;
    };
    for (const IkConstraintData& ik : data->ikConstraints) {
        // The work list keeps pointers to the elements of the three constraint vectors, so these
        // must not grow after UpdateCache without another call to it.
        ikConstraints.push_back({&ik, boneList(ik), bones[static_cast<std::size_t>(ik.target)].get(), ik.bendDirection,
                                 ik.compress, ik.stretch, ik.mix, ik.softness});
    }
    for (const TransformConstraintData& transform : data->transformConstraints) {
        transformConstraints.push_back({&transform, boneList(transform), bones[static_cast<std::size_t>(transform.target)].get(),
                                        transform.rotateMix, transform.translateMix, transform.scaleMix, transform.shearMix});
    }
    for (const PathConstraintData& path : data->pathConstraints) {
        // A path constraint's target is a slot index, unlike the other two kinds, whose target is
        // a bone.
        pathConstraints.push_back({&path, boneList(path), slots[static_cast<std::size_t>(path.target)].get(), path.position,
                                   path.spacing, path.rotateMix, path.translateMix});
    }
    UpdateCache();
}

Skeleton::~Skeleton() = default;

// Finds the binding for this animation or makes one, so the cost of binding is paid once while the
// binding is kept. A reference returned earlier dies when a later call clears the list, so callers
// should not hold it across calls.
BoundAnimation& Skeleton::Bind(const Animation& animation) {
    for (const auto& each : bound) {
        if (each->Binds(animation, bones.size())) {
            return *each;
        }
    }
    // Bindings of animations gone (of other data, freed) would pile up: start over past a bound.
    constexpr std::size_t keptBindings = 64;
    // With 64 bindings held, the next new animation drops them and starts the list again with
    // itself.
    if (bound.size() >= keptBindings) {
        bound.clear();
    }
    bound.push_back(std::make_unique<BoundAnimation>(animation, *this));
    return *bound.back();
}

bool Skeleton::SkinHas(const ConstraintData& constraint) const {
    if (!constraint.skinRequired) {
        return true;
    }
    // Matches by address, so the skin has to name the very constraint object that the skeleton's
    // data holds.
    return currentSkin != nullptr && std::find(currentSkin->constraints.begin(), currentSkin->constraints.end(),
                                               &constraint) != currentSkin->constraints.end();
}

// Adds a bone after its ancestors, once. UpdateCache marks inactive bones as sorted beforehand,
// which is how they stay out of the list.
void Skeleton::SortBone(Bone* bone) {
    if (bone->sorted) {
        return;
    }
    if (bone->parent != nullptr) {
        SortBone(bone->parent);
    }
    bone->sorted = true;
    updateCache.push_back({CacheItem::Kind::Bone, bone});
}

// The bones a slot's path attachments hang on, in `skin`.
void Skeleton::SortPathBones(const Skin* skin, int slotIndex) {
    if (skin == nullptr) {
        return;
    }
    const auto& entries = skin->attachments();
    // Entries are ordered by slot and then by name, so the walk starts at the slot's first entry
    // and ends where the slot number changes.
    for (auto it = entries.lower_bound(std::pair<int, std::string_view>(slotIndex, std::string_view()));
         it != entries.end() && it->first.first == slotIndex; ++it) {
        const auto* path = dynamic_cast<const PathAttachment*>(it->second.get());
        if (path == nullptr) {
            continue;
        }
        const std::vector<int>& weights = path->bones;
        for (std::size_t i = 0; i < weights.size();) {
            // `bones` holds a count and then that many indices for each vertex: {2, 5, 7, 1, 5}
            // visits 5, 7 and 5 again, the last with no effect. The bound below keeps a count that
            // is too large from reading past the end.
            const auto count = static_cast<std::size_t>(weights[i++]);
            for (std::size_t end = std::min(i + count, weights.size()); i < end; ++i) {
                SortBone(bones[static_cast<std::size_t>(weights[i])].get());
            }
        }
    }
}

// Takes the sorted mark off bones below a constrained one, so a later SortBone adds them again and
// they are recomputed from their parents' new world values. Inactive bones keep their mark and
// stay out.
void Skeleton::SortReset(std::vector<Bone*>& list) {
    for (Bone* bone : list) {
        if (!bone->active) {
            continue;
        }
        if (bone->sorted) {
            SortReset(bone->children);
        }
        bone->sorted = false;
    }
}

// Rebuilds the order of updates. A bone can occur more than once: before a constraint that reads
// it and again after one that moves its ancestors. Must run after a change of skin, since the skin
// decides which bones and constraints take part.
void Skeleton::UpdateCache() {
    updateCache.clear();
    for (const auto& bone : bones) {
        // A bone that needs a skin starts out as sorted and inactive; the skin's own list below
        // brings it back.
        bone->sorted = bone->data.skinRequired;
        bone->active = !bone->sorted;
    }
    if (currentSkin != nullptr) {
        for (int index : currentSkin->bones) {
            Bone* bone = bones[static_cast<std::size_t>(index)].get();
            // Ancestors are activated too, as a bone cannot be placed without its parents.
            while (bone != nullptr) {
                bone->sorted = false;
                bone->active = true;
                bone = bone->parent;
            }
        }
    }
    // Constraints in their order; each sorts what it reads before itself and resets what it moves.
    struct Entry {
        int order;
        CacheItem::Kind kind;
        void* item;
    };
    std::vector<Entry> constraints;
    for (auto& ik : ikConstraints) {
        constraints.push_back({ik.data->order, CacheItem::Kind::Ik, &ik});
    }
    for (auto& transform : transformConstraints) {
        constraints.push_back({transform.data->order, CacheItem::Kind::Transform, &transform});
    }
    for (auto& path : pathConstraints) {
        constraints.push_back({path.data->order, CacheItem::Kind::Path, &path});
    }
    // A stable sort keeps constraints with equal order in the sequence they were added: IK, then
    // transform, then path.
    std::stable_sort(constraints.begin(), constraints.end(), [](const Entry& x, const Entry& y) { return x.order < y.order; });
    for (const Entry& entry : constraints) {
        if (entry.kind == CacheItem::Kind::Ik) {
            auto* ik = static_cast<IkConstraint*>(entry.item);
            ik->active = ik->target->active && SkinHas(*ik->data);
            if (!ik->active) {
                continue;
            }
            SortBone(ik->target);
            SortBone(ik->bones.front());
            SortBone(ik->bones.back());
            updateCache.push_back({CacheItem::Kind::Ik, ik});
            // Everything below the first bone moves with it and has to be updated again later.
            SortReset(ik->bones.front()->children);
            // The last bone may have been reset as a descendant of the first. Marking it sorted
            // keeps a plain bone update from overwriting what the constraint did.
            ik->bones.back()->sorted = true;
        } else if (entry.kind == CacheItem::Kind::Path) {
            auto* path = static_cast<PathConstraint*>(entry.item);
            path->active = path->target->bone->active && SkinHas(*path->data);
            if (!path->active) {
                continue;
            }
            // The path's own bones come first: the slot's, then those its vertices are weighted to.
            SortBone(path->target->bone);
            SortPathBones(currentSkin, path->data->target);
            // Attachments can come from the default skin as a fallback, so its paths count too,
            // but one skin is not walked twice.
            if (data->defaultSkin != currentSkin) {
                SortPathBones(data->defaultSkin, path->data->target);
            }
            for (Bone* bone : path->bones) {
                SortBone(bone);
            }
            updateCache.push_back({CacheItem::Kind::Path, path});
            for (Bone* bone : path->bones) {
                SortReset(bone->children);
            }
            // A second loop, because one constrained bone can lie below another and resetting the
            // upper one would clear a mark set too early. The transform branch does the same.
            for (Bone* bone : path->bones) {
                bone->sorted = true;
            }
        } else {
            auto* transform = static_cast<TransformConstraint*>(entry.item);
            transform->active = transform->target->active && SkinHas(*transform->data);
            if (!transform->active) {
                continue;
            }
            SortBone(transform->target);
            for (Bone* bone : transform->bones) {
                SortBone(bone);
            }
            updateCache.push_back({CacheItem::Kind::Transform, transform});
            for (Bone* bone : transform->bones) {
                SortReset(bone->children);
            }
            for (Bone* bone : transform->bones) {
                bone->sorted = true;
            }
        }
    }
    // Adds what no constraint asked for, along with bones that were reset and not picked up since.
    for (const auto& bone : bones) {
        SortBone(bone.get());
    }
    GroupNormalBones();
}

// Replaces each unbroken stretch of ordinary child bones in the work list with one item naming a
// range of groups in `runGroups`. Other items keep their place, so a group never crosses a
// constraint. Within a range, groups are ordered so that parents are finished before their
// children.
void Skeleton::GroupNormalBones() {
    const auto inRun = [](const CacheItem& item) {
        const auto* bone = static_cast<const Bone*>(item.item);
        // The kind is tested before the pointer is read, since for other kinds it does not point
        // at a bone.
        return item.kind == CacheItem::Kind::Bone && bone->parent != nullptr && bone->data.transformMode == TransformMode::Normal;
    };
    // Places in `bones`: the data's index, unless data made by hand left it unset.
    std::unordered_map<const Bone*, std::size_t> placeOf;
    for (std::size_t i = 0; i < bones.size(); ++i) {
        // One index that does not match its place is enough to switch to the map for every lookup;
        // otherwise the map stays empty and costs nothing.
        if (static_cast<std::size_t>(bones[i]->data.index) != i) {
            for (std::size_t k = 0; k < bones.size(); ++k) {
                placeOf[bones[k].get()] = k;
            }
            break;
        }
    }
    const auto place = [&](const Bone* bone) {
        return placeOf.empty() ? static_cast<std::size_t>(bone->data.index) : placeOf.at(bone);
    };
    // Within a run a bone waits only for its parent, so a run is worked out by depth below the
    // bones it starts from, four bones of one depth at a time. A bone goes into the lane its
    // parent had where three or more lanes of the parent's group go on that way (chains of
    // limbs), so their parents' world transforms are still side by side; the rest of a depth is
    // gathered four at a time, sharing one parent where they can.
    runGroups.clear();
    std::vector<CacheItem> grouped;
    std::vector<Bone*> run, loose, gathered;
    // Depth within the current run; -1 says that the bone is not part of it.
    std::vector<int> depthOf(bones.size(), -1);
    std::vector<std::vector<Bone*>> childrenOf(bones.size()), siblingsOf(bones.size());
    std::vector<char> inRuns(bones.size(), 0);
    using Lanes = std::array<Bone*, 4>;
    const auto addGroup = [&](RunGroup::Parents from, std::size_t parentGroup, const Lanes& lanes,
                              const Bone* const* parents) {
        RunGroup group{from, parentGroup, {}, {}};
        for (std::size_t lane = 0; lane < 4; ++lane) {
            group.bones[lane] = lanes[lane] != nullptr ? lanes[lane] : &spare;
            // An empty lane still loads a parent, so it borrows lane 0's. Lists cut by fourFrom
            // fill lanes from 0 upwards, which makes lane 0 present whenever `parents` is null.
            // The spare bone takes the result, and no real bone uses it as a parent.
            group.parents[lane] = parents != nullptr ? parents[lane] : lanes[lane] != nullptr ? lanes[lane]->parent : lanes[0]->parent;
            if (lanes[lane] != nullptr) {
                inRuns[place(lanes[lane])] = 1;
            }
        }
        runGroups.push_back(group);
    };
    const auto fourFrom = [](const std::vector<Bone*>& list, std::size_t from) {
        Lanes lanes{};
        std::copy(list.begin() + static_cast<std::ptrdiff_t>(from),
                  list.begin() + static_cast<std::ptrdiff_t>(std::min(from + 4, list.size())), lanes.begin());
        return lanes;
    };
    // Bones no lane of a group above takes: by shared parent, three or four at a time, the rest
    // gathered.
    const auto addLoose = [&] {
        std::vector<const Bone*> parentsInOrder;
        for (Bone* bone : loose) {
            auto& siblings = siblingsOf[place(bone->parent)];
            // An empty list means this parent is met for the first time. The order of first
            // meeting is kept, so the grouping comes out the same for the same input.
            if (siblings.empty()) {
                parentsInOrder.push_back(bone->parent);
            }
            siblings.push_back(bone);
        }
        gathered.clear();
        for (const Bone* parent : parentsInOrder) {
            auto& siblings = siblingsOf[place(parent)];
            for (std::size_t from = 0; from < siblings.size(); from += 4) {
                // Seven siblings give a shared group of four and one of three; six give one group
                // of four, and the other two go to `gathered`.
                if (siblings.size() - from >= 3) {
                    addGroup(RunGroup::Parents::Shared, 0, fourFrom(siblings, from), nullptr);
                } else {
                    gathered.insert(gathered.end(), siblings.begin() + static_cast<std::ptrdiff_t>(from), siblings.end());
                }
            }
            // These lists are reused by the next call, which relies on finding them empty.
            siblings.clear();
        }
        for (std::size_t from = 0; from < gathered.size(); from += 4) {
            addGroup(RunGroup::Parents::Gathered, 0, fourFrom(gathered, from), nullptr);
        }
    };
    for (std::size_t at = 0; at < updateCache.size();) {
        // Roots, bones of other transform modes and constraints pass through unchanged and end the
        // run before them.
        if (!inRun(updateCache[at])) {
            grouped.push_back(updateCache[at++]);
            continue;
        }
        run.clear();
        int deepest = 0;
        for (; at < updateCache.size() && inRun(updateCache[at]); ++at) {
            auto* bone = static_cast<Bone*>(updateCache[at].item);
            const int parentDepth = depthOf[place(bone->parent)];
            // A parent outside the run was finished earlier, so the bone can start at depth 0. A
            // parent inside the run stands earlier in the list, so its depth is already known.
            const int depth = parentDepth < 0 ? 0 : parentDepth + 1;
            depthOf[place(bone)] = depth;
            deepest = std::max(deepest, depth);
            if (depth > 0) {
                childrenOf[place(bone->parent)].push_back(bone);
            }
            run.push_back(bone);
        }
        const std::size_t runStart = runGroups.size();
        loose.clear();
        for (Bone* bone : run) {
            if (depthOf[place(bone)] == 0) {
                loose.push_back(bone);
            }
        }
        std::size_t depthStart = runGroups.size();
        addLoose();
        for (int depth = 1; depth <= deepest; ++depth) {
            // Groups from depthStart up to here hold the previous depth. The end is fixed now
            // because groups of the current depth are appended behind it.
            const std::size_t depthEnd = runGroups.size();
            loose.clear();
            for (std::size_t above = depthStart; above < depthEnd; ++above) {
                // Copied: runGroups grows below.
                const RunGroup parentGroup = runGroups[above];
                const std::vector<Bone*>* next[4] = {};
                for (std::size_t lane = 0; lane < 4; ++lane) {
                    if (parentGroup.bones[lane] != &spare) {
                        next[lane] = &childrenOf[place(parentGroup.bones[lane])];
                    }
                }
                // Row r takes the r-th child of each lane's bone. If the four parents have 2, 1, 1
                // and 1 children, row 0 makes a full group, row 1 holds a single bone that goes to
                // `loose`, and row 2 is empty and ends the loop.
                for (std::size_t row = 0;; ++row) {
                    Lanes lanes{};
                    std::size_t filled = 0;
                    for (std::size_t lane = 0; lane < 4; ++lane) {
                        if (next[lane] != nullptr && row < next[lane]->size()) {
                            lanes[lane] = (*next[lane])[row];
                            ++filled;
                        }
                    }
                    if (filled == 0) {
                        break;
                    }
                    if (filled >= 3) {
                        // The lanes match the parent group's lanes one for one, which is what lets
                        // UpdateGroup read the parents' results in place.
                        addGroup(RunGroup::Parents::Group, above, lanes, parentGroup.bones);
                        continue;
                    }
                    for (Bone* bone : lanes) {
                        if (bone != nullptr) {
                            loose.push_back(bone);
                        }
                    }
                }
            }
            // The current depth begins where the previous one ended, so the next pass sees both
            // the chained groups and those addLoose is about to add.
            depthStart = depthEnd;
            addLoose();
        }
        // A bone may come back in a later run, after a constraint.
        for (Bone* bone : run) {
            depthOf[place(bone)] = -1;
            childrenOf[place(bone)].clear();
        }
        // The range is half open: from runStart up to, but not including, the present number of
        // groups.
        grouped.push_back({CacheItem::Kind::Bones, nullptr, runStart, runGroups.size()});
    }
    // Bones outside every run (roots, other transform modes, inactive bones) get their applied
    // values at the start of each update, as the run bones do with their run.
    restBones.clear();
    for (std::size_t i = 0; i < bones.size(); ++i) {
        if (inRuns[i] == 0) {
            restBones.push_back(bones[i].get());
        }
    }
    updateCache = std::move(grouped);
}

namespace {

// Bone holds a reference, so it is not standard-layout and offsetof is only conditionally
// supported; both compilers we build with give the plain offsets. The passes below move the
// pose floats, which sit side by side, four at a time.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
constexpr std::size_t poseAt = offsetof(Bone, x), poseBackAt = offsetof(Bone, scaleX);
constexpr std::size_t appliedAt = offsetof(Bone, ax), appliedBackAt = offsetof(Bone, ascaleX);
constexpr std::size_t matrixAt = offsetof(Bone, a), positionBackAt = offsetof(Bone, c);
// Seven pose floats are read as two overlapping loads of four that share scaleX. Reordering these
// fields in Bone, or putting something between them, breaks the build here instead of corrupting
// poses.
static_assert(offsetof(Bone, shearY) == poseAt + 6 * sizeof(float) && poseBackAt == poseAt + 3 * sizeof(float));
static_assert(offsetof(Bone, ashearY) == appliedAt + 6 * sizeof(float) &&
              appliedBackAt == appliedAt + 3 * sizeof(float));
// The six world floats overlap likewise: a, b, c, d in one load and c, d, worldX, worldY in the
// other.
static_assert(offsetof(Bone, worldY) == matrixAt + 5 * sizeof(float) && positionBackAt == matrixAt + 2 * sizeof(float));
#pragma GCC diagnostic pop

Float4 Load(const Bone& bone, std::size_t at) {
    Float4 value;
    // memcpy puts no alignment or aliasing demands on the bone's fields. `at` must leave room for
    // four floats.
    std::memcpy(&value, reinterpret_cast<const unsigned char*>(&bone) + at, sizeof value);
    return value;
}

void Store(Bone& bone, std::size_t at, Float4 value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&bone) + at, &value, sizeof value);
}

// The applied pose starts as the local one: `front` and `back` are the bone's local values.
void StartApplied(Bone& bone, Float4 front, Float4 back) {
    Store(bone, appliedAt, front);
    Store(bone, appliedBackAt, back);
    bone.appliedValid = true;
}

// Lanes 0 and 1 into `first`, lanes 2 and 3 into `second`.
void StorePairs(Bone& first, Bone& second, std::size_t at, Float4 value) {
    std::memcpy(reinterpret_cast<unsigned char*>(&first) + at, &value, 2 * sizeof(float));
    std::memcpy(reinterpret_cast<unsigned char*>(&second) + at, reinterpret_cast<const unsigned char*>(&value) + 2 * sizeof(float),
                2 * sizeof(float));
}

bool AllLanes(UInt4 mask) {
    using Halves = std::uint64_t __attribute__((vector_size(16)));
    // Compares the mask as two 64-bit halves; the result is true when every bit is set, so lanes
    // must be all ones or all zeros.
    const auto halves = std::bit_cast<Halves>(mask);
    return (halves[0] & halves[1]) == ~std::uint64_t{0};
}

Float4 Select(UInt4 mask, Float4 yes, Float4 no) {
    // Picks lane by lane, and like AllLanes expects each mask lane to be all ones or all zeros.
    return std::bit_cast<Float4>((std::bit_cast<UInt4>(yes) & mask) | (std::bit_cast<UInt4>(no) & ~mask));
}

// Lanes 0 and 1 of x and y interleaved (x0 y0 x1 y1), and lanes 2 and 3.
Float4 Low(Float4 x, Float4 y) { return __builtin_shufflevector(x, y, 0, 4, 1, 5); }
Float4 High(Float4 x, Float4 y) { return __builtin_shufflevector(x, y, 2, 6, 3, 7); }
// Together with Low and High this transposes four bones. Low of bones 0 and 1 is x0 x1 y0 y1, and
// Front of that with the same for bones 2 and 3 is x0 x1 x2 x3; Back gives the y values.
Float4 Front(Float4 x, Float4 y) { return __builtin_shufflevector(x, y, 0, 1, 4, 5); }
Float4 Back(Float4 x, Float4 y) { return __builtin_shufflevector(x, y, 2, 3, 6, 7); }

using LocalFour = Matrix2Of<Float4>;

// Lanes with unequal shears need a sine and cosine of their own for the y axis; lanes whose
// angles are huge or not finite go through the library.
[[gnu::noinline]] LocalFour ShearedOrHugeLanes(Bone* const* bones, Float4 angleX, Float4 angleY, Float4 scaleX,
                                               Float4 scaleY, UInt4 reducible, UInt4 sameShear) {
    // Until those lanes are redone, an angle the polynomial takes stands in.
    angleX = Select(reducible, angleX, Float4{});
    angleY = Select(reducible, angleY, Float4{});
    const SinCosOf<Float4> axisX = SinCosDegReduced(angleX);
    const SinCosOf<Float4> own = SinCosDegReduced(angleY);
    // Equal shears share the x axis's sine and cosine, as one bone at a time does.
    const SinCosOf<Float4> axisY{Select(sameShear, axisX.sin, own.sin), Select(sameShear, axisX.cos, own.cos)};
    // The y axis stands at 90 degrees plus its angle, hence the minus sine and the cosine in the
    // second column.
    LocalFour local{axisX.cos * scaleX, -axisY.sin * scaleY, axisX.sin * scaleX, axisY.cos * scaleY};
    for (int lane = 0; lane < 4; ++lane) {
        if (reducible[lane] == 0) {
            const Bone& bone = *bones[lane];
            const Matrix2Of<float> l = LocalMatrix(bone.rotation, bone.scaleX, bone.scaleY, bone.shearX, bone.shearY);
            local.a[lane] = l.a;
            local.b[lane] = l.b;
            local.c[lane] = l.c;
            local.d[lane] = l.d;
        }
    }
    return local;
}

Float4 LoadLanes(const float (&lanes)[4]) {
    Float4 value;
    std::memcpy(&value, lanes, sizeof value);
    return value;
}

void StoreLanes(float (&lanes)[4], Float4 value) { std::memcpy(lanes, &value, sizeof value); }

}  // namespace

void Skeleton::CopyAppliedValues() {
    // Bones in runs are left out because UpdateGroup does the same for them when their turn comes.
    for (Bone* bone : restBones) {
        StartApplied(*bone, Load(*bone, poseAt), Load(*bone, poseBackAt));
    }
}

// Inlined into its loop: a call per group would save and restore six registers each time.
[[gnu::always_inline]] inline void Skeleton::UpdateGroup(std::size_t index, GroupWorld* worlds) {
    // Computes four bones at once. Groups must be processed in increasing order, because one that
    // follows a chain reads the entry of `worlds` which its parent group wrote earlier in the same
    // update.
    const RunGroup& group = runGroups[index];
    Bone& bone0 = *group.bones[0];
    Bone& bone1 = *group.bones[1];
    Bone& bone2 = *group.bones[2];
    Bone& bone3 = *group.bones[3];
    // x y rotation scaleX and scaleX scaleY shearX shearY of each, turned into one register per
    // value across the four.
    const Float4 front0 = Load(bone0, poseAt), front1 = Load(bone1, poseAt);
    const Float4 front2 = Load(bone2, poseAt), front3 = Load(bone3, poseAt);
    const Float4 back0 = Load(bone0, poseBackAt), back1 = Load(bone1, poseBackAt);
    const Float4 back2 = Load(bone2, poseBackAt), back3 = Load(bone3, poseBackAt);
    // The applied pose is written from the registers already loaded, so it costs no further reads.
    StartApplied(bone0, front0, back0);
    StartApplied(bone1, front1, back1);
    StartApplied(bone2, front2, back2);
    StartApplied(bone3, front3, back3);
    // Rows of one bone become columns of one value: after these shuffles `x` holds x of bones 0 to
    // 3, and likewise for the other values.
    const Float4 xy01 = Low(front0, front1), xy23 = Low(front2, front3);
    const Float4 rs01 = High(front0, front1), rs23 = High(front2, front3);
    const Float4 x = Front(xy01, xy23), y = Back(xy01, xy23), rotation = Front(rs01, rs23);
    const Float4 scales01 = Low(back0, back1), scales23 = Low(back2, back3);
    const Float4 shears01 = High(back0, back1), shears23 = High(back2, back3);
    const Float4 scaleX = Front(scales01, scales23), scaleY = Back(scales01, scales23);
    const Float4 shearX = Front(shears01, shears23), shearY = Back(shears01, shears23);

    const Float4 angleX = rotation + shearX, angleY = rotation + shearY;
    const UInt4 reducible = ReducibleLanes(angleX) & ReducibleLanes(angleY);
    const auto sameShear = std::bit_cast<UInt4>(shearX == shearY);
    LocalFour local;
    // Equal shears make angleX and angleY the same, so one sine and cosine serve both axes. One
    // lane that differs, or whose angle is out of range, sends the whole group down the slower
    // path.
    if (AllLanes(reducible & sameShear)) [[likely]] {
        const SinCosOf<Float4> axis = SinCosDegReduced(angleX);
        local = {axis.cos * scaleX, -axis.sin * scaleY, axis.sin * scaleX, axis.cos * scaleY};
    } else {
        local = ShearedOrHugeLanes(group.bones, angleX, angleY, scaleX, scaleY, reducible, sameShear);
    }

    // The parents' world transforms, one register per value.
    Float4 pa, pb, pc, pd, parentX, parentY;
    // The parents' lanes line up with these, so whole registers are read back and no shuffling is
    // needed.
    if (group.parentsFrom == RunGroup::Parents::Group) {
        const GroupWorld& parents = worlds[group.parentGroup];
        pa = LoadLanes(parents.a);
        pb = LoadLanes(parents.b);
        pc = LoadLanes(parents.c);
        pd = LoadLanes(parents.d);
        parentX = LoadLanes(parents.x);
        parentY = LoadLanes(parents.y);
    } else if (group.parentsFrom == RunGroup::Parents::Shared) {
        // a b c d and c d x y of the one parent, each spread over the lanes.
        const Float4 matrix = Load(*group.parents[0], matrixAt), at = Load(*group.parents[0], positionBackAt);
        pa = __builtin_shufflevector(matrix, matrix, 0, 0, 0, 0);
        pb = __builtin_shufflevector(matrix, matrix, 1, 1, 1, 1);
        pc = __builtin_shufflevector(matrix, matrix, 2, 2, 2, 2);
        pd = __builtin_shufflevector(matrix, matrix, 3, 3, 3, 3);
        parentX = __builtin_shufflevector(at, at, 2, 2, 2, 2);
        parentY = __builtin_shufflevector(at, at, 3, 3, 3, 3);
    } else {
        // Four unrelated parents are loaded from their bones and transposed the same way as the
        // poses above.
        const Float4 parent0 = Load(*group.parents[0], matrixAt), parent1 = Load(*group.parents[1], matrixAt);
        const Float4 parent2 = Load(*group.parents[2], matrixAt), parent3 = Load(*group.parents[3], matrixAt);
        const Float4 at0 = Load(*group.parents[0], positionBackAt), at1 = Load(*group.parents[1], positionBackAt);
        const Float4 at2 = Load(*group.parents[2], positionBackAt), at3 = Load(*group.parents[3], positionBackAt);
        const Float4 ab01 = Low(parent0, parent1), ab23 = Low(parent2, parent3);
        const Float4 cd01 = High(parent0, parent1), cd23 = High(parent2, parent3);
        const Float4 at01 = High(at0, at1), at23 = High(at2, at3);
        pa = Front(ab01, ab23);
        pb = Back(ab01, ab23);
        pc = Front(cd01, cd23);
        pd = Back(cd01, cd23);
        parentX = Front(at01, at23);
        parentY = Back(at01, at23);
    }

    // The same arithmetic as the Normal case of Bone::UpdateWorldTransform; the two must stay in
    // step. The skeleton's scale and position arrive through the parents.
    const Float4 a = pa * local.a + pb * local.c, b = pa * local.b + pb * local.d;
    const Float4 c = pc * local.a + pd * local.c, d = pc * local.b + pd * local.d;
    const Float4 worldX = pa * x + pb * y + parentX, worldY = pc * x + pd * y + parentY;
    // Written for every group, since whether a later group will follow this one's lanes is not
    // checked here.
    GroupWorld& world = worlds[index];
    StoreLanes(world.a, a);
    StoreLanes(world.b, b);
    StoreLanes(world.c, c);
    StoreLanes(world.d, d);
    StoreLanes(world.x, worldX);
    StoreLanes(world.y, worldY);

    // Back to each bone in pairs of values, straight from the halves of the interleaved registers.
    // (A group reading a parent from its bone reads two such halves at once; groups that follow
    // a chain read the scratch above instead.)
    StorePairs(bone0, bone1, matrixAt, Low(a, b));
    // Low(c, d) is c0 d0 c1 d1: the first pair goes to bone 0 and the second to bone 1, two floats
    // beyond a and b.
    StorePairs(bone0, bone1, matrixAt + 2 * sizeof(float), Low(c, d));
    StorePairs(bone0, bone1, matrixAt + 4 * sizeof(float), Low(worldX, worldY));
    StorePairs(bone2, bone3, matrixAt, High(a, b));
    StorePairs(bone2, bone3, matrixAt + 2 * sizeof(float), High(c, d));
    StorePairs(bone2, bone3, matrixAt + 4 * sizeof(float), High(worldX, worldY));
}

// Replays the work list: applied values first, then bones and constraints in the order UpdateCache
// settled. Results are valid until the pose, the skeleton's scale or its position changes.
void Skeleton::UpdateWorldTransform() {
    // Applied values start as the local ones: those of the bones outside runs here, the others'
    // with their run (nothing reads a bone's applied values before its own update). Constraints
    // change applied values and world transforms, never local values, so runs work from the
    // local values.
    CopyAppliedValues();
    // Groups' world transforms for the groups after them, shared by the skeletons of a thread:
    // a frame's skeletons keep reusing the same few cache lines.
    thread_local std::vector<GroupWorld> worlds;
    // The scratch grows to the largest skeleton seen on the thread and does not shrink. Its old
    // contents do not matter, because a group's entry is written before a later group reads it.
    if (worlds.size() < runGroups.size()) {
        worlds.resize(runGroups.size());
    }
    for (const CacheItem& item : updateCache) {
        switch (item.kind) {
            case CacheItem::Kind::Bones:
                for (std::size_t group = item.from; group < item.to; ++group) {
                    // Asked for two groups ahead: between frames the rest of the frame's work
                    // pushes the bones out of the nearer caches.
                    if (group + 2 < item.to) {
                        for (const Bone* bone : runGroups[group + 2].bones) {
                            __builtin_prefetch(&bone->x);
                            __builtin_prefetch(&bone->worldY);
                        }
                    }
                    UpdateGroup(group, worlds.data());
                }
                break;
            case CacheItem::Kind::Bone:
                // Starts again from the local values, so a bone listed a second time after a
                // constraint picks up its parent's new transform but drops earlier changes to its
                // own applied pose.
                static_cast<Bone*>(item.item)->UpdateWorldTransform();
                break;
            case CacheItem::Kind::Ik:
                static_cast<IkConstraint*>(item.item)->Apply();
                break;
            case CacheItem::Kind::Transform:
                static_cast<TransformConstraint*>(item.item)->Apply();
                break;
            case CacheItem::Kind::Path:
                static_cast<PathConstraint*>(item.item)->Apply();
                break;
        }
    }
}

void Skeleton::SetToSetupPose() {
    SetBonesToSetupPose();
    SetSlotsToSetupPose();
}

// Resets local values and the constraint settings that can differ from the data. World transforms
// stay as they were until the next UpdateWorldTransform.
void Skeleton::SetBonesToSetupPose() {
    for (const auto& bone : bones) {
        bone->SetToSetupPose();
    }
    for (auto& ik : ikConstraints) {
        ik.mix = ik.data->mix;
        ik.softness = ik.data->softness;
        ik.bendDirection = ik.data->bendDirection;
        ik.compress = ik.data->compress;
        ik.stretch = ik.data->stretch;
    }
    for (auto& transform : transformConstraints) {
        transform.rotateMix = transform.data->rotateMix;
        transform.translateMix = transform.data->translateMix;
        transform.scaleMix = transform.data->scaleMix;
        transform.shearMix = transform.data->shearMix;
    }
    for (auto& path : pathConstraints) {
        path.position = path.data->position;
        path.spacing = path.data->spacing;
        path.rotateMix = path.data->rotateMix;
        path.translateMix = path.data->translateMix;
    }
}

void Skeleton::SetSlotsToSetupPose() {
    // Also undoes changes to the draw order, which goes back to the order of the slots.
    drawOrder.clear();
    for (const auto& slot : slots) {
        drawOrder.push_back(slot.get());
        slot->SetToSetupPose();
    }
}

// Swaps attachments over and rebuilds the work list. A slot for which the new skin has nothing
// keeps what it shows, and a null skin leaves the slots alone.
void Skeleton::SetSkin(Skin* skin) {
    if (skin == currentSkin) {
        return;
    }
    if (skin != nullptr) {
        if (currentSkin != nullptr) {
            for (const auto& slot : slots) {
                if (Attachment* shown = slot->attachment(); shown != nullptr) {
                    // Looked up by the name of the attachment now showing, so a change made since
                    // the setup pose carries over to the new skin.
                    if (Attachment* replacement = skin->GetAttachment(slot->data.index, shown->name)) {
                        slot->SetAttachment(replacement);
                    }
                }
            }
        } else {
            // With no earlier skin to match against, the slots take the new skin's version of
            // their setup attachments.
            for (const auto& slot : slots) {
                if (!slot->data.attachmentName.empty()) {
                    if (Attachment* attachment = skin->GetAttachment(slot->data.index, slot->data.attachmentName)) {
                        slot->SetAttachment(attachment);
                    }
                }
            }
        }
    }
    currentSkin = skin;
    // Has to come after currentSkin is set: it reads the skin's bones, constraints and paths.
    UpdateCache();
}

bool Skeleton::SetSkin(std::string_view name) {
    Skin* skin = data->FindSkin(name);
    // An unknown name leaves the current skin in place.
    if (skin == nullptr) {
        Log::Error("Skeleton::SetSkin: no skin named \"" + std::string(name) + "\"");
        return false;
    }
    SetSkin(skin);
    return true;
}

// A linear search returning the first match; keep the pointer rather than searching each frame. It
// stays good for the skeleton's lifetime.
Bone* Skeleton::FindBone(std::string_view name) const {
    for (const auto& bone : bones) {
        if (bone->data.name == name) {
            return bone.get();
        }
    }
    return nullptr;
}

Slot* Skeleton::FindSlot(std::string_view name) const {
    for (const auto& slot : slots) {
        if (slot->data.name == name) {
            return slot.get();
        }
    }
    return nullptr;
}

// The current skin comes first and the default skin fills its gaps, so a skin needs to hold just
// what it changes.
Attachment* Skeleton::GetAttachment(int slotIndex, std::string_view name) const {
    if (name.empty()) {
        return nullptr;
    }
    if (currentSkin != nullptr) {
        if (Attachment* attachment = currentSkin->GetAttachment(slotIndex, name)) {
            return attachment;
        }
    }
    return data->defaultSkin != nullptr ? data->defaultSkin->GetAttachment(slotIndex, name) : nullptr;
}

Attachment* Skeleton::GetAttachment(std::string_view slotName, std::string_view name) const {
    const int index = data->FindSlotIndex(slotName);
    return index < 0 ? nullptr : GetAttachment(index, name);
}

bool Skeleton::SetAttachment(std::string_view slotName, std::string_view name) {
    Slot* slot = FindSlot(slotName);
    if (slot == nullptr) {
        Log::Error("Skeleton::SetAttachment: no slot named \"" + std::string(slotName) + "\"");
        return false;
    }
    // An empty name hides the slot's attachment and counts as success; an unknown name is an error
    // and changes nothing.
    if (name.empty()) {
        slot->SetAttachment(nullptr);
        return true;
    }
    Attachment* attachment = GetAttachment(slot->data.index, name);
    if (attachment == nullptr) {
        Log::Error("Skeleton::SetAttachment: no attachment \"" + std::string(name) + "\" for slot \"" +
                   std::string(slotName) + "\"");
        return false;
    }
    slot->SetAttachment(attachment);
    return true;
}

// Bounds in world space of region and mesh attachments on active bones, with deform included.
// Other kinds, such as clipping and bounding boxes, add nothing. `scratch` is the caller's so that
// its memory can be reused between calls.
void Skeleton::GetBounds(float& outX, float& outY, float& outWidth, float& outHeight, std::vector<float>& scratch) const {
    // The limits start inside out, so the first vertex replaces them all.
    float minX = std::numeric_limits<float>::max(), minY = minX;
    float maxX = std::numeric_limits<float>::lowest(), maxY = maxX;
    for (const Slot* slot : drawOrder) {
        if (!slot->bone->active) {
            continue;
        }
        const Attachment* attachment = slot->attachment();
        int count = 0;
        if (attachment != nullptr && attachment->type() == AttachmentType::Region) {
            count = 8;
            scratch.resize(8);
            static_cast<const RegionAttachment*>(attachment)->ComputeWorldVertices(*slot->bone, scratch);
        } else if (attachment != nullptr && attachment->type() == AttachmentType::Mesh) {
            const auto* mesh = static_cast<const MeshAttachment*>(attachment);
            count = mesh->worldVerticesLength;
            scratch.resize(static_cast<std::size_t>(count));
            mesh->ComputeWorldVertices(*slot, 0, count, scratch, 0);
        }
        for (int i = 0; i + 1 < count; i += 2) {
            minX = std::min(minX, scratch[static_cast<std::size_t>(i)]);
            maxX = std::max(maxX, scratch[static_cast<std::size_t>(i)]);
            minY = std::min(minY, scratch[static_cast<std::size_t>(i) + 1]);
            maxY = std::max(maxY, scratch[static_cast<std::size_t>(i) + 1]);
        }
    }
    // Still inside out means that no vertex was seen, and an empty box at the origin is returned.
    if (minX > maxX) {
        outX = outY = outWidth = outHeight = 0;
        return;
    }
    outX = minX;
    outY = minY;
    outWidth = maxX - minX;
    outHeight = maxY - minY;
}

}  // namespace Engine
