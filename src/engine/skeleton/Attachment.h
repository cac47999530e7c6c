#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "engine/base/Color.h"

namespace Engine {

struct AtlasRegion;
class Bone;
class Slot;

enum class AttachmentType { Region, Mesh, BoundingBox, Path, Point, Clipping };

// What a slot shows. Attachments belong to skins and are shared by every skeleton made from one
// data (and by the skins copied from them); what changes per skeleton lives in the slot.
class Attachment : public std::enable_shared_from_this<Attachment> {
public:
    Attachment(std::string name, AttachmentType type) : name(std::move(name)), kind(type) {}
    virtual ~Attachment() = default;
    // Stored, not virtual: the mesh builder asks it of every slot each frame.
    AttachmentType type() const { return kind; }
    // A copy that can be changed without touching the original (linked meshes stay linked).
    virtual std::shared_ptr<Attachment> Copy() const = 0;

    std::string name;

private:
    AttachmentType kind;
};

// Vertices bound to bones: unweighted (x, y pairs in the slot bone's space) when `bones` is empty,
// else for each vertex a bone count followed by that many bone indices in `bones`, and in
// `vertices` x, y, weight per bone.
class VertexAttachment : public Attachment {
public:
    VertexAttachment(std::string name, AttachmentType type);

    std::vector<int> bones;
    std::vector<float> vertices;
    int worldVerticesLength = 0;
    // Deform keys made for this attachment also apply to those that name it here (linked meshes).
    const VertexAttachment* deformAttachment = this;
    // Distinguishes deform timelines of attachments that share a name across skins.
    int id;

    // World positions of `count` numbers (two per vertex) from `start`, written at `offset` of
    // `out`, `stride` apart; the slot's deform replaces the setup vertices when present.
    void ComputeWorldVertices(const Slot& slot, int start, int count, std::span<float> out, int offset,
                              int stride = 2) const;

protected:
    void CopyTo(VertexAttachment& copy) const;
};

class RegionAttachment : public Attachment {
public:
    explicit RegionAttachment(std::string name) : Attachment(std::move(name), AttachmentType::Region) {}
    std::shared_ptr<Attachment> Copy() const override;

    std::string path;
    float x = 0, y = 0, rotation = 0, scaleX = 1, scaleY = 1, width = 0, height = 0;
    Color color = Color::white();
    std::shared_ptr<AtlasRegion> region;
    // Corners bottom left, top left, top right, bottom right in the bone's space, and their UVs;
    // both follow the region and the fields above through UpdateOffset.
    std::array<float, 8> offset{};
    std::array<float, 8> uvs{};

    void UpdateOffset();
    void ComputeWorldVertices(const Bone& bone, std::span<float> out, int offset = 0, int stride = 2) const;
};

class MeshAttachment : public VertexAttachment {
public:
    explicit MeshAttachment(std::string name) : VertexAttachment(std::move(name), AttachmentType::Mesh) {}
    // Linked copy: shares the parent's geometry, keeps this mesh's region and colour.
    std::shared_ptr<Attachment> Copy() const override;
    std::shared_ptr<MeshAttachment> NewLinkedMesh() const;

    std::string path;
    Color color = Color::white();
    std::shared_ptr<AtlasRegion> region;
    // The region's unit square coordinates of each vertex, and the texture coordinates they map to.
    std::vector<float> regionUVs;
    std::vector<float> uvs;
    std::vector<std::uint16_t> triangles;
    int hullLength = 0;
    float width = 0, height = 0;
    std::vector<int> edges;
    // Set on a linked mesh: geometry comes from the parent.
    std::shared_ptr<const MeshAttachment> parentMesh;

    void SetParentMesh(std::shared_ptr<const MeshAttachment> parent);
    void UpdateUVs();
};

class BoundingBoxAttachment : public VertexAttachment {
public:
    explicit BoundingBoxAttachment(std::string name)
        : VertexAttachment(std::move(name), AttachmentType::BoundingBox) {}
    std::shared_ptr<Attachment> Copy() const override;
};

class ClippingAttachment : public VertexAttachment {
public:
    explicit ClippingAttachment(std::string name)
        : VertexAttachment(std::move(name), AttachmentType::Clipping) {}
    std::shared_ptr<Attachment> Copy() const override;
    // Slots up to and including this one in draw order are clipped; -1 clips to the end.
    int endSlot = -1;
};

class PathAttachment : public VertexAttachment {
public:
    explicit PathAttachment(std::string name) : VertexAttachment(std::move(name), AttachmentType::Path) {}
    std::shared_ptr<Attachment> Copy() const override;
    bool closed = false;
    bool constantSpeed = true;
    std::vector<float> lengths;
};

class PointAttachment : public Attachment {
public:
    explicit PointAttachment(std::string name) : Attachment(std::move(name), AttachmentType::Point) {}
    std::shared_ptr<Attachment> Copy() const override;
    float x = 0, y = 0, rotation = 0;
};

// The region or mesh region behind an attachment, nullptr for other kinds.
std::shared_ptr<AtlasRegion> RegionOf(const Attachment* attachment);
// Colour of a region or mesh attachment; nullptr for other kinds.
Color* ColorOf(Attachment* attachment);

}  // namespace Engine
