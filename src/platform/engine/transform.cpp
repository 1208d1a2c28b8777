#include "platform/engine/transform.h"

#include "platform/engine/game_object.h"

namespace ot {

Vector3 Transform::position() const {
    const GameObject* parent = owner_.parent();
    if (!parent) return localPosition_;
    const Transform& pt = parent->transform();
    return pt.position() + pt.rotation() * localPosition_;
}

Quaternion Transform::rotation() const {
    const GameObject* parent = owner_.parent();
    if (!parent) return localRotation_;
    return (parent->transform().rotation() * localRotation_).normalized();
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
    localRotation_ =
        (localRotation_ * Quaternion::euler(eulerDegrees.x, eulerDegrees.y, eulerDegrees.z))
            .normalized();
}

void Transform::lookAt(Vector3 target, Vector3 up) {
    const Vector3 d = target - position();
    if (d.sqrMagnitude() < 1e-12f) return;
    setRotation(Quaternion::lookRotation(d, up));
}

}  // namespace ot
