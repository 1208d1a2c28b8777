#pragma once
// Triangle meshes, and the components that draw them and collide with them.
//
// A Mesh is plain data: vertex positions in the local space of the object
// that carries it, one normal per vertex, optional per-vertex colours (a tint
// multiplied with the material colour) and texture coordinates, and three
// indices per triangle. A triangle (a, b, c) faces the side that
// cross(b - a, c - a) points to; that is the side that is drawn and solid.
//
// MeshRenderer draws a mesh with a material. The renderer uploads every mesh
// once per scene and batches draws by material name. Meshes are shared
// between objects through shared_ptr, so a hundred trees hold one trunk mesh.
//
// MeshCollider marks a mesh as static collision geometry: the physics layer
// makes one static triangle-mesh collider per MeshCollider, placed with its
// object's transform. It is a component of its own so that collision
// geometry can be invisible or simpler than what is drawn; an object that is
// both seen and solid carries both, normally holding the same mesh.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/color.h"
#include "platform/engine/component.h"
#include "platform/engine/math.h"

namespace ot {

using MaterialColor = Color;

struct TexCoord {
    float u = 0.0f;
    float v = 0.0f;
};

// Axis-aligned box; `min` above `max` when it holds nothing.
struct Bounds {
    Vector3 min{1e30f, 1e30f, 1e30f};
    Vector3 max{-1e30f, -1e30f, -1e30f};
    [[nodiscard]] bool empty() const { return min.x > max.x; }
    void include(Vector3 p);
};

struct Mesh {
    std::vector<Vector3> positions;
    std::vector<Vector3> normals;        // one per position
    std::vector<MaterialColor> colors;   // empty, or one per position
    std::vector<TexCoord> uvs;           // empty, or one per position
    std::vector<std::uint32_t> indices;  // three per triangle

    [[nodiscard]] std::size_t vertexCount() const { return positions.size(); }
    [[nodiscard]] std::size_t triangleCount() const { return indices.size() / 3; }
    [[nodiscard]] bool empty() const { return indices.empty(); }
    [[nodiscard]] Bounds bounds() const;

    // Adds a vertex and returns its index. Colours and texture coordinates
    // are filled in only once the mesh has some (see setColor / setUv).
    std::uint32_t addVertex(Vector3 position, Vector3 normal);
    void setColor(std::uint32_t vertex, MaterialColor color);
    void setUv(std::uint32_t vertex, TexCoord uv);
    void addTriangle(std::uint32_t a, std::uint32_t b, std::uint32_t c);
    // Two triangles (a, b, c) and (a, c, d): a to d go round the front face
    // counter-clockwise, seen from the front.
    void addQuad(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d);
    // Appends `other`, rotated by `rotation` and then moved by `offset`.
    void append(const Mesh& other, Quaternion rotation = Quaternion::identity(),
                Vector3 offset = Vector3::zero());
    // Gives back the arrays' spare room, once the mesh is built: a mesh
    // grown a vertex at a time holds up to twice what it needs, and a map's
    // meshes are kept for the whole race.
    void shrinkToFit();
};

// A box of `size` (full extents) centred on the origin, flat-shaded.
Mesh makeBox(Vector3 size);
// A flat square of `size` metres at height 0, centred on the origin, split
// into square cells of `cell` metres (two triangles each), facing up.
Mesh makeGrid(float size, float cell);
// A cylinder, frustum or (topRadius 0) cone standing on the origin along +Y,
// with `segments` sides (at least 3), smooth sides and flat caps.
Mesh makeCylinder(float bottomRadius, float topRadius, float height, int segments);

// Names of the game's standard materials.
namespace material {
inline constexpr std::string_view kAsphalt = "asphalt";
inline constexpr std::string_view kLaneMarking = "lane_marking";
inline constexpr std::string_view kBarrier = "barrier";
inline constexpr std::string_view kGrass = "grass";
inline constexpr std::string_view kSand = "sand";
inline constexpr std::string_view kSnow = "snow";
inline constexpr std::string_view kWater = "water";
inline constexpr std::string_view kTreeTrunk = "tree_trunk";
inline constexpr std::string_view kFoliage = "foliage";
inline constexpr std::string_view kRock = "rock";
inline constexpr std::string_view kCactus = "cactus";
// A light's own surface (a lamp, a glowing strip): drawn in its colour
// whatever the lighting. Its colour comes with the Material.
inline constexpr std::string_view kGlow = "glow";
}  // namespace material

struct Material {
    std::string name;
    MaterialColor color;

    // A standard material (names above) with its base colour; any other
    // name gets opaque white.
    static Material standard(std::string_view name);
};

class MeshRenderer : public Component {
public:
    [[nodiscard]] bool isPassive() const override { return true; }
    MeshRenderer(std::shared_ptr<const Mesh> mesh_, Material material_)
        : mesh(std::move(mesh_)), material(std::move(material_)) {}

    std::shared_ptr<const Mesh> mesh;
    Material material;

    [[nodiscard]] std::unique_ptr<Component> clone() const override {
        return std::make_unique<MeshRenderer>(mesh, material);
    }
};

}  // namespace ot
