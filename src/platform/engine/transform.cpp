/*
 * Stores only the local pose and works out world poses on each call by walking up the parents, so
 * moving a parent needs no refresh of its children. The world setters go the other way and take
 * out the parent's world pose before storing.
 */
#include "platform/engine/transform.h"

#include "platform/engine/game_object.h"

namespace ot {

namespace {

bool isIdentity(const Quaternion& q) { return q.w == 1.0f && q.x == 0.0f && q.y == 0.0f && q.z == 0.0f; }

}  // namespace

Vector3 Transform::position() const {
    // One walk up the parents; most parents (map roots, containers) are
    // unrotated, so their rotation is skipped.
    Vector3 p = localPosition_;
    for (const GameObject* o = owner_.parent(); o; o = o->parent()) {
        const Transform& t = o->transform();
        // Rotation comes before the offset: local (1, 0, 0) under a parent at (5, 0, 0) with a
        // half turn about y becomes (-1, 0, 0), then (4, 0, 0).
        if (!isIdentity(t.localRotation_)) p = t.localRotation_ * p;
        p += t.localPosition_;
    }
    return p;
}

Quaternion Transform::rotation() const {
    Quaternion q = localRotation_;
    bool rotated = false;
    for (const GameObject* o = owner_.parent(); o; o = o->parent()) {
        const Quaternion& r = o->transform().localRotation_;
        if (isIdentity(r)) continue;
        q = r * q;
        rotated = true;
    }
    return rotated ? q.normalized() : q;
}

void Transform::setPosition(Vector3 p) {
    const GameObject* parent = owner_.parent();
    if (!parent) {
        localPosition_ = p;
        return;
    }
    const Transform& pt = parent->transform();
    localPosition_ = pt.rotation().inverse() * (p - pt.position());
}

void Transform::setRotation(Quaternion q) {
    const GameObject* parent = owner_.parent();
    if (!parent) {
        localRotation_ = q.normalized();
        return;
    }
    localRotation_ = (parent->transform().rotation().inverse() * q).normalized();
}

void Transform::rotate(Vector3 eulerDegrees) {
    // The new turn is multiplied on the right; on the left it would turn about the parent's axes.
    localRotation_ =
        (localRotation_ * Quaternion::euler(eulerDegrees.x, eulerDegrees.y, eulerDegrees.z))
            .normalized();
}

void Transform::lookAt(Vector3 target, Vector3 up) {
    const Vector3 d = target - position();
    // Within 1e-6 of the target there is no usable direction, so the rotation stays.
    if (d.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::lookRotation(d, up));
}

}  // namespace ot
