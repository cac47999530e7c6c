#include <algorithm>
#include <cmath>

#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonMath.h"

namespace Engine {

using namespace SkeletonMath;

void IkConstraint::Apply() {
    if (mix == 0 || bones.empty()) {
        return;
    }
    const float targetX = target->worldX, targetY = target->worldY;
    if (bones.size() == 1) {
        Bone& bone = *bones[0];
        if (!bone.appliedValid) {
            bone.UpdateAppliedTransform();
        }
        float delta = WrapDegrees(std::atan2(targetY - bone.worldY, targetX - bone.worldX) * radDeg - bone.WorldRotationX());
        const float saved = bone.arotation;
        RotateWorld(bone, delta * mix);
        float sx = bone.ascaleX, sy = bone.ascaleY;
        const float length = bone.data.length * bone.WorldScaleX();
        if ((compress || stretch) && length > 0.0001f) {
            const float distance = std::hypot(targetX - bone.worldX, targetY - bone.worldY);
            if ((compress && distance < length) || (stretch && distance > length)) {
                const float s = (distance / length - 1) * mix + 1;
                sx *= s;
                if (data->uniform) {
                    sy *= s;
                }
            }
        }
        const float rotated = bone.arotation;
        bone.arotation = saved;
        bone.UpdateWorldTransform(bone.ax, bone.ay, rotated, sx, sy, bone.ashearX, bone.ashearY);
        return;
    }
    // Two bones: the law of cosines gives the parent's angle, then the child aims at the target.
    Bone& parent = *bones[0];
    Bone& child = *bones[1];
    if (!parent.appliedValid) {
        parent.UpdateAppliedTransform();
    }
    if (!child.appliedValid) {
        child.UpdateAppliedTransform();
    }
    const float l1 = std::hypot(child.worldX - parent.worldX, child.worldY - parent.worldY);
    const float l2 = child.data.length * child.WorldScaleX();
    const float tx = targetX - parent.worldX, ty = targetY - parent.worldY;
    float distance = std::hypot(tx, ty);
    float parentScale = 1;
    if (l1 > 0.0001f && l2 > 0.0001f) {
        if (stretch && distance > l1 + l2) {
            parentScale = (distance / (l1 + l2) - 1) * mix + 1;
        }
        float cosine = (l1 * l1 + distance * distance - l2 * l2) / (2 * l1 * std::max(distance, 0.0001f));
        cosine = std::clamp(cosine, -1.0f, 1.0f);
        const float det = parent.a * parent.d - parent.b * parent.c;
        const float bend = static_cast<float>(bendDirection) * (det < 0 ? -1.0f : 1.0f);
        const float wanted = std::atan2(ty, tx) * radDeg - std::acos(cosine) * radDeg * bend;
        const float now = std::atan2(child.worldY - parent.worldY, child.worldX - parent.worldX) * radDeg;
        const float saved = parent.arotation;
        RotateWorld(parent, WrapDegrees(wanted - now) * mix);
        const float rotated = parent.arotation;
        parent.arotation = saved;
        parent.UpdateWorldTransform(parent.ax, parent.ay, rotated, parent.ascaleX * parentScale, parent.ascaleY,
                                    parent.ashearX, parent.ashearY);
    }
    child.UpdateWorldTransform(child.ax, child.ay, child.arotation, child.ascaleX, child.ascaleY, child.ashearX,
                               child.ashearY);
    const float aim = WrapDegrees(std::atan2(targetY - child.worldY, targetX - child.worldX) * radDeg - child.WorldRotationX());
    const float saved = child.arotation;
    RotateWorld(child, aim * mix);
    const float rotated = child.arotation;
    child.arotation = saved;
    child.UpdateWorldTransform(child.ax, child.ay, rotated, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
}

void TransformConstraint::Apply() {
    const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
    const float reflect = ta * td - tb * tc > 0 ? degRad : -degRad;
    const float offsetRotation = data->offsetRotation * reflect, offsetShearY = data->offsetShearY * reflect;
    for (Bone* bone : bones) {
        bool modified = false;
        if (rotateMix != 0) {
            const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
            float r = WrapRadians(std::atan2(tc, ta) - std::atan2(c, a) + offsetRotation) * rotateMix;
            const float cosine = std::cos(r), sine = std::sin(r);
            bone->a = cosine * a - sine * c;
            bone->b = cosine * b - sine * d;
            bone->c = sine * a + cosine * c;
            bone->d = sine * b + cosine * d;
            modified = true;
        }
        if (translateMix != 0) {
            const Vector2 to = target->LocalToWorld({data->offsetX, data->offsetY});
            bone->worldX += (to.x - bone->worldX) * translateMix;
            bone->worldY += (to.y - bone->worldY) * translateMix;
            modified = true;
        }
        if (scaleMix > 0) {
            float s = std::sqrt(bone->a * bone->a + bone->c * bone->c);
            if (s > 0.00001f) {
                s = (s + (std::sqrt(ta * ta + tc * tc) - s + data->offsetScaleX) * scaleMix) / s;
            }
            bone->a *= s;
            bone->c *= s;
            s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            if (s > 0.00001f) {
                s = (s + (std::sqrt(tb * tb + td * td) - s + data->offsetScaleY) * scaleMix) / s;
            }
            bone->b *= s;
            bone->d *= s;
            modified = true;
        }
        if (shearMix > 0) {
            const float b = bone->b, d = bone->d;
            const float by = std::atan2(d, b);
            float r = WrapRadians(std::atan2(td, tb) - std::atan2(tc, ta) - (by - std::atan2(bone->c, bone->a)));
            r = by + (r + offsetShearY) * shearMix;
            const float s = std::sqrt(b * b + d * d);
            bone->b = std::cos(r) * s;
            bone->d = std::sin(r) * s;
            modified = true;
        }
        if (modified) {
            bone->appliedValid = false;
        }
    }
}

}  // namespace Engine
