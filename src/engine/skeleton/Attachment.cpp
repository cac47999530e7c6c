/*
 * Turns attachments into vertex positions, copies them and fits their texture coordinates to an
 * atlas region. Vertex kinds are placed by the slot's one bone or by a weighted blend of several,
 * with the slot's deform mixed in; region attachments first bake their four corners into bone
 * space and then need one matrix per frame. Cached corners and texture coordinates do not follow
 * edits by themselves, so UpdateOffset or UpdateUVs has to run after a region or placement change.
 * Copies own their vertex data but share the atlas region, and a linked mesh also holds on to its
 * parent.
 */
#include "engine/skeleton/Attachment.h"

#include <atomic>
#include <cmath>

#include "engine/base/Mathf.h"
#include "engine/skeleton/Atlas.h"
#include "engine/skeleton/Skeleton.h"

namespace Engine {

namespace {

// The counter is atomic, so attachments built on several threads still get distinct ids. Ids start
// at 0 and follow construction order, so they are not stable between runs.
int NextVertexAttachmentId() {
    static std::atomic<int> next{0};
    return next++;
}

}  // namespace

VertexAttachment::VertexAttachment(std::string name, AttachmentType type)
    : Attachment(std::move(name), type), id(NextVertexAttachmentId()) {}

// Leaves `id` and `name` alone: the copy keeps the fresh id its own constructor drew.
void VertexAttachment::CopyTo(VertexAttachment& copy) const {
    copy.bones = bones;
    copy.vertices = vertices;
    copy.worldVerticesLength = worldVerticesLength;
    // A source that answers for its own deform keys yields a copy that answers for itself. Copying
    // the bare pointer would tie the copy to the source's keys and to its lifetime. A source that
    // names another attachment passes that name on.
    copy.deformAttachment = deformAttachment == this ? &copy : deformAttachment;
}

void VertexAttachment::ComputeWorldVertices(const Slot& slot, int start, int count, std::span<float> out, int offset,
                                            int stride) const {
    // From here `count` is the end index in `out`. With offset 2, count 8 and stride 5 it becomes
    // 2 + 4 * 5 = 22, and the vertices land at 2, 7, 12 and 17.
    count = offset + (count >> 1) * stride;
    const std::vector<float>& deform = slot.deform;
    const bool deformed = !deform.empty();
    // For unweighted vertices the deform holds whole positions and takes the place of the setup
    // ones; in the weighted path below it holds differences that are added.
    const std::vector<float>& source = deformed ? deform : vertices;
    if (bones.empty()) {
        const Bone& bone = *slot.bone;
        const float x = bone.worldX, y = bone.worldY;
        const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
        for (int v = start, w = offset; w < count; v += 2, w += stride) {
            const float vx = source[static_cast<std::size_t>(v)], vy = source[static_cast<std::size_t>(v) + 1];
            out[static_cast<std::size_t>(w)] = vx * a + vy * b + x;
            out[static_cast<std::size_t>(w) + 1] = vx * c + vy * d + y;
        }
        return;
    }
    const auto& skeletonBones = slot.bone->skeleton->bones;
    // Weighted vertices vary in length, so reaching `start` means walking the bone counts. With
    // bones {2, 0, 1, 1, 3} and start 2, the walk ends at v = 3 and skip = 2, so weights are read
    // from 6 and deform from 4.
    int v = 0, skip = 0;
    for (int i = 0; i < start; i += 2) {
        const int n = bones[static_cast<std::size_t>(v)];
        v += n + 1;
        skip += n;
    }
    const float* weights = vertices.data();
    for (int w = offset, b = skip * 3, f = skip << 1; w < count; w += stride) {
        float wx = 0, wy = 0;
        int n = bones[static_cast<std::size_t>(v++)];
        // Turns the bone count into the index just past this vertex's bone list.
        n += v;
        for (; v < n; v++, b += 3, f += 2) {
            const Bone& bone = *skeletonBones[static_cast<std::size_t>(bones[static_cast<std::size_t>(v)])];
            float vx = weights[b], vy = weights[b + 1];
            const float weight = weights[b + 2];
            // Deform has two numbers per bone influence where `vertices` has three, as weights are
            // not deformed. That is why `f` steps by 2 and `b` by 3.
            if (deformed) {
                vx += deform[static_cast<std::size_t>(f)];
                vy += deform[static_cast<std::size_t>(f) + 1];
            }
            wx += (vx * bone.a + vy * bone.b + bone.worldX) * weight;
            wy += (vx * bone.c + vy * bone.d + bone.worldY) * weight;
        }
        out[static_cast<std::size_t>(w)] = wx;
        out[static_cast<std::size_t>(w) + 1] = wy;
    }
}

std::shared_ptr<Attachment> RegionAttachment::Copy() const {
    // The copy constructor is enough here: no member points back at the object, and
    // enable_shared_from_this does not carry its owner over. The atlas region stays shared.
    return std::make_shared<RegionAttachment>(*this);
}

// Must run again after a change to the region, size, scale, rotation or position, since
// ComputeWorldVertices reads just the baked corners.
void RegionAttachment::UpdateOffset() {
    float localX = -width / 2 * scaleX, localY = -height / 2 * scaleY;
    float localX2 = -localX, localY2 = -localY;
    // Shrinks the quad to the pixels the packer kept. With width 100, original width 50, offsetX
    // 5, region width 30 and scaleX 1, one pixel is 2 units, so the left edge moves from -50 to
    // -40 and the right edge lands at 20.
    if (region != nullptr && region->originalWidth > 0 && region->originalHeight > 0) {
        const float regionScaleX = width / static_cast<float>(region->originalWidth) * scaleX;
        const float regionScaleY = height / static_cast<float>(region->originalHeight) * scaleY;
        localX += region->offsetX * regionScaleX;
        localY += region->offsetY * regionScaleY;
        localX2 = localX + static_cast<float>(region->width) * regionScaleX;
        localY2 = localY + static_cast<float>(region->height) * regionScaleY;
    }
    const float cosine = std::cos(rotation * Mathf::Deg2Rad), sine = std::sin(rotation * Mathf::Deg2Rad);
    const std::array<std::array<float, 2>, 4> corners{{{localX, localY}, {localX, localY2}, {localX2, localY2}, {localX2, localY}}};
    // Bottom left, top left, top right, bottom right of the picture (v runs down from the top).
    const std::array<std::array<float, 2>, 4> unit{{{0, 1}, {0, 0}, {1, 0}, {1, 1}}};
    for (std::size_t i = 0; i < 4; ++i) {
        offset[i * 2] = corners[i][0] * cosine - corners[i][1] * sine + x;
        offset[i * 2 + 1] = corners[i][0] * sine + corners[i][1] * cosine + y;
        if (region != nullptr) {
            region->MapUv(unit[i][0], unit[i][1], uvs[i * 2], uvs[i * 2 + 1]);
        } else {
            // Without a region the picture is taken to fill the whole texture, so just v is
            // flipped, from running down to running up.
            uvs[i * 2] = unit[i][0];
            uvs[i * 2 + 1] = 1.0f - unit[i][1];
        }
    }
}

// `out` needs room for two numbers at `at` + 3 * `stride`; a larger stride leaves space between
// corners for other vertex data.
void RegionAttachment::ComputeWorldVertices(const Bone& bone, std::span<float> out, int at, int stride) const {
    for (std::size_t i = 0; i < 4; ++i) {
        const float ox = offset[i * 2], oy = offset[i * 2 + 1];
        const auto w = static_cast<std::size_t>(at) + i * static_cast<std::size_t>(stride);
        out[w] = ox * bone.a + oy * bone.b + bone.worldX;
        out[w + 1] = ox * bone.c + oy * bone.d + bone.worldY;
    }
}

std::shared_ptr<Attachment> MeshAttachment::Copy() const {
    if (parentMesh != nullptr) {
        return NewLinkedMesh();
    }
    // Built afresh and filled field by field, because the copy constructor would repeat the
    // source's id and its deformAttachment pointer.
    auto copy = std::make_shared<MeshAttachment>(name);
    CopyTo(*copy);
    copy->path = path;
    copy->color = color;
    copy->region = region;
    copy->regionUVs = regionUVs;
    copy->uvs = uvs;
    copy->triangles = triangles;
    copy->hullLength = hullLength;
    copy->width = width;
    copy->height = height;
    copy->edges = edges;
    return copy;
}

std::shared_ptr<MeshAttachment> MeshAttachment::NewLinkedMesh() const {
    auto copy = std::make_shared<MeshAttachment>(name);
    copy->path = path;
    copy->color = color;
    copy->region = region;
    copy->width = width;
    copy->height = height;
    // A link to a linked mesh goes straight to the root parent, so links do not form chains. With
    // no parent this mesh becomes the parent, which requires that a shared_ptr already owns it.
    copy->SetParentMesh(parentMesh != nullptr ? parentMesh
                                              : std::static_pointer_cast<const MeshAttachment>(shared_from_this()));
    copy->deformAttachment = deformAttachment;
    // Needs both the region and the regionUVs that SetParentMesh has just copied.
    copy->UpdateUVs();
    return copy;
}

// Copies the parent's geometry at this moment; later edits to the parent do not reach the child. A
// null parent drops the link and keeps the geometry already here. Deform keys and texture
// coordinates are left to the caller.
void MeshAttachment::SetParentMesh(std::shared_ptr<const MeshAttachment> parent) {
    parentMesh = std::move(parent);
    if (parentMesh == nullptr) {
        return;
    }
    bones = parentMesh->bones;
    vertices = parentMesh->vertices;
    worldVerticesLength = parentMesh->worldVerticesLength;
    regionUVs = parentMesh->regionUVs;
    triangles = parentMesh->triangles;
    hullLength = parentMesh->hullLength;
    edges = parentMesh->edges;
}

// Recomputed from `regionUVs` each time, so it can run again after every region change without
// errors building up.
void MeshAttachment::UpdateUVs() {
    uvs.resize(regionUVs.size());
    for (std::size_t i = 0; i + 1 < regionUVs.size(); i += 2) {
        if (region != nullptr) {
            region->MapUv(regionUVs[i], regionUVs[i + 1], uvs[i], uvs[i + 1]);
        } else {
            uvs[i] = regionUVs[i];
            uvs[i + 1] = 1.0f - regionUVs[i + 1];
        }
    }
}

std::shared_ptr<Attachment> BoundingBoxAttachment::Copy() const {
    auto copy = std::make_shared<BoundingBoxAttachment>(name);
    CopyTo(*copy);
    return copy;
}

std::shared_ptr<Attachment> ClippingAttachment::Copy() const {
    auto copy = std::make_shared<ClippingAttachment>(name);
    CopyTo(*copy);
    copy->endSlot = endSlot;
    return copy;
}

std::shared_ptr<Attachment> PathAttachment::Copy() const {
    auto copy = std::make_shared<PathAttachment>(name);
    CopyTo(*copy);
    copy->closed = closed;
    copy->constantSpeed = constantSpeed;
    copy->lengths = lengths;
    return copy;
}

std::shared_ptr<Attachment> PointAttachment::Copy() const {
    return std::make_shared<PointAttachment>(*this);
}

// The result can also be null for a region or mesh attachment that has not been given a region.
std::shared_ptr<AtlasRegion> RegionOf(const Attachment* attachment) {
    if (attachment == nullptr) {
        return nullptr;
    }
    if (attachment->type() == AttachmentType::Region) {
        return static_cast<const RegionAttachment*>(attachment)->region;
    }
    if (attachment->type() == AttachmentType::Mesh) {
        return static_cast<const MeshAttachment*>(attachment)->region;
    }
    return nullptr;
}

// Points at the attachment's own field, so a write shows in every slot that uses the same
// attachment; copy the attachment first to tint one alone.
Color* ColorOf(Attachment* attachment) {
    if (attachment == nullptr) {
        return nullptr;
    }
    if (attachment->type() == AttachmentType::Region) {
        return &static_cast<RegionAttachment*>(attachment)->color;
    }
    if (attachment->type() == AttachmentType::Mesh) {
        return &static_cast<MeshAttachment*>(attachment)->color;
    }
    return nullptr;
}

}  // namespace Engine
