/*
 * Checks the mesh builders and mesh operations by geometry worked out separately, not by comparing
 * vertex lists. The enclosed volume, summed from the triangles, shows in one number whether a
 * solid is closed, faces outwards and has the right size. The same measure is used again after two
 * solids are joined, where the optional colours and texture coordinates must also stay in step
 * with the positions.
 */
#include "platform/engine/mesh.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

namespace ot {
namespace {

constexpr float kPi = 3.14159265358979f;

// Volume enclosed by a closed mesh whose triangles face outwards; negative
// when they face inwards, off when the mesh has holes.
double signedVolume(const Mesh& m) {
    // Each triangle forms a tetrahedron with the origin, of signed volume a·(b×c)/6. On a closed
    // mesh the parts outside the solid cancel, so it does not matter where the origin lies.
    double v = 0;
    for (std::size_t t = 0; t < m.indices.size(); t += 3) {
        const Vector3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                      c = m.positions[m.indices[t + 2]];
        v += Vector3::dot(a, Vector3::cross(b, c)) / 6.0;
    }
    return v;
}

// The polygon is cut into equal triangles with two edges of length r and the angle 2π/sides
// between them. For r = 1 and 8 sides this gives 4·sin 45°, about 2.828; the circle's 3.14 would
// be wrong for a faceted cylinder.
double polygonArea(float r, int sides) { return 0.5 * sides * r * r * std::sin(2 * kPi / sides); }

struct ShapeCase {
    std::string name;
    std::function<Mesh()> make;
    double volume;
    Bounds bounds;
};

TEST(MeshTest, HelperShapesAreClosedFaceOutwardsAndHaveTheirSize) {
    // Areas of the frustum's two ends, about 2.828 and 0.707. Its volume is h/3·(a1 + a2 +
    // √(a1·a2)), so with height 3 about 2.828 + 0.707 + 1.414 = 4.95.
    const double a1 = polygonArea(1.0f, 8), a2 = polygonArea(0.5f, 8);
    // The bounds also fix where each shape sits: the box is centred on the origin, while the
    // cylinders stand on y = 0 and grow upwards.
    const ShapeCase cases[] = {
        {"box", [] { return makeBox(Vector3{2, 3, 4}); }, 24.0, {{-1, -1.5f, -2}, {1, 1.5f, 2}}},
        {"cylinder",
         [] { return makeCylinder(1, 1, 2, 8); },
         polygonArea(1, 8) * 2,
         {{-1, 0, -1}, {1, 2, 1}}},
        {"frustum",
         [] { return makeCylinder(1, 0.5f, 3, 8); },
         3.0 / 3.0 * (a1 + a2 + std::sqrt(a1 * a2)),
         {{-1, 0, -1}, {1, 3, 1}}},
        {"cone",
         [] { return makeCylinder(2, 0, 3, 8); },
         polygonArea(2, 8) * 3 / 3.0,
         {{-2, 0, -2}, {2, 3, 2}}},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Mesh m = c.make();
        ASSERT_EQ(m.normals.size(), m.positions.size());
        ASSERT_EQ(m.indices.size() % 3, 0u);
        // These are ASSERTs because the code below uses the indices without checking them; a bad
        // one would read past the arrays.
        for (std::uint32_t i : m.indices) ASSERT_LT(i, m.positions.size());
        EXPECT_NEAR(signedVolume(m), c.volume, 1e-3 * c.volume);
        // Every vertex normal leans to the side its triangle faces.
        for (std::size_t t = 0; t < m.indices.size(); t += 3) {
            const auto ia = m.indices[t], ib = m.indices[t + 1], ic = m.indices[t + 2];
            // Left at its full length, as only the sign of the dot product below counts. A zero
            // normal fails too, since the result must be above 0.
            const Vector3 face =
                Vector3::cross(m.positions[ib] - m.positions[ia], m.positions[ic] - m.positions[ia]);
            for (auto i : {ia, ib, ic})
                EXPECT_GT(Vector3::dot(face, m.normals[i]), 0.0f) << "triangle " << t / 3;
        }
        const Bounds b = m.bounds();
        for (auto [got, want] : {std::pair{b.min, c.bounds.min}, std::pair{b.max, c.bounds.max}}) {
            EXPECT_NEAR(got.x, want.x, 1e-4f);
            EXPECT_NEAR(got.y, want.y, 1e-4f);
            EXPECT_NEAR(got.z, want.z, 1e-4f);
        }
    }
}

TEST(MeshTest, AppendPlacesTheOtherMeshAndKeepsOptionalChannelsAligned) {
    Mesh m = makeBox({1, 1, 1});
    // Only the box gets a colour and only the cone gets texture coordinates, so append has to fill
    // in the missing channel on each side.
    m.setColor(0, {1, 0, 0, 1});
    Mesh cone = makeCylinder(1, 0, 2, 5);
    cone.setUv(0, {0.5f, 0.25f});
    // Half a turn about x takes (x, y, z) to (x, -y, -z), which moves the cone's apex from y = 2
    // to y = -2 and leaves its base at y = 0.
    const Quaternion flip = Quaternion::angleAxis(180.0f, Vector3::right());  // upside down
    m.append(cone, flip, {10, 0, 0});

    const std::size_t n = m.positions.size();
    EXPECT_EQ(m.normals.size(), n);
    EXPECT_EQ(m.colors.size(), n);
    EXPECT_EQ(m.uvs.size(), n);
    EXPECT_EQ(m.colors[0], (MaterialColor{1, 0, 0, 1}));
    // The last vertex came from the cone, which had no colours, so it holds the default one.
    EXPECT_EQ(m.colors.back(), MaterialColor{});
    EXPECT_FLOAT_EQ(m.uvs[23].u, 0.0f);  // the box had no coordinates
    EXPECT_FLOAT_EQ(m.uvs[24].u, 0.5f);  // the cone's first vertex
    // Both solids still face outwards: the volumes add up.
    EXPECT_NEAR(signedVolume(m), 1.0 + polygonArea(1, 5) * 2 / 3.0, 1e-3);
    const Bounds b = m.bounds();
    // The cone is centred at x = 10 and has radius 1, so it reaches 11.
    EXPECT_NEAR(b.max.x, 11.0f, 1e-4f);
    EXPECT_NEAR(b.min.y, -2.0f, 1e-4f);  // the apex hangs below
    // Normals were turned with the mesh: the flipped base now faces up.
    EXPECT_NEAR(m.normals.back().y, 1.0f, 1e-5f);
}

TEST(MeshTest, ShrinkToFitKeepsEveryVertexAndTriangle) {
    Mesh m = makeGrid(10.0f, 1.0f);
    // One colour and one coordinate are set so that the optional channels hold data that shrinking
    // could lose.
    m.setColor(3, {0, 1, 0, 1});
    m.setUv(5, {0.5f, 0.5f});
    const Mesh before = m;
    m.shrinkToFit();
    EXPECT_EQ(m.positions, before.positions);
    EXPECT_EQ(m.normals, before.normals);
    EXPECT_EQ(m.colors, before.colors);
    EXPECT_EQ(m.indices, before.indices);
    ASSERT_EQ(m.uvs.size(), before.uvs.size());
    EXPECT_FLOAT_EQ(m.uvs[5].u, 0.5f);
    EXPECT_EQ(m.indices.capacity(), m.indices.size());
    EXPECT_EQ(m.positions.capacity(), m.positions.size());
}

}  // namespace
}  // namespace ot
