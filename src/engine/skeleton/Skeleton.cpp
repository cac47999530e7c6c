#include "engine/skeleton/Skeleton.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/base/Log.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/SkeletonMath.h"

namespace Engine {

using namespace SkeletonMath;

Bone::Bone(const BoneData& data, Skeleton& owner, Bone* parent)
    : data(data),
      skeleton(&owner),
      parent(parent),
      localKept(parent == nullptr || data.transformMode == TransformMode::Normal ||
                data.transformMode == TransformMode::OnlyTranslation) {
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

inline const Bone::LocalMatrix& Bone::Local(float rotation, float scaleX, float scaleY, float shearX,
                                            float shearY) {
    if (rotation == local.rotation && scaleX == local.scaleX && scaleY == local.scaleY &&
        shearX == local.shearX && shearY == local.shearY) {
        return local;
    }
    return ComputeLocal(rotation, scaleX, scaleY, shearX, shearY);
}

const Bone::LocalMatrix& Bone::ComputeLocal(float rotation, float scaleX, float scaleY, float shearX,
                                            float shearY) {
    // The y axis is a quarter turn past the x axis: cos(r + 90) = -sin(r), sin(r + 90) = cos(r).
    const SinCos axisX = SinCosDeg(rotation + shearX);
    const SinCos axisY = shearX == shearY ? axisX : SinCosDeg(rotation + shearY);
    local = {rotation,
             scaleX,
             scaleY,
             shearX,
             shearY,
             axisX.cos * scaleX,
             -axisY.sin * scaleY,
             axisX.sin * scaleX,
             axisY.cos * scaleY};
    return local;
}

inline bool Bone::LocalStale() const {
    return localKept && !(rotation == local.rotation && scaleX == local.scaleX && scaleY == local.scaleY &&
                     shearX == local.shearX && shearY == local.shearY);
}

inline void Bone::StoreLocal(float sine, float cosine) {
    const SinCos axisY = shearX == shearY ? SinCos{sine, cosine} : SinCosDeg(rotation + shearY);
    local = {rotation,
             scaleX,
             scaleY,
             shearX,
             shearY,
             cosine * scaleX,
             -axisY.sin * scaleY,
             sine * scaleX,
             axisY.cos * scaleY};
}

void Bone::UpdateWorldTransform(float px, float py, float protation, float pscaleX, float pscaleY, float pshearX,
                                float pshearY) {
    ax = px;
    ay = py;
    arotation = protation;
    ascaleX = pscaleX;
    ascaleY = pscaleY;
    ashearX = pshearX;
    ashearY = pshearY;
    appliedValid = true;
    const float sx = skeleton->scaleX, sy = skeleton->scaleY;
    if (parent == nullptr) {
        const LocalMatrix& l = Local(protation, pscaleX, pscaleY, pshearX, pshearY);
        a = l.a * sx;
        b = l.b * sx;
        c = l.c * sy;
        d = l.d * sy;
        worldX = px * sx + skeleton->x;
        worldY = py * sy + skeleton->y;
        return;
    }
    float pa = parent->a, pb = parent->b, pc = parent->c, pd = parent->d;
    worldX = pa * px + pb * py + parent->worldX;
    worldY = pc * px + pd * py + parent->worldY;
    switch (data.transformMode) {
        case TransformMode::Normal: {
            const LocalMatrix& l = Local(protation, pscaleX, pscaleY, pshearX, pshearY);
            a = pa * l.a + pb * l.c;
            b = pa * l.b + pb * l.d;
            c = pc * l.a + pd * l.c;
            d = pc * l.b + pd * l.d;
            return;
        }
        case TransformMode::OnlyTranslation: {
            const LocalMatrix& l = Local(protation, pscaleX, pscaleY, pshearX, pshearY);
            a = l.a;
            b = l.b;
            c = l.c;
            d = l.d;
            break;
        }
        case TransformMode::NoRotationOrReflection: {
            float s = pa * pa + pc * pc;
            float parentRotation = 0;
            if (s > 0.0001f) {
                s = std::fabs(pa * pd - pb * pc) / s;
                pa /= sx;
                pc /= sy;
                pb = pc * s;
                pd = pa * s;
                parentRotation = std::atan2(pc, pa) * radDeg;
            } else {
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
        case TransformMode::NoScaleOrReflection: {
            const float cosine = CosDeg(protation), sine = SinDeg(protation);
            float za = (pa * cosine + pb * sine) / sx;
            float zc = (pc * cosine + pd * sine) / sy;
            float s = std::sqrt(za * za + zc * zc);
            if (s > 0.00001f) {
                s = 1 / s;
            }
            za *= s;
            zc *= s;
            s = std::sqrt(za * za + zc * zc);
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
    a *= sx;
    b *= sx;
    c *= sy;
    d *= sy;
}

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
    const float ia = pid * pd, id = pid * pa, ib = pid * pb, ic = pid * pc;
    const float ra = ia * a - ib * c, rb = ia * b - ib * d, rc = id * c - ic * a, rd = id * d - ic * b;
    ashearX = 0;
    ascaleX = std::sqrt(ra * ra + rc * rc);
    if (ascaleX > 0.0001f) {
        const float det = ra * rd - rb * rc;
        ascaleY = det / ascaleX;
        ashearY = std::atan2(ra * rb + rc * rd, det) * radDeg;
        arotation = std::atan2(rc, ra) * radDeg;
    } else {
        ascaleX = 0;
        ascaleY = std::sqrt(rb * rb + rd * rd);
        ashearY = 0;
        arotation = 90 - std::atan2(rd, rb) * radDeg;
    }
}

Vector2 Bone::LocalToWorld(Vector2 local) const {
    return {local.x * a + local.y * b + worldX, local.x * c + local.y * d + worldY};
}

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

void Slot::SetAttachment(Attachment* attachment) {
    if (current == attachment) {
        return;
    }
    const auto* before = dynamic_cast<const VertexAttachment*>(current);
    const auto* after = dynamic_cast<const VertexAttachment*>(attachment);
    if (before == nullptr || after == nullptr || before->deformAttachment != after->deformAttachment) {
        deform.clear();
    }
    current = attachment;
    attachmentStart = bone->skeleton->time;
}

float Slot::attachmentTime() const { return bone->skeleton->time - attachmentStart; }

void Slot::SetToSetupPose() {
    color = data.color;
    darkColor = data.darkColor;
    if (data.attachmentName.empty()) {
        SetAttachment(nullptr);
    } else {
        current = nullptr;
        SetAttachment(bone->skeleton->GetAttachment(data.index, data.attachmentName));
    }
}

Skeleton::Skeleton(std::shared_ptr<const SkeletonData> source) : data(std::move(source)) {
    bones.reserve(data->bones.size());
    for (const BoneData& boneData : data->bones) {
        Bone* parent = boneData.parent >= 0 ? bones[static_cast<std::size_t>(boneData.parent)].get() : nullptr;
        bones.push_back(std::make_unique<Bone>(boneData, *this, parent));
        if (parent != nullptr) {
            parent->children.push_back(bones.back().get());
        }
    }
    for (const SlotData& slotData : data->slots) {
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
        ikConstraints.push_back({&ik, boneList(ik), bones[static_cast<std::size_t>(ik.target)].get(), ik.bendDirection,
                                 ik.compress, ik.stretch, ik.mix, ik.softness});
    }
    for (const TransformConstraintData& transform : data->transformConstraints) {
        transformConstraints.push_back({&transform, boneList(transform), bones[static_cast<std::size_t>(transform.target)].get(),
                                        transform.rotateMix, transform.translateMix, transform.scaleMix, transform.shearMix});
    }
    for (const PathConstraintData& path : data->pathConstraints) {
        pathConstraints.push_back({&path, boneList(path), slots[static_cast<std::size_t>(path.target)].get(), path.position,
                                   path.spacing, path.rotateMix, path.translateMix});
    }
    UpdateCache();
}

Skeleton::~Skeleton() = default;

BoundAnimation& Skeleton::Bind(const Animation& animation) {
    for (const auto& each : bound) {
        if (each->Binds(animation, bones.size())) {
            return *each;
        }
    }
    // Bindings of animations gone (of other data, freed) would pile up: start over past a bound.
    constexpr std::size_t keptBindings = 64;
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
    return currentSkin != nullptr && std::find(currentSkin->constraints.begin(), currentSkin->constraints.end(),
                                               &constraint) != currentSkin->constraints.end();
}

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
    for (auto it = entries.lower_bound(std::pair<int, std::string_view>(slotIndex, std::string_view()));
         it != entries.end() && it->first.first == slotIndex; ++it) {
        const auto* path = dynamic_cast<const PathAttachment*>(it->second.get());
        if (path == nullptr) {
            continue;
        }
        const std::vector<int>& weights = path->bones;
        for (std::size_t i = 0; i < weights.size();) {
            const auto count = static_cast<std::size_t>(weights[i++]);
            for (std::size_t end = std::min(i + count, weights.size()); i < end; ++i) {
                SortBone(bones[static_cast<std::size_t>(weights[i])].get());
            }
        }
    }
}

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

void Skeleton::UpdateCache() {
    updateCache.clear();
    for (const auto& bone : bones) {
        bone->sorted = bone->data.skinRequired;
        bone->active = !bone->sorted;
    }
    if (currentSkin != nullptr) {
        for (int index : currentSkin->bones) {
            Bone* bone = bones[static_cast<std::size_t>(index)].get();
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
            SortReset(ik->bones.front()->children);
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
    for (const auto& bone : bones) {
        SortBone(bone.get());
    }
    GroupNormalBones();
}

void Skeleton::GroupNormalBones() {
    const auto inRun = [](const CacheItem& item) {
        const auto* bone = static_cast<const Bone*>(item.item);
        return item.kind == CacheItem::Kind::Bone && bone->parent != nullptr && bone->data.transformMode == TransformMode::Normal;
    };
    runBones.clear();
    for (const CacheItem& item : updateCache) {
        if (inRun(item)) {
            runBones.push_back(static_cast<Bone*>(item.item));
        }
    }
    // Runs point into the list: it is complete before any is taken.
    std::vector<CacheItem> grouped;
    grouped.reserve(updateCache.size());
    Bone** next = runBones.data();
    for (const CacheItem& item : updateCache) {
        if (!inRun(item)) {
            grouped.push_back(item);
            continue;
        }
        if (grouped.empty() || grouped.back().kind != CacheItem::Kind::Bones) {
            grouped.push_back({CacheItem::Kind::Bones, next, next});
        }
        grouped.back().end = ++next;
    }
    updateCache = std::move(grouped);
}

void Skeleton::PrepareLocalMatrices() {
    Bone* pending[sinCosBatch];
    float degrees[sinCosBatch]{}, sines[sinCosBatch], cosines[sinCosBatch];
    int count = 0;
    auto flush = [&] {
        SinCosDegBatch(degrees, sines, cosines);
        for (int k = 0; k < count; ++k) {
            pending[k]->StoreLocal(sines[k], cosines[k]);
        }
        count = 0;
    };
    for (const auto& each : bones) {
        Bone& bone = *each;
        // The applied pose starts as the local one: set here, while the bone is at hand.
        bone.ax = bone.x;
        bone.ay = bone.y;
        bone.arotation = bone.rotation;
        bone.ascaleX = bone.scaleX;
        bone.ascaleY = bone.scaleY;
        bone.ashearX = bone.shearX;
        bone.ashearY = bone.shearY;
        bone.appliedValid = true;
        if (!bone.LocalStale()) {
            continue;
        }
        const float angle = bone.rotation + bone.shearX;
        if (!(std::fabs(angle) < 1e6f)) {
            (void)bone.ComputeLocal(bone.rotation, bone.scaleX, bone.scaleY, bone.shearX, bone.shearY);
            continue;
        }
        pending[count] = &bone;
        degrees[count++] = angle;
        if (count == sinCosBatch) {
            flush();
        }
    }
    if (count > 0) {
        flush();
    }
}

void Skeleton::UpdateWorldTransform() {
    // Local matrices first, eight bones' sines and cosines at a time; the ordered pass below then
    // finds them kept and only composes (a constraint that changes a bone recomputes its own).
    PrepareLocalMatrices();
    // Applied values are set above: only the parent times the kept local matrix. Until a
    // constraint has run, the kept matrices are the ones just prepared (a constraint may leave
    // its bones' set for the applied values), so those runs skip the check.
    auto compose = [](Bone** from, Bone** end, auto prepared) {
        for (Bone** at = from; at != end; ++at) {
            Bone& bone = **at;
            const Bone& parent = *bone.parent;
            const Bone::LocalMatrix& l = prepared ? bone.local
                                                  : bone.Local(bone.rotation, bone.scaleX, bone.scaleY, bone.shearX, bone.shearY);
            const float pa = parent.a, pb = parent.b, pc = parent.c, pd = parent.d;
            bone.worldX = pa * bone.x + pb * bone.y + parent.worldX;
            bone.worldY = pc * bone.x + pd * bone.y + parent.worldY;
            bone.a = pa * l.a + pb * l.c;
            bone.b = pa * l.b + pb * l.d;
            bone.c = pc * l.a + pd * l.c;
            bone.d = pc * l.b + pd * l.d;
        }
    };
    bool prepared = true;
    for (const CacheItem& item : updateCache) {
        if (item.kind == CacheItem::Kind::Ik || item.kind == CacheItem::Kind::Transform || item.kind == CacheItem::Kind::Path) {
            prepared = false;
        }
        switch (item.kind) {
            case CacheItem::Kind::Bones:
                if (prepared) {
                    compose(static_cast<Bone**>(item.item), item.end, std::true_type{});
                } else {
                    compose(static_cast<Bone**>(item.item), item.end, std::false_type{});
                }
                break;
            case CacheItem::Kind::Bone:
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
    drawOrder.clear();
    for (const auto& slot : slots) {
        drawOrder.push_back(slot.get());
        slot->SetToSetupPose();
    }
}

void Skeleton::SetSkin(Skin* skin) {
    if (skin == currentSkin) {
        return;
    }
    if (skin != nullptr) {
        if (currentSkin != nullptr) {
            for (const auto& slot : slots) {
                if (Attachment* shown = slot->attachment(); shown != nullptr) {
                    if (Attachment* replacement = skin->GetAttachment(slot->data.index, shown->name)) {
                        slot->SetAttachment(replacement);
                    }
                }
            }
        } else {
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
    UpdateCache();
}

bool Skeleton::SetSkin(std::string_view name) {
    Skin* skin = data->FindSkin(name);
    if (skin == nullptr) {
        Log::Error("Skeleton::SetSkin: no skin named \"" + std::string(name) + "\"");
        return false;
    }
    SetSkin(skin);
    return true;
}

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

void Skeleton::GetBounds(float& outX, float& outY, float& outWidth, float& outHeight, std::vector<float>& scratch) const {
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
