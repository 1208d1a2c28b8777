/*
 * Grows triangle meshes a vertex and a triangle at a time, merges them, and builds boxes,
 * cylinders and flat grids from those same steps; it also looks up base colours for named
 * materials. Vertices come first, because the index that addVertex returns is what addTriangle and
 * addQuad store, without a range check. Colours and texture coordinates stay empty until first
 * used, and from then on are kept as long as the positions.
 */
#include "platform/engine/mesh.h"

#include <algorithm>
#include <array>
#include <utility>

namespace ot {

// The starting box is inverted, so the first point sets both corners: for x = 2, min(1e30, 2) and
// max(-1e30, 2) both give 2. A mesh without vertices therefore yields bounds that report empty.
void Bounds::include(Vector3 p) {
    min = {std::min(min.x, p.x), std::min(min.y, p.y), std::min(min.z, p.z)};
    max = {std::max(max.x, p.x), std::max(max.y, p.y), std::max(max.z, p.z)};
}

Bounds Mesh::bounds() const {
    Bounds b;
    for (const Vector3& p : positions) b.include(p);
    return b;
}

std::uint32_t Mesh::addVertex(Vector3 position, Vector3 normal) {
    const auto index = static_cast<std::uint32_t>(positions.size());
    positions.push_back(position);
    normals.push_back(normal);
    // An array already in use gets a default entry, so that one index stays valid across all the
    // arrays.
    if (!colors.empty()) colors.emplace_back();
    if (!uvs.empty()) uvs.emplace_back();
    return index;
}

void Mesh::setColor(std::uint32_t vertex, MaterialColor color) {
    // The first colour set gives every existing vertex a default one. `vertex` must come from
    // addVertex, as the write below is unchecked.
    if (colors.empty()) colors.resize(positions.size());
    colors[vertex] = color;
}

void Mesh::setUv(std::uint32_t vertex, TexCoord uv) {
    if (uvs.empty()) uvs.resize(positions.size());
    uvs[vertex] = uv;
}

void Mesh::addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    indices.insert(indices.end(), {a, b, c});
}

void Mesh::addQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d) {
    indices.insert(indices.end(), {a, b, c, a, c, d});
}

// Vertex indices stay valid, but pointers and iterators into the arrays may not, since shrinking
// can reallocate.
void Mesh::shrinkToFit() {
    positions.shrink_to_fit();
    normals.shrink_to_fit();
    colors.shrink_to_fit();
    uvs.shrink_to_fit();
    indices.shrink_to_fit();
}

void Mesh::append(const Mesh& other, Quaternion rotation, Vector3 offset) {
    // Taken before any vertex is added: with 8 vertices here, index 2 of `other` becomes 10.
    const auto base = static_cast<std::uint32_t>(positions.size());
    const bool withColors = !colors.empty() || !other.colors.empty();
    const bool withUvs = !uvs.empty() || !other.uvs.empty();
    // If only one mesh has colours, the other's vertices get defaults; this fills in those already
    // here.
    if (withColors) colors.resize(positions.size());
    if (withUvs) uvs.resize(positions.size());
    for (std::size_t i = 0; i < other.positions.size(); ++i) {
        positions.push_back(rotation * other.positions[i] + offset);
        // Normals are directions, so they turn with the mesh but take no offset.
        normals.push_back(rotation * other.normals[i]);
        if (withColors) colors.push_back(other.colors.empty() ? MaterialColor{} : other.colors[i]);
        if (withUvs) uvs.push_back(other.uvs.empty() ? TexCoord{} : other.uvs[i]);
    }
    indices.reserve(indices.size() + other.indices.size());
    for (std::uint32_t i : other.indices) indices.push_back(base + i);
}

Mesh makeBox(Vector3 size) {
    const Vector3 h = size * 0.5f;
    // Each face: its normal n and two half-edge vectors u, v with u x v along n.
    struct Face {
        Vector3 n, u, v;
    };
    const std::array<Face, 6> faces{{
        {{1, 0, 0}, {0, 0, -h.z}, {0, h.y, 0}},
        {{-1, 0, 0}, {0, 0, h.z}, {0, h.y, 0}},
        {{0, 1, 0}, {0, 0, h.z}, {h.x, 0, 0}},
        {{0, -1, 0}, {h.x, 0, 0}, {0, 0, h.z}},
        {{0, 0, 1}, {h.x, 0, 0}, {0, h.y, 0}},
        {{0, 0, -1}, {-h.x, 0, 0}, {0, h.y, 0}},
    }};
    Mesh mesh;
    for (const Face& f : faces) {
        // Centre of the face. For size (2, 4, 6), h is (1, 2, 3), the +X face is centred on (1, 0,
        // 0) and its corner `a` is (1, -2, 3). Faces share no vertices, so each keeps its own flat
        // normal.
        const Vector3 c{f.n.x * h.x, f.n.y * h.y, f.n.z * h.z};
        const auto a = mesh.addVertex(c - f.u - f.v, f.n);
        const auto b = mesh.addVertex(c + f.u - f.v, f.n);
        const auto d = mesh.addVertex(c + f.u + f.v, f.n);
        const auto e = mesh.addVertex(c - f.u + f.v, f.n);
        mesh.addQuad(a, b, d, e);
    }
    return mesh;
}

Mesh makeCylinder(float bottomRadius, float topRadius, float height, int segments) {
    segments = std::max(segments, 3);
    Mesh mesh;
    const float step = 2.0f * 3.14159265358979323846f / static_cast<float>(segments);
    auto ring = [&](int i, float r, float y) {
        const float a = step * static_cast<float>(i);
        return Vector3{r * std::cos(a), y, r * std::sin(a)};
    };
    auto sideNormal = [&](float angle) {
        // Perpendicular to the slanted side: radii 3 and 0 with height 4 give (4, 3, 0) at angle
        // 0, normalized to (0.8, 0.6, 0). Neighbouring segments compute the same normal at their
        // common edge, which makes the sides look smooth.
        return Vector3{height * std::cos(angle), bottomRadius - topRadius, height * std::sin(angle)}
            .normalized();
    };

    // Sides: one quad (or, for a cone, one triangle) per segment, facing out.
    for (int i = 0; i < segments; ++i) {
        const float a0 = step * static_cast<float>(i);
        const float a1 = step * static_cast<float>(i + 1);
        const auto b0 = mesh.addVertex(ring(i, bottomRadius, 0), sideNormal(a0));
        const auto b1 = mesh.addVertex(ring(i + 1, bottomRadius, 0), sideNormal(a1));
        if (topRadius > 0.0f) {
            const auto t0 = mesh.addVertex(ring(i, topRadius, height), sideNormal(a0));
            const auto t1 = mesh.addVertex(ring(i + 1, topRadius, height), sideNormal(a1));
            mesh.addQuad(b0, t0, t1, b1);
        } else {
            // Each segment has its own tip vertex, with the normal of its middle angle, because a
            // cone's point has no single normal.
            const auto apex = mesh.addVertex({0, height, 0}, sideNormal((a0 + a1) * 0.5f));
            mesh.addTriangle(b0, apex, b1);
        }
    }
    // Caps as fans round a centre vertex.
    auto cap = [&](float r, float y, Vector3 n) {
        // A cone's tip needs no cap. Other caps add their own ring, as the side vertices carry
        // different normals.
        if (r <= 0.0f) return;
        const auto centre = mesh.addVertex({0, y, 0}, n);
        const auto first = static_cast<std::uint32_t>(mesh.positions.size());
        for (int i = 0; i < segments; ++i) mesh.addVertex(ring(i, r, y), n);
        for (int i = 0; i < segments; ++i) {
            const auto p = first + static_cast<std::uint32_t>(i);
            // Wraps the last wedge round to the first ring vertex: with 8 segments, i = 7 gives 0.
            const auto q = first + static_cast<std::uint32_t>((i + 1) % segments);
            // Angles grow from +X towards +Z, so centre, p, q faces down; the top cap swaps p and
            // q to face up.
            if (n.y > 0)
                mesh.addTriangle(centre, q, p);
            else
                mesh.addTriangle(centre, p, q);
        }
    };
    cap(bottomRadius, 0.0f, {0, -1, 0});
    cap(topRadius, height, {0, 1, 0});
    return mesh;
}

Material Material::standard(std::string_view name) {
    static constexpr std::array<std::pair<std::string_view, MaterialColor>, 11> kColors{{
        {material::kAsphalt, {0.17f, 0.17f, 0.18f, 1.0f}},
        {material::kLaneMarking, {0.93f, 0.93f, 0.88f, 1.0f}},
        {material::kBarrier, {0.72f, 0.72f, 0.70f, 1.0f}},
        {material::kGrass, {0.31f, 0.55f, 0.22f, 1.0f}},
        {material::kSand, {0.87f, 0.78f, 0.56f, 1.0f}},
        {material::kSnow, {0.94f, 0.96f, 0.99f, 1.0f}},
        {material::kWater, {0.10f, 0.38f, 0.58f, 0.85f}},
        {material::kTreeTrunk, {0.40f, 0.27f, 0.15f, 1.0f}},
        {material::kFoliage, {0.17f, 0.44f, 0.16f, 1.0f}},
        {material::kRock, {0.50f, 0.48f, 0.45f, 1.0f}},
        {material::kCactus, {0.30f, 0.52f, 0.25f, 1.0f}},
    }};
    for (const auto& [n, c] : kColors)
        if (n == name) return {std::string(name), c};
    // The name is kept even when it is not in the table, as with `kGlow`.
    return {std::string(name), MaterialColor{}};
}

Mesh makeGrid(float size, float cell) {
    Mesh mesh;
    // Only whole cells are made: size 10 with cell 3 gives 3 cells, 9 wide, starting at -4.5.
    // `cell` must be above zero.
    const int cells = static_cast<int>(size / cell);
    const float origin = -0.5f * cell * static_cast<float>(cells);
    for (int z = 0; z <= cells; ++z)
        for (int x = 0; x <= cells; ++x)
            mesh.addVertex({origin + cell * static_cast<float>(x), 0.0f, origin + cell * static_cast<float>(z)},
                           Vector3::up());
    // Vertices per row, one more than cells. With 3 cells, the cell at x = 1, z = 2 starts at
    // vertex 2 * 4 + 1 = 9 and uses 9, 13, 14 and 10.
    const auto row = static_cast<std::uint32_t>(cells + 1);
    for (int z = 0; z < cells; ++z) {
        for (int x = 0; x < cells; ++x) {
            const auto a = static_cast<std::uint32_t>(z) * row + static_cast<std::uint32_t>(x);
            // cross(b - a, c - a) points up: the top is the solid side.
            mesh.addQuad(a, a + row, a + row + 1, a + 1);
        }
    }
    return mesh;
}

}  // namespace ot
