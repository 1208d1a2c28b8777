/*
 * Implements vector normalising and formatting, and the quaternion algebra behind rotations.
 * Products compose right to left: in a * b, b acts on the vector first. euler() and eulerAngles()
 * rely on the same Y, X, Z product order, so neither can change alone. Rotating a vector assumes a
 * unit quaternion, which is why lookRotation() and slerp() normalise their results.
 */
#include "platform/engine/math.h"

#include <algorithm>
#include <cstdio>

namespace ot {

Vector3 Vector3::normalized() const {
    const float m = magnitude();
    if (m < 1e-5f) return zero();
    return *this / m;
}

std::string toString(Vector3 v) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%.2f, %.2f, %.2f)", static_cast<double>(v.x),
                  static_cast<double>(v.y), static_cast<double>(v.z));
    return buf;
}

Quaternion Quaternion::angleAxis(float degrees, Vector3 axis) {
    const Vector3 n = axis.normalized();
    // A quaternion stores half the angle: 90 degrees about up gives (0, 0.707, 0, 0.707).
    const float half = degrees * kDegToRad * 0.5f;
    const float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quaternion Quaternion::euler(float xDeg, float yDeg, float zDeg) {
    return angleAxis(yDeg, Vector3::up()) * angleAxis(xDeg, Vector3::right()) *
           angleAxis(zDeg, Vector3::forward());
}

Quaternion Quaternion::operator*(Quaternion o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vector3 Quaternion::operator*(Vector3 v) const {
    const Vector3 u{x, y, z};
    // Expanded form of q * v * inverse(q) for a unit q, with the factor 2 carried in t; it avoids
    // two full quaternion products.
    const Vector3 t = Vector3::cross(u, v) * 2.0f;
    return v + t * w + Vector3::cross(u, t);
}

Quaternion Quaternion::normalized() const {
    const float m = std::sqrt(x * x + y * y + z * z + w * w);
    if (m < 1e-12f) return identity();
    return {x / m, y / m, z / m, w / m};
}

Quaternion Quaternion::lookRotation(Vector3 forward, Vector3 up) {
    const Vector3 f = forward.normalized();
    if (f == Vector3::zero()) return identity();
    Vector3 r = Vector3::cross(up, f).normalized();
    // A forward parallel to `up` gives no right vector. With the default up, crossing +Z with a
    // forward of +Y gives -X instead.
    if (r == Vector3::zero()) r = Vector3::cross(Vector3::forward(), f).normalized();
    const Vector3 u = Vector3::cross(f, r);
    // Rotation matrix with columns r, u, f converted to a quaternion.
    const float m00 = r.x, m01 = u.x, m02 = f.x;
    const float m10 = r.y, m11 = u.y, m12 = f.y;
    const float m20 = r.z, m21 = u.z, m22 = f.z;
    const float trace = m00 + m11 + m22;
    Quaternion q;
    // Each branch divides by four times one component, chosen to stay well away from zero. A half
    // turn about Y has diagonal (-1, 1, -1) and trace -1, so the m11 branch runs: s = 4 and y = 1.
    if (trace > 0.0f) {
        const float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        const float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        const float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        const float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.normalized();
}

Quaternion Quaternion::slerp(Quaternion a, Quaternion b, float t) {
    float d = a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w;
    // q and -q are the same rotation: go the short way.
    if (d < 0.0f) {
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    float wa = 1.0f - t, wb = t;
    // Nearly equal rotations: the linear blend is exact enough and avoids
    // dividing by a vanishing sine.
    if (d < 0.9995f) {
        const float angle = std::acos(std::min(d, 1.0f));
        const float s = std::sin(angle);
        // The weights follow the arc at constant angular speed. With d = 0 and t = 0.5, the angle
        // is 90 degrees and both weights are 0.707.
        wa = std::sin(wa * angle) / s;
        wb = std::sin(wb * angle) / s;
    }
    return Quaternion{wa * a.x + wb * b.x, wa * a.y + wb * b.y, wa * a.z + wb * b.z, wa * a.w + wb * b.w}
        .normalized();
}

Vector3 Quaternion::eulerAngles() const {
    // Inverse of euler(): q = Ry * Rx * Rz.
    const Vector3 f = *this * Vector3::forward();
    const Vector3 u = *this * Vector3::up();
    // A positive X turn tips forward downwards, hence the minus sign. The clamp stops rounding
    // slightly past 1 from making asin return NaN.
    const float xRad = std::asin(std::clamp(-f.y, -1.0f, 1.0f));
    // Looking straight up or down leaves yaw undetermined; roll is measured below against
    // whichever yaw comes out here, so together they still describe the same rotation.
    const float yRad = std::atan2(f.x, f.z);
    const Quaternion noRoll = euler(xRad * kRadToDeg, yRad * kRadToDeg, 0.0f);
    const Vector3 u0 = noRoll * Vector3::up();
    const Vector3 r0 = noRoll * Vector3::right();
    // A roll of angle a turns up into cos(a) * u0 - sin(a) * r0, so the two dot products are its
    // sine and cosine.
    const float zRad = std::atan2(Vector3::dot(u, -r0), Vector3::dot(u, u0));
    auto wrap = [](float deg) {
        float d = std::fmod(deg, 360.0f);
        if (d < 0.0f) d += 360.0f;
        // A tiny negative angle rounds up to 360 in float; that is 0.
        return d >= 360.0f ? 0.0f : d;
    };
    return {wrap(xRad * kRadToDeg), wrap(yRad * kRadToDeg), wrap(zRad * kRadToDeg)};
}

}  // namespace ot
