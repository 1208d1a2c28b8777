#pragma once
// Position and rotation of a GameObject, local to its parent (world for a
// root object). World getters and setters compose through the parents.

#include "platform/engine/math.h"

namespace ot {

class GameObject;

class Transform {
public:
    explicit Transform(GameObject& owner) : owner_(owner) {}

    [[nodiscard]] Vector3 localPosition() const { return localPosition_; }
    [[nodiscard]] Quaternion localRotation() const { return localRotation_; }
    void setLocalPosition(Vector3 p) { localPosition_ = p; }
    void setLocalRotation(Quaternion q) { localRotation_ = q.normalized(); }

    [[nodiscard]] Vector3 position() const;
    [[nodiscard]] Quaternion rotation() const;
    void setPosition(Vector3 p);
    void setRotation(Quaternion q);

    [[nodiscard]] Vector3 forward() const { return rotation() * Vector3::forward(); }
    [[nodiscard]] Vector3 up() const { return rotation() * Vector3::up(); }
    [[nodiscard]] Vector3 right() const { return rotation() * Vector3::right(); }

    // Rotates about the object's own axes by Euler angles in degrees.
    void rotate(Vector3 eulerDegrees);
    // Turns the object so that its forward axis points at `target` (world).
    void lookAt(Vector3 target, Vector3 up = Vector3::up());

    [[nodiscard]] GameObject& gameObject() const { return owner_; }

private:
    GameObject& owner_;
    Vector3 localPosition_;
    Quaternion localRotation_;
};

}  // namespace ot
