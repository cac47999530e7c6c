/*
 * Adjusts bones that already have world transforms, so that they follow a target bone or a path.
 * Each Apply reads the current world transforms of its bones and target, so these must be up to
 * date when it is called. Inverse kinematics and local transform constraints change applied values
 * and remake the matrices from them. World transform and path constraints edit the matrices
 * directly and mark the applied values stale, and a later constraint that needs them recovers them
 * first. A mix scales how much of a change is made.
 */
#include <algorithm>
#include <cmath>

#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonMath.h"

namespace Engine {

using namespace SkeletonMath;

// A single bone is turned towards the target and may be scaled to reach it. With more bones the
// first two are solved as a chain. A mix of zero leaves the bones untouched.
void IkConstraint::Apply() {
    if (mix == 0 || bones.empty()) {
        return;
    }
    const float targetX = target->worldX, targetY = target->worldY;
    if (bones.size() == 1) {
        Bone& bone = *bones[0];
        // An earlier constraint may have changed only the matrix, and the steps below start from
        // the applied values.
        if (!bone.appliedValid) {
            bone.UpdateAppliedTransform();
        }
        // The turn still missing, from the bone's x axis to the target. It is wrapped so that a
        // partial mix goes the short way round.
        float delta = WrapDegrees(std::atan2(targetY - bone.worldY, targetX - bone.worldX) * radDeg - bone.WorldRotationX());
        const float saved = bone.arotation;
        RotateWorld(bone, delta * mix);
        float sx = bone.ascaleX, sy = bone.ascaleY;
        // The length in world units, so that it can be compared with the distance to the target.
        const float length = bone.data.length * bone.WorldScaleX();
        if ((compress || stretch) && length > 0.0001f) {
            const float distance = std::hypot(targetX - bone.worldX, targetY - bone.worldY);
            if ((compress && distance < length) || (stretch && distance > length)) {
                // At full mix the bone's tip lands on the target. A length of 100, a distance of
                // 150 and a mix of 0.5 give 1.25.
                const float s = (distance / length - 1) * mix + 1;
                sx *= s;
                if (data->uniform) {
                    sy *= s;
                }
            }
        }
        // The turned rotation is taken from the bone, the old one put back, and the turned one
        // passed on together with the new scale.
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
    // Measured from joint to joint, so a child that does not sit at the end of its parent's length
    // is still solved correctly.
    const float l1 = std::hypot(child.worldX - parent.worldX, child.worldY - parent.worldY);
    const float l2 = child.data.length * child.WorldScaleX();
    float tx = targetX - parent.worldX, ty = targetY - parent.worldY;
    float distance = std::hypot(tx, ty);
    float aimX = targetX, aimY = targetY;
    float parentScale = 1;
    if (softness > 0 && !stretch && distance > 0 && l1 > 0.0001f && l2 > 0.0001f) {
        // Softness eases the reach: from `softness` short of full reach the chain straightens more
        // slowly, becoming straight only `softness` beyond it (a quadratic with matching slopes).
        const float reach = l1 + l2;
        // Brought to world units and capped at the reach, so the distance where easing starts is
        // never negative.
        const float soft = std::min(softness * parent.WorldScaleX(), reach);
        const float over = distance - (reach - soft);
        if (over > 0) {
            // With a reach of 100 and soft 10, a distance of 100 gives over 10 and is eased to 90
            // + 10 - 100 / 40 = 97.5. At over 20 it meets the full reach of 100.
            const float eased = over < 2 * soft ? reach - soft + over - over * over / (4 * soft) : reach;
            tx *= eased / distance;
            ty *= eased / distance;
            distance = eased;
            // The child must aim at the same shortened point the parent is solved for, or the two
            // bones would disagree.
            aimX = parent.worldX + tx;
            aimY = parent.worldY + ty;
        }
    }
    // If either length is close to zero there is no triangle to solve: the parent stays and only
    // the child aims.
    if (l1 > 0.0001f && l2 > 0.0001f) {
        if (stretch && distance > l1 + l2) {
            // Only the parent's x scale takes the stretch. A reach of 100, a distance of 150 and
            // full mix give 1.5.
            parentScale = (distance / (l1 + l2) - 1) * mix + 1;
        }
        // The angle at the parent between the line to the target and the line to the child.
        // Lengths of 5 and 5 with a distance of 6 give 36 / 60 = 0.6, about 53 degrees.
        float cosine = (l1 * l1 + distance * distance - l2 * l2) / (2 * l1 * std::max(distance, 0.0001f));
        // Keeps acos in its domain. A target out of reach gives more than 1, which becomes an
        // angle of zero and a straight chain.
        cosine = std::clamp(cosine, -1.0f, 1.0f);
        const float det = parent.a * parent.d - parent.b * parent.c;
        // A mirrored parent has a negative determinant, and the bend changes sides with it.
        const float bend = static_cast<float>(bendDirection) * (det < 0 ? -1.0f : 1.0f);
        const float wanted = std::atan2(ty, tx) * radDeg - std::acos(cosine) * radDeg * bend;
        // The direction to the child's joint, not the parent's x axis, because the triangle was
        // solved with that joint.
        const float now = std::atan2(child.worldY - parent.worldY, child.worldX - parent.worldX) * radDeg;
        const float saved = parent.arotation;
        RotateWorld(parent, WrapDegrees(wanted - now) * mix);
        const float rotated = parent.arotation;
        parent.arotation = saved;
        parent.UpdateWorldTransform(parent.ax, parent.ay, rotated, parent.ascaleX * parentScale, parent.ascaleY,
                                    parent.ashearX, parent.ashearY);
    }
    // The parent has moved, so the child's world transform is made again before its position is
    // used for aiming.
    child.UpdateWorldTransform(child.ax, child.ay, child.arotation, child.ascaleX, child.ascaleY, child.ashearX,
                               child.ashearY);
    const float aim = WrapDegrees(std::atan2(aimY - child.worldY, aimX - child.worldX) * radDeg - child.WorldRotationX());
    const float saved = child.arotation;
    RotateWorld(child, aim * mix);
    const float rotated = child.arotation;
    child.arotation = saved;
    child.UpdateWorldTransform(child.ax, child.ay, rotated, child.ascaleX, child.ascaleY, child.ashearX, child.ashearY);
}

// Local mode remakes matrices from applied values; world mode edits the matrices themselves.
void TransformConstraint::Apply() {
    if (data->local) {
        ApplyLocal();
    } else {
        ApplyWorld();
    }
}

// The parts build on one another in order: scale and shear read the axes as the rotation left
// them. A part whose mix is zero is skipped.
void TransformConstraint::ApplyWorld() {
    const bool relative = data->relative;
    const float ta = target->a, tb = target->b, tc = target->c, td = target->d;
    // In a mirrored target angles run the other way, so the offsets change sign with its
    // determinant.
    const float reflect = ta * td - tb * tc > 0 ? degRad : -degRad;
    const float offsetRotation = data->offsetRotation * reflect, offsetShearY = data->offsetShearY * reflect;
    // The columns of the matrix are the bone's axes in world space, and their lengths are its
    // world scales.
    const float targetScaleX = std::sqrt(ta * ta + tc * tc), targetScaleY = std::sqrt(tb * tb + td * td);
    for (Bone* bone : bones) {
        bool modified = false;
        if (rotateMix != 0) {
            const float a = bone->a, b = bone->b, c = bone->c, d = bone->d;
            // Relative adds the target's world rotation; absolute turns towards it.
            const float toward = relative ? std::atan2(tc, ta) : std::atan2(tc, ta) - std::atan2(c, a);
            const float r = WrapRadians(toward + offsetRotation) * rotateMix;
            const float cosine = std::cos(r), sine = std::sin(r);
            // Both axes turn by the same angle, so scale and shear are kept.
            bone->a = cosine * a - sine * c;
            bone->b = cosine * b - sine * d;
            bone->c = sine * a + cosine * c;
            bone->d = sine * b + cosine * d;
            modified = true;
        }
        if (translateMix != 0) {
            // The offset is given in the target's own space and so turns and scales with it.
            const Vector2 to = target->LocalToWorld({data->offsetX, data->offsetY});
            // With the bone at 10, the point at 30 and a mix of 0.25, absolute gives 15 and
            // relative 17.5.
            bone->worldX += (relative ? to.x : to.x - bone->worldX) * translateMix;
            bone->worldY += (relative ? to.y : to.y - bone->worldY) * translateMix;
            modified = true;
        }
        if (scaleMix > 0) {
            float s = std::sqrt(bone->a * bone->a + bone->c * bone->c);
            if (relative) {
                // Relative makes a factor from the target's scale: 1.5 with no offset and a mix of
                // 0.5 gives 1.25, and a target scale of 1 changes nothing.
                s = (targetScaleX - 1 + data->offsetScaleX) * scaleMix + 1;
            } else if (s > 0.00001f) {
                // Turns the wanted length into a factor for the axis. From 2 towards 4 with a mix
                // of 0.5 the length becomes 3, so the factor is 1.5.
                s = (s + (targetScaleX - s + data->offsetScaleX) * scaleMix) / s;
            }
            bone->a *= s;
            bone->c *= s;
            s = std::sqrt(bone->b * bone->b + bone->d * bone->d);
            if (relative) {
                s = (targetScaleY - 1 + data->offsetScaleY) * scaleMix + 1;
            } else if (s > 0.00001f) {
                s = (s + (targetScaleY - s + data->offsetScaleY) * scaleMix) / s;
            }
            bone->b *= s;
            bone->d *= s;
            modified = true;
        }
        if (shearMix > 0) {
            const float b = bone->b, d = bone->d;
            const float by = std::atan2(d, b);
            // The angle between the target's axes, less a right angle when relative (its shear).
            const float targetAxes = std::atan2(td, tb) - std::atan2(tc, ta);
            const float r = relative ? WrapRadians(targetAxes - pi / 2)
                                     : WrapRadians(targetAxes - (by - std::atan2(bone->c, bone->a)));
            // Only the y axis turns, and it keeps its length. If the target's axes are 100 degrees
            // apart and the bone's 90, a mix of 0.5 turns it by 5 degrees.
            const float angle = by + (r + offsetShearY) * shearMix;
            const float s = std::sqrt(b * b + d * d);
            bone->b = std::cos(angle) * s;
            bone->d = std::sin(angle) * s;
            modified = true;
        }
        if (modified) {
            // The matrix no longer matches the applied values, so whoever needs them next has to
            // work them out again.
            bone->appliedValid = false;
        }
    }
}

// Local space: the bones' applied values move towards (or add) the target's applied values, and
// their world transforms are made again from them.
void TransformConstraint::ApplyLocal() {
    const bool relative = data->relative;
    // The target may itself have been moved by a constraint that wrote only its matrix.
    if (!target->appliedValid) {
        target->UpdateAppliedTransform();
    }
    const Bone& t = *target;
    for (Bone* bone : bones) {
        if (!bone->appliedValid) {
            bone->UpdateAppliedTransform();
        }
        float rotation = bone->arotation, x = bone->ax, y = bone->ay;
        float scaleX = bone->ascaleX, scaleY = bone->ascaleY, shearY = bone->ashearY;
        // With zero offsets a target at rest changes nothing here: rotation, position and shear
        // add zero, and scale multiplies by 1.
        if (relative) {
            rotation += (t.arotation + data->offsetRotation) * rotateMix;
            x += (t.ax + data->offsetX) * translateMix;
            y += (t.ay + data->offsetY) * translateMix;
            scaleX *= (t.ascaleX - 1 + data->offsetScaleX) * scaleMix + 1;
            scaleY *= (t.ascaleY - 1 + data->offsetScaleY) * scaleMix + 1;
            shearY += (t.ashearY + data->offsetShearY) * shearMix;
        } else {
            // Goes from the bone's own value towards the target's plus the offset. From 10 to 50
            // degrees with a mix of 0.25 gives 20.
            rotation += WrapDegrees(t.arotation - rotation + data->offsetRotation) * rotateMix;
            x += (t.ax - x + data->offsetX) * translateMix;
            y += (t.ay - y + data->offsetY) * translateMix;
            scaleX += (t.ascaleX - scaleX + data->offsetScaleX) * scaleMix;
            scaleY += (t.ascaleY - scaleY + data->offsetScaleY) * scaleMix;
            shearY += WrapDegrees(t.ashearY - shearY + data->offsetShearY) * shearMix;
        }
        // The x shear passes through unchanged, as no mix applies to it.
        bone->UpdateWorldTransform(x, y, rotation, scaleX, scaleY, bone->ashearX, shearY);
    }
}

namespace {

// Straight pieces each curve is divided into when its length is measured.
constexpr int pathSegments = 16;

// The four points (eight numbers) of curve `index`: a point, its out handle, the next point's in
// handle and that point. Vertices come as in handle, point, out handle; a closed path's last curve
// returns to the first point.
void CurvePoints(const std::vector<float>& world, int index, int points, float out[8]) {
    // The wrap closes the path: with 4 points there are 12 vertices, and curve 3 uses vertices 10,
    // 11, 0 and 1.
    const auto at = [&](int vertex) { return static_cast<std::size_t>((vertex % (points * 3)) * 2); };
    const int vertices[4] = {index * 3 + 1, index * 3 + 2, index * 3 + 3, index * 3 + 4};
    for (int k = 0; k < 4; ++k) {
        out[k * 2] = world[at(vertices[k])];
        out[k * 2 + 1] = world[at(vertices[k]) + 1];
    }
}

// A cubic Bezier curve. The weights add up to 1; at t 0.5 they are 1/8, 3/8, 3/8 and 1/8.
void EvaluatePoint(const float p[8], float t, float& x, float& y) {
    const float u = 1 - t;
    const float w0 = u * u * u, w1 = 3 * u * u * t, w2 = 3 * u * t * t, w3 = t * t * t;
    x = w0 * p[0] + w1 * p[2] + w2 * p[4] + w3 * p[6];
    y = w0 * p[1] + w1 * p[3] + w2 * p[5] + w3 * p[7];
}

// The point and the tangent's direction.
void Evaluate(const float p[8], float t, PathConstraint::Sample& sample) {
    EvaluatePoint(p, t, sample.x, sample.y);
    const float u = 1 - t;
    const float d0 = 3 * u * u, d1 = 6 * u * t, d2 = 3 * t * t;
    float dx = d0 * (p[2] - p[0]) + d1 * (p[4] - p[2]) + d2 * (p[6] - p[4]);
    float dy = d0 * (p[3] - p[1]) + d1 * (p[5] - p[3]) + d2 * (p[7] - p[5]);
    // A handle on its point leaves no derivative at that end: the chord gives the direction.
    if (dx * dx + dy * dy < 1e-12f) {
        dx = p[6] - p[0];
        dy = p[7] - p[1];
    }
    const float length = std::sqrt(dx * dx + dy * dy);
    // If the chord has no length either, the x axis stands in, so the direction is a unit vector
    // and not a division by zero.
    sample.dx = length > 0 ? dx / length : 1.0f;
    sample.dy = length > 0 ? dy / length : 0.0f;
}

// Setup lengths usable for placing without constant speed: one per curve, growing, finite.
bool UsableLengths(const std::vector<float>& lengths, int curves) {
    if (static_cast<int>(lengths.size()) < curves) {
        return false;
    }
    float before = 0;
    for (int i = 0; i < curves; ++i) {
        const float length = lengths[static_cast<std::size_t>(i)];
        // The lengths are cumulative, so a smaller one after a larger one is refused. Equal
        // neighbours pass, as a curve without length.
        if (!std::isfinite(length) || length < before) {
            return false;
        }
        before = length;
    }
    return before > 1e-6f;
}

}  // namespace

// Works in passes: the path's world vertices, its lengths, a place for each bone, and only then
// the bones. The places are complete before a matrix changes, because spacing depends on the
// bones' current scale.
void PathConstraint::Apply() {
    if ((rotateMix == 0 && translateMix == 0) || bones.empty()) {
        return;
    }
    const Attachment* shown = target->attachment();
    if (shown == nullptr || shown->type() != AttachmentType::Path) {
        return;
    }
    const auto& path = static_cast<const PathAttachment&>(*shown);
    // A point is three vertices of two numbers. 24 numbers are 4 points, which make 4 curves when
    // closed and 3 when open.
    const int points = path.worldVerticesLength / 6;
    const int curves = path.closed ? points : points - 1;
    if (curves < 1) {
        return;
    }
    world.resize(static_cast<std::size_t>(path.worldVerticesLength));
    path.ComputeWorldVertices(*target, 0, path.worldVerticesLength, world, 0);

    // Without constant speed a curve's share of the path is its setup length, crossed at an even
    // pace in its parameter; otherwise arc lengths are measured: per curve cumulative over the path,
    // per segment cumulative within its curve.
    curveLengths.resize(static_cast<std::size_t>(curves));
    const bool even = !path.constantSpeed && UsableLengths(path.lengths, curves);
    float total = 0;
    float p[8];
    if (even) {
        std::copy_n(path.lengths.begin(), curves, curveLengths.begin());
        // Setup lengths run on from curve to curve, so the last one used is the length of the
        // whole path.
        total = curveLengths.back();
    } else {
        segmentLengths.resize(static_cast<std::size_t>(curves * pathSegments));
        for (int c = 0; c < curves; ++c) {
            CurvePoints(world, c, points, p);
            float beforeX = p[0], beforeY = p[1];
            float length = 0;
            for (int k = 1; k <= pathSegments; ++k) {
                float x, y;
                EvaluatePoint(p, static_cast<float>(k) / pathSegments, x, y);
                // Adds up the straight lines between neighbouring points, which comes close to the
                // true arc length.
                length += std::sqrt((x - beforeX) * (x - beforeX) + (y - beforeY) * (y - beforeY));
                segmentLengths[static_cast<std::size_t>(c * pathSegments + k - 1)] = length;
                beforeX = x;
                beforeY = y;
            }
            total += length;
            curveLengths[static_cast<std::size_t>(c)] = total;
        }
    }
    // Written as a negated comparison so that a total that is not a number also stops here.
    if (!(total > 1e-6f) || !std::isfinite(total)) {
        return;
    }

    const auto sampleAt = [&](float distance, Sample& out) {
        if (path.closed) {
            // Distances go round a closed path. With a total of 100, 250 becomes 50, and -30
            // becomes 70 after the correction below.
            distance = std::fmod(distance, total);
            if (distance < 0) {
                distance += total;
            }
        } else if (distance < 0 || distance > total) {
            // Open paths continue straight along their end tangents.
            const bool start = distance < 0;
            CurvePoints(world, start ? 0 : curves - 1, points, p);
            Evaluate(p, start ? 0.0f : 1.0f, out);
            // Negative before the start, so the point moves backwards along the tangent there;
            // positive past the end.
            const float beyond = start ? distance : distance - total;
            out.x += out.dx * beyond;
            out.y += out.dy * beyond;
            return;
        }
        // Finds the first curve that ends at or after the distance. With lengths of 10, 30 and 60,
        // a distance of 25 falls in curve 1, 15 into it; at an even pace t is 15 / 20 = 0.75.
        const auto found = std::lower_bound(curveLengths.begin(), curveLengths.end(), distance);
        const int c = std::min(static_cast<int>(found - curveLengths.begin()), curves - 1);
        const float start = c > 0 ? curveLengths[static_cast<std::size_t>(c - 1)] : 0.0f;
        const float local = distance - start;
        CurvePoints(world, c, points, p);
        float t = 0;
        if (even) {
            const float span = curveLengths[static_cast<std::size_t>(c)] - start;
            t = span > 0 ? local / span : 0.0f;
        } else {
            const float* segments = &segmentLengths[static_cast<std::size_t>(c * pathSegments)];
            // The same search within the curve. Halfway through segment 4, t is 4.5 / 16.
            const int k = std::min(static_cast<int>(std::lower_bound(segments, segments + pathSegments, local) - segments),
                                   pathSegments - 1);
            const float from = k > 0 ? segments[k - 1] : 0.0f;
            const float span = segments[k] - from;
            t = (static_cast<float>(k) + (span > 0 ? (local - from) / span : 0.0f)) / pathSegments;
        }
        Evaluate(p, std::clamp(t, 0.0f, 1.0f), out);
    };

    // One more place than bones: chains aim each bone at the next one's place.
    const std::size_t count = bones.size();
    samples.resize(count + 1);
    // As a percentage the position is a share of the path: 0.25 of a total of 200 is 50. Otherwise
    // it is a distance already.
    float distance = data->positionMode == PathPositionMode::Percent ? position * total : position;
    for (std::size_t i = 0; i <= count; ++i) {
        sampleAt(distance, samples[i]);
        // The extra last place has no bone of its own, so reading one would run past the end.
        if (i == count) {
            break;
        }
        const Bone& bone = *bones[i];
        switch (data->spacingMode) {
            case PathSpacingMode::Length:
                // The bone's present world length plus the gap: a length of 40 at scale 1.5 with a
                // spacing of 5 moves on by 65.
                distance += bone.data.length * bone.WorldScaleX() + spacing;
                break;
            case PathSpacingMode::Fixed:
                distance += spacing;
                break;
            case PathSpacingMode::Percent:
                distance += spacing * total;
                break;
        }
    }

    const Bone& pathBone = *target->bone;
    // A mirrored path bone reverses the direction of the offset.
    const float offset = data->offsetRotation * (pathBone.a * pathBone.d - pathBone.b * pathBone.c < 0 ? -degRad : degRad);
    const float offsetCos = std::cos(offset), offsetSin = std::sin(offset);
    for (std::size_t i = 0; i < count; ++i) {
        Bone& bone = *bones[i];
        const Sample& here = samples[i];
        bone.worldX += (here.x - bone.worldX) * translateMix;
        bone.worldY += (here.y - bone.worldY) * translateMix;
        if (rotateMix != 0) {
            // Directions instead of angles: a full mix turns without any inverse tangent.
            float wantX = here.dx, wantY = here.dy;
            // Chains point at the next bone's place. If the two places coincide there is no such
            // direction, and the tangent is kept.
            if (data->rotateMode != PathRotateMode::Tangent) {
                const float dx = samples[i + 1].x - here.x, dy = samples[i + 1].y - here.y;
                // hypot: places far out on an open path would overflow the squares.
                const float reach = std::hypot(dx, dy);
                if (reach > 1e-6f && std::isfinite(reach)) {
                    wantX = dx / reach;
                    wantY = dy / reach;
                }
                const float length = bone.data.length * bone.WorldScaleX();
                if (data->rotateMode == PathRotateMode::ChainScale && length > 1e-5f && std::isfinite(reach)) {
                    // Scales the x axis to span the gap to the next place: a reach of 60, a length
                    // of 40 and a mix of 0.5 give 1.25. The cap limits the factor for very short
                    // bones.
                    const float s = std::min((reach / length - 1) * rotateMix + 1, 1e6f);
                    bone.a *= s;
                    bone.c *= s;
                }
            }
            if (offset != 0) {
                const float x = wantX;
                wantX = x * offsetCos - wantY * offsetSin;
                wantY = x * offsetSin + wantY * offsetCos;
            }
            // Read after the chain scale, which has already changed a and c.
            const float a = bone.a, b = bone.b, c = bone.c, d = bone.d;
            const float scale = std::sqrt(a * a + c * c);
            // An axis without length has no direction to turn from. The bone may have been moved
            // or scaled by now, so its applied values are marked stale before it is skipped.
            if (!(scale > 1e-9f) || !std::isfinite(wantX + wantY)) {
                bone.appliedValid = false;
                continue;
            }
            // The turn from the bone's x axis to the wanted direction.
            float cosine = (a * wantX + c * wantY) / scale, sine = (a * wantY - c * wantX) / scale;
            if (rotateMix != 1) {
                // A share of a turn has to be taken from the angle: 90 degrees with a mix of 0.5
                // becomes 45.
                const float r = std::atan2(sine, cosine) * rotateMix;
                cosine = std::cos(r);
                sine = std::sin(r);
            }
            bone.a = cosine * a - sine * c;
            bone.b = cosine * b - sine * d;
            bone.c = sine * a + cosine * c;
            bone.d = sine * b + cosine * d;
        }
        bone.appliedValid = false;
    }
}

}  // namespace Engine
