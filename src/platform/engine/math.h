#pragma once
// Vector and rotation types of the engine. World units are metres; the
// axes are right X, up Y, forward Z. Angles given to the API are degrees.

#include <cmath>
#include <string>

namespace ot {

struct Vector3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    constexpr Vector3() = default;
    constexpr Vector3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}

    static constexpr Vector3 zero() { return {0, 0, 0}; }
    static constexpr Vector3 up() { return {0, 1, 0}; }
    static constexpr Vector3 forward() { return {0, 0, 1}; }
    static constexpr Vector3 right() { return {1, 0, 0}; }

    constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
    constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
    constexpr Vector3 operator-() const { return {-x, -y, -z}; }
    constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
    constexpr Vector3 operator/(float s) const { return {x / s, y / s, z / s}; }
    Vector3& operator+=(Vector3 o) { return *this = *this + o; }
    Vector3& operator-=(Vector3 o) { return *this = *this - o; }
    Vector3& operator*=(float s) { return *this = *this * s; }
    constexpr bool operator==(const Vector3&) const = default;

    [[nodiscard]] float sqrMagnitude() const { return x * x + y * y + z * z; }
    [[nodiscard]] float magnitude() const { return std::sqrt(sqrMagnitude()); }
    // Unit vector in the same direction; the zero vector for (nearly) zero input.
    [[nodiscard]] Vector3 normalized() const;

    static float dot(Vector3 a, Vector3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
    static Vector3 cross(Vector3 a, Vector3 b) {
        return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
    }
    static float distance(Vector3 a, Vector3 b) { return (a - b).magnitude(); }
    static Vector3 lerp(Vector3 a, Vector3 b, float t) { return a + (b - a) * t; }
};

inline constexpr Vector3 operator*(float s, Vector3 v) { return v * s; }
// `v` in the ground plane: its height dropped.
inline constexpr Vector3 flat(Vector3 v) { return {v.x, 0.0f, v.z}; }

// The engine's default text form of a vector: "(1.00, 2.00, 3.00)".
std::string toString(Vector3 v);

struct Quaternion {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;
    float w = 1.0f;

    constexpr Quaternion() = default;
    constexpr Quaternion(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}

    static constexpr Quaternion identity() { return {}; }
    static Quaternion angleAxis(float degrees, Vector3 axis);
    // Rotation by Euler angles in degrees, applied Z, then X, then Y.
    static Quaternion euler(float xDeg, float yDeg, float zDeg);
    // Rotation whose forward (+Z) points along `forward` with `up` kept as
    // close to up as possible. Identity for a zero forward.
    static Quaternion lookRotation(Vector3 forward, Vector3 up = Vector3::up());
    // Spherical interpolation from `a` (t = 0) to `b` (t = 1) the short way
    // round; unit input gives unit output.
    static Quaternion slerp(Quaternion a, Quaternion b, float t);

    Quaternion operator*(Quaternion o) const;
    Vector3 operator*(Vector3 v) const;
    [[nodiscard]] Quaternion inverse() const { return {-x, -y, -z, w}; }
    [[nodiscard]] Quaternion normalized() const;
    // Euler angles in degrees (inverse of `euler`), each in [0, 360).
    [[nodiscard]] Vector3 eulerAngles() const;
    constexpr bool operator==(const Quaternion&) const = default;
};

constexpr float kDegToRad = 3.14159265358979323846f / 180.0f;
constexpr float kRadToDeg = 180.0f / 3.14159265358979323846f;
// km/h in one m/s.
constexpr float kMsToKmh = 3.6f;

}  // namespace ot
