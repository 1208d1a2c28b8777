#include "platform/render/scene_renderer.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/mesh.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/physics/rigid_body.h"
#include "platform/render/car_models.h"
#include "platform/render/environment.h"
#include "platform/render/gl_check.h"
#include "platform/render/gl_program.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_looks.h"
#include "platform/vehicle/chase_camera.h"

namespace ot {

namespace {

constexpr const char* kCameraName = "Main Camera";
constexpr float kNear = 0.3f;
constexpr float kDefaultFieldOfView = 60.0f;
// Nothing further is drawn: every environment's fog is thick by then. Each
// draws only a little past its own fog's end.
constexpr float kViewDistance = 700.0f;
constexpr float kPastFogEnd = 20.0f;
// Past this (metres from the eye) a car's wheels are a few pixels across:
// they are drawn with fewer sides and no spokes.
constexpr float kFarWheelDistance = 30.0f;

// Draw order of the opaque pass: near things first so that the depth test
// rejects what they hide before it is shaded (llvmpipe shades late
// otherwise), the wide ground last. Water and shadows are blended after.
enum class Group : int { Car, Road, Marking, Barrier, Scenery, Ground, Water, Other };

Group groupOf(std::string_view material) {
    if (material == material::kAsphalt) return Group::Road;
    if (material == material::kLaneMarking) return Group::Marking;
    if (material == material::kBarrier) return Group::Barrier;
    if (material == material::kGrass || material == material::kSand || material == material::kSnow)
        return Group::Ground;
    if (material == material::kWater) return Group::Water;
    if (material == material::kTreeTrunk || material == material::kFoliage || material == material::kRock ||
        material == material::kCactus)
        return Group::Scenery;
    return Group::Other;
}

struct Palette {
    Color zenith, horizon;
    Vector3 sunDirection;  // towards the sun
    Color sun, skyAmbient, groundAmbient;
    float fogStart, fogEnd;  // metres from the camera; the end within kViewDistance
};

Vector3 sunAt(float elevationDeg, float azimuthDeg) {
    const float e = elevationDeg * kDegToRad, a = azimuthDeg * kDegToRad;
    return {std::cos(e) * std::sin(a), std::sin(e), std::cos(e) * std::cos(a)};
}

Palette paletteOf(const EnvironmentSettings& e) {
    return {e.zenith,     e.horizon,       sunAt(e.sunElevation, e.sunAzimuth), e.sun,
            e.skyAmbient, e.groundAmbient, e.fogStart,                          e.fogEnd};
}

// The environment of the first active root object that carries one.
const EnvironmentSettings* environmentOf(const Scene& scene) {
    for (const auto& root : scene.roots())
        if (root->activeSelf())
            if (const auto* e = root->getComponent<Environment>()) return e;
    return nullptr;
}

// ---------------------------------------------------------------------------
// Shaders

// Lighting and fog are per vertex: every surface is flat-coloured, and
// llvmpipe pays for every instruction per fragment. Meshes with triangles
// too large for fog interpolated between their corners (the sea's long
// quads) take the FRAGMENT_FOG variant. Positions arrive relative to the
// camera, which keeps precision kilometres from the origin.
constexpr const char* kMeshVertex = R"(
layout(location = 0) in vec3 aPosition;
layout(location = 1) in vec3 aNormal;
layout(location = 2) in vec4 aColor;
layout(location = 3) in vec4 iRow0;
layout(location = 4) in vec4 iRow1;
layout(location = 5) in vec4 iRow2;
layout(location = 6) in vec4 iColor;
uniform mat4 uViewProjection;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
uniform vec3 uSkyAmbient;
uniform vec3 uGroundAmbient;
uniform float uUnlit;
uniform vec3 uFogColor;
uniform vec2 uFog;
out vec4 vColor;
#ifdef FRAGMENT_FOG
out vec3 vFromCamera;
#endif
void main() {
    vec4 p = vec4(aPosition, 1.0);
    vec3 world = vec3(dot(iRow0, p), dot(iRow1, p), dot(iRow2, p));
    vec3 n = normalize(vec3(dot(iRow0.xyz, aNormal), dot(iRow1.xyz, aNormal), dot(iRow2.xyz, aNormal)));
    vec4 albedo = aColor * iColor;
    vec3 ambient = mix(uGroundAmbient, uSkyAmbient, n.y * 0.5 + 0.5);
    vec3 lit = albedo.rgb * (ambient + uSunColor * max(dot(n, uSunDirection), 0.0));
    lit = mix(lit, albedo.rgb, uUnlit);
#ifdef FRAGMENT_FOG
    vColor = vec4(lit, albedo.a);
    vFromCamera = world;
#else
    float f = clamp((length(world) - uFog.x) * uFog.y, 0.0, 1.0);
    vColor = vec4(mix(lit, uFogColor, f), albedo.a);
#endif
    gl_Position = uViewProjection * vec4(world, 1.0);
}
)";

constexpr const char* kMeshFragment = R"(
in vec4 vColor;
#ifdef FRAGMENT_FOG
in vec3 vFromCamera;
uniform vec3 uFogColor;
uniform vec2 uFog;
#endif
out vec4 fragColor;
void main() {
#ifdef FRAGMENT_FOG
    float f = clamp((length(vFromCamera) - uFog.x) * uFog.y, 0.0, 1.0);
    fragColor = vec4(mix(vColor.rgb, uFogColor, f), vColor.a);
#else
    fragColor = vColor;
#endif
}
)";

// A dome of view directions round the eye, coloured per vertex and drawn at
// the far plane: the gradient needs no work per pixel.
constexpr const char* kSkyVertex = R"(
layout(location = 0) in vec3 aDirection;
uniform mat4 uViewProjection;
uniform vec3 uZenith;
uniform vec3 uHorizon;
uniform vec3 uSunDirection;
uniform vec3 uSunColor;
out vec3 vColor;
void main() {
    vec3 sky = mix(uHorizon, uZenith, pow(max(aDirection.y, 0.0), 0.55));
    sky += uSunColor * 0.3 * pow(max(dot(aDirection, uSunDirection), 0.0), 8.0);
    vColor = sky;
    gl_Position = (uViewProjection * vec4(aDirection, 0.0)).xyww;
}
)";

constexpr const char* kSkyFragment = R"(
in vec3 vColor;
out vec4 fragColor;
void main() { fragColor = vec4(vColor, 1.0); }
)";

// Unit directions in rings from a little below the horizon (where the far
// ground fades into the same colour) to the zenith; rings are denser where
// the gradient changes fastest. Further down the ground covers the view,
// and the rare gap shows the horizon colour the frame is cleared to: a
// dome reaching lower would cost a depth test on every pixel of the ground.
std::vector<float> skyDome(std::vector<std::uint16_t>& indices) {
    constexpr int kAround = 32;
    constexpr std::array<float, 10> kElevations{-4, 0, 3, 7, 13, 21, 32, 46, 64, 90};
    std::vector<float> v;
    for (float e : kElevations) {
        for (int i = 0; i <= kAround; ++i) {
            const float a = 2.0f * 3.14159265358979323846f * static_cast<float>(i) / kAround;
            const float c = std::cos(e * kDegToRad);
            v.insert(v.end(), {c * std::sin(a), std::sin(e * kDegToRad), c * std::cos(a)});
        }
    }
    const auto row = static_cast<std::uint16_t>(kAround + 1);
    for (std::uint16_t r = 0; static_cast<std::size_t>(r) + 1 < kElevations.size(); ++r)
        for (std::uint16_t i = 0; i < kAround; ++i) {
            const auto a = static_cast<std::uint16_t>(r * row + i);
            indices.insert(indices.end(),
                           {a, static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + row),
                            static_cast<std::uint16_t>(a + 1), static_cast<std::uint16_t>(a + row + 1),
                            static_cast<std::uint16_t>(a + row)});
        }
    return v;
}

// ---------------------------------------------------------------------------
// Meshes on the GPU

// One drawn copy of a mesh: the rows of its camera-relative model matrix,
// then its colour.
struct Instance {
    std::array<float, 12> rows;
    std::array<float, 4> color;
};
static_assert(sizeof(Instance) == 64);

struct Vertex {
    float position[3];
    float normal[3];
    std::uint8_t color[4];
};
static_assert(sizeof(Vertex) == 28);

constexpr GLuint kInstanceAttribute = 3;
// A mesh reaching further than this from its centre (metres) with at least
// kPieceMinTriangles triangles is cut into pieces of about kPieceSize that
// are culled on their own: a road loop is kilometres long, the eye sees a
// few hundred metres of it, and llvmpipe runs the vertex stage on every
// vertex of a draw.
constexpr float kPieceReach = 120.0f;
constexpr std::size_t kPieceMinTriangles = 256;
constexpr float kPieceSize = 60.0f;
// Fog interpolated along an edge longer than this (metres) shows.
constexpr float kWideEdge = 60.0f;  // rows at 3, 4, 5; colour at 6

// A run of a cut mesh's index buffer whose triangles lie close together.
struct Piece {
    GLsizei first = 0, count = 0;  // indices
    Vector3 centre;                // bounding sphere, in the mesh's own space
    float radius = 0.0f;
};

// Part of a cut mesh's index buffer, drawn for one instance.
struct IndexRange {
    GLsizei first = 0, count = 0;
};

struct GpuMesh {
    GLuint vao = 0, vbo = 0, ibo = 0;
    GLsizei indexCount = 0;
    GLenum indexType = GL_UNSIGNED_SHORT;
    Vector3 centre;  // bounding sphere, in the mesh's own space
    float radius = 0.0f;
    bool blendedVertices = false;  // some vertex alpha below 1
    bool wideTriangles = false;    // some edge too long for fog between its ends
    Group group = Group::Other;
    bool unlit = false;
    int order = 0;                     // upload order, for a stable draw order within a group
    std::shared_ptr<const Mesh> keep;  // the key stays valid while cached
    std::vector<Piece> pieces;  // empty: the mesh is drawn whole
    std::vector<Instance> opaque, blended;
    // For a cut mesh, one range per instance above.
    std::vector<IndexRange> opaqueRanges, blendedRanges;
    bool touched = false;
};

std::uint8_t unorm8(float v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f));
}

// Sorts a large mesh's triangles into pieces by the grid cell their centre
// falls in, the pieces in the order the mesh first reaches them (so that
// the stretch of a road in view is mostly one run of the index buffer).
// Returns the index buffer to upload; a small mesh keeps its own.
std::vector<std::uint32_t> cut(GpuMesh& g, const Mesh& mesh) {
    const std::size_t triangles = mesh.indices.size() / 3;
    if (g.radius <= kPieceReach || triangles < kPieceMinTriangles) return mesh.indices;
    struct Cell {
        std::int64_t x, y, z;
        bool operator==(const Cell&) const = default;
    };
    struct CellHash {
        std::size_t operator()(const Cell& c) const {
            return std::hash<std::int64_t>{}(c.x * 73856093 ^ c.y * 19349663 ^ c.z * 83492791);
        }
    };
    std::unordered_map<Cell, std::size_t, CellHash> pieceOf;
    std::vector<std::vector<std::uint32_t>> triangleLists;
    for (std::size_t t = 0; t < triangles; ++t) {
        const Vector3 centre = (mesh.positions[mesh.indices[3 * t]] + mesh.positions[mesh.indices[3 * t + 1]] +
                                mesh.positions[mesh.indices[3 * t + 2]]) *
                               (1.0f / 3.0f);
        const Cell cell{static_cast<std::int64_t>(std::floor(centre.x / kPieceSize)),
                        static_cast<std::int64_t>(std::floor(centre.y / kPieceSize)),
                        static_cast<std::int64_t>(std::floor(centre.z / kPieceSize))};
        const auto [it, isNew] = pieceOf.try_emplace(cell, triangleLists.size());
        if (isNew) triangleLists.emplace_back();
        triangleLists[it->second].push_back(static_cast<std::uint32_t>(t));
    }
    std::vector<std::uint32_t> indices;
    indices.reserve(triangles * 3);
    for (const auto& list : triangleLists) {
        Piece piece;
        piece.first = static_cast<GLsizei>(indices.size());
        Bounds bounds;
        for (std::uint32_t t : list)
            for (int k = 0; k < 3; ++k) {
                const std::uint32_t v = mesh.indices[3 * static_cast<std::size_t>(t) + static_cast<std::size_t>(k)];
                indices.push_back(v);
                bounds.include(mesh.positions[v]);
            }
        piece.count = static_cast<GLsizei>(indices.size()) - piece.first;
        piece.centre = (bounds.min + bounds.max) * 0.5f;
        for (std::size_t i = static_cast<std::size_t>(piece.first); i < indices.size(); ++i)
            piece.radius = std::max(piece.radius, Vector3::distance(mesh.positions[indices[i]], piece.centre));
        g.pieces.push_back(piece);
    }
    return indices;
}

void upload(GpuMesh& g, const Mesh& mesh) {
    std::vector<Vertex> vertices(mesh.vertexCount());
    const bool colored = mesh.colors.size() == mesh.positions.size();
    Bounds bounds;
    for (std::size_t i = 0; i < vertices.size(); ++i) {
        Vertex& v = vertices[i];
        const Vector3 p = mesh.positions[i];
        const Vector3 n = i < mesh.normals.size() ? mesh.normals[i] : Vector3::up();
        v.position[0] = p.x, v.position[1] = p.y, v.position[2] = p.z;
        v.normal[0] = n.x, v.normal[1] = n.y, v.normal[2] = n.z;
        const MaterialColor c = colored ? mesh.colors[i] : MaterialColor{};
        v.color[0] = unorm8(c.r), v.color[1] = unorm8(c.g), v.color[2] = unorm8(c.b),
        v.color[3] = unorm8(c.a);
        if (v.color[3] < 255) g.blendedVertices = true;
        bounds.include(p);
    }
    for (std::size_t t = 0; t + 2 < mesh.indices.size(); t += 3) {
        const Vector3 a = mesh.positions[mesh.indices[t]], b = mesh.positions[mesh.indices[t + 1]],
                      c = mesh.positions[mesh.indices[t + 2]];
        const float longest =
            std::max({(b - a).sqrMagnitude(), (c - b).sqrMagnitude(), (a - c).sqrMagnitude()});
        if (longest > kWideEdge * kWideEdge) {
            g.wideTriangles = true;
            break;
        }
    }
    if (!bounds.empty()) {
        g.centre = (bounds.min + bounds.max) * 0.5f;
        for (const Vector3& p : mesh.positions) g.radius = std::max(g.radius, Vector3::distance(p, g.centre));
    }

    glGenVertexArrays(1, &g.vao);
    glBindVertexArray(g.vao);
    glGenBuffers(1, &g.vbo);
    glBindBuffer(GL_ARRAY_BUFFER, g.vbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(Vertex)), vertices.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, position)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, normal)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_UNSIGNED_BYTE, GL_TRUE, sizeof(Vertex),
                          reinterpret_cast<void*>(offsetof(Vertex, color)));
    for (GLuint k = 0; k < 4; ++k) {
        glEnableVertexAttribArray(kInstanceAttribute + k);
        glVertexAttribDivisor(kInstanceAttribute + k, 1);
    }

    glGenBuffers(1, &g.ibo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, g.ibo);
    g.indexCount = static_cast<GLsizei>(mesh.indices.size());
    const std::vector<std::uint32_t> indices = cut(g, mesh);
    if (mesh.vertexCount() <= 0xffff) {
        std::vector<std::uint16_t> narrow(indices.begin(), indices.end());
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(narrow.size() * sizeof(std::uint16_t)),
                     narrow.data(), GL_STATIC_DRAW);
        g.indexType = GL_UNSIGNED_SHORT;
    } else {
        glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint32_t)),
                     indices.data(), GL_STATIC_DRAW);
        g.indexType = GL_UNSIGNED_INT;
    }
    glBindVertexArray(0);
}

void release(GpuMesh& g) {
    if (g.vao) glDeleteVertexArrays(1, &g.vao);
    if (g.vbo) glDeleteBuffers(1, &g.vbo);
    if (g.ibo) glDeleteBuffers(1, &g.ibo);
    g.vao = g.vbo = g.ibo = 0;
}

// The GPU side of one car shape.
struct CarKind {
    GpuMesh body, details, lights, wheel, farWheel, shadow;
};

// ---------------------------------------------------------------------------
// The view

struct View {
    Vector3 position;
    Vector3 right, up, forward;
    float tanX = 1.0f, tanY = 1.0f;
    float farDistance = 700.0f;
    std::array<Vector3, 4> planes;  // inward normals through the eye: left, right, bottom, top

    void build(Vector3 pos, Quaternion rot, float fovDeg, float aspect, float far) {
        position = pos;
        right = rot * Vector3::right();
        up = rot * Vector3::up();
        forward = rot * Vector3::forward();
        tanY = std::tan(std::clamp(fovDeg, 1.0f, 170.0f) * 0.5f * kDegToRad);
        tanX = tanY * aspect;
        farDistance = far;
        planes = {(forward * tanX + right).normalized(), (forward * tanX - right).normalized(),
                  (forward * tanY + up).normalized(), (forward * tanY - up).normalized()};
    }
    // A sphere `relative` to the eye, of `radius`, that may show.
    [[nodiscard]] bool sees(Vector3 relative, float radius) const {
        if (relative.sqrMagnitude() > (farDistance + radius) * (farDistance + radius)) return false;
        if (Vector3::dot(relative, forward) < kNear - radius) return false;
        for (const Vector3& n : planes)
            if (Vector3::dot(relative, n) < -radius) return false;
        return true;
    }
    // Column-major projection times the camera's rotation (positions come
    // camera-relative, so the view has no translation).
    [[nodiscard]] std::array<float, 16> viewProjection() const {
        const float a = (farDistance + kNear) / (farDistance - kNear);
        const float b = -2.0f * farDistance * kNear / (farDistance - kNear);
        const float sx = 1.0f / tanX, sy = 1.0f / tanY;
        // Rows of the view matrix are right, up, forward; the projection
        // maps them to clip x, y, z and w.
        const std::array<Vector3, 3> v{right, up, forward};
        std::array<float, 16> m{};
        for (int col = 0; col < 3; ++col) {
            const auto c = static_cast<std::size_t>(col);
            const float rx = col == 0 ? v[0].x : col == 1 ? v[0].y : v[0].z;
            const float ux = col == 0 ? v[1].x : col == 1 ? v[1].y : v[1].z;
            const float fx = col == 0 ? v[2].x : col == 1 ? v[2].y : v[2].z;
            m[c * 4 + 0] = sx * rx;
            m[c * 4 + 1] = sy * ux;
            m[c * 4 + 2] = a * fx;
            m[c * 4 + 3] = fx;
        }
        m[14] = b;
        return m;
    }
};

Instance makeInstance(Vector3 relative, Quaternion q, const Color& color) {
    const float xx = q.x * q.x, yy = q.y * q.y, zz = q.z * q.z;
    const float xy = q.x * q.y, xz = q.x * q.z, yz = q.y * q.z;
    const float wx = q.w * q.x, wy = q.w * q.y, wz = q.w * q.z;
    Instance i;
    i.rows = {1 - 2 * (yy + zz), 2 * (xy - wz),     2 * (xz + wy),     relative.x,
              2 * (xy + wz),     1 - 2 * (xx + zz), 2 * (yz - wx),     relative.y,
              2 * (xz - wy),     2 * (yz + wx),     1 - 2 * (xx + yy), relative.z};
    i.color = {color.r, color.g, color.b, color.a};
    return i;
}

class RenderSceneToken;

}  // namespace

// ---------------------------------------------------------------------------

struct SceneRenderer::Impl {
    explicit Impl(Engine& e) : engine(e) {}

    Engine& engine;
    SceneRenderStats stats;
    bool glTried = false, glReady = false;
    struct MeshProgram {
        GLuint id = 0;
        GLint viewProjection = -1, sunDirection = -1, sunColor = -1, skyAmbient = -1, groundAmbient = -1,
              unlit = -1, fogColor = -1, fog = -1;
    };
    // Fog per vertex, and per fragment for meshes with huge triangles.
    std::array<MeshProgram, 2> meshPrograms;
    GLuint skyProgram = 0, skyVao = 0, skyVbo = 0, skyIbo = 0, instanceBuffer = 0;
    GLsizei skyIndexCount = 0;
    struct {
        GLint viewProjection, zenith, horizon, sunDirection, sunColor;
    } su{};

    // The scene whose data is held; its token tells when it ends.
    RenderSceneToken* token = nullptr;
    std::unordered_map<const Mesh*, GpuMesh> sceneMeshes;
    std::unordered_map<std::string, CarKind> carKinds;
    int nextOrder = 0;

    // The scaled picture the scene is drawn into (none at scale 1).
    float scale = 1.0f;
    GLuint targetFbo = 0, targetColor = 0, targetDepth = 0;
    int targetWidth = 0, targetHeight = 0;

    // Per frame, worked out by prepareFrame and drawn by drawFrame.
    View view;
    float alpha = 1.0f;
    bool hasCamera = false;
    Palette palette{};
    std::vector<GpuMesh*> touched;
    std::vector<Instance> staging;
    bool prepared = false;  // prepareFrame ran for the frame not drawn yet
    // The bytes of everything a frame is drawn from (sizes, view, light,
    // instances, batches, the GPU data they use), this frame's and the one
    // drawn last: equal keys draw the same pixels.
    std::vector<unsigned char> key, drawnKey;

    bool initGl();
    void releaseAll();
    void releaseScene();
    void follow(Scene* scene);
    void sceneEnded(RenderSceneToken* t);

    GpuMesh& meshFor(const std::shared_ptr<const Mesh>& mesh, const Material& material);
    CarKind& carKindFor(const CarLooks& looks, const CarController& car);
    void submit(GpuMesh& g, Vector3 position, Quaternion rotation, const Color& color);
    void visit(const GameObject& object, Vector3 parentPosition, Quaternion parentRotation);
    void addCar(const CarLooks& looks, const CarController& car, Vector3 position, Quaternion rotation);
    // The size the scene is drawn at: the frame's, times the render scale.
    [[nodiscard]] std::pair<int, int> drawnSize(const FrameContext& frame) const;
    void prepareFrame(const FrameContext& frame);
    void takeKey(const FrameContext& frame);
    void drawFrame();
    void drawScaled(const FrameContext& frame);
    bool makeTarget(int width, int height);
    void releaseTarget();
    void prepareBatches();
    void drawBatches(const Palette& palette, bool blendedPass);
    void drawSky(const Palette& palette);
    void clearToHorizon(const Palette& palette);

    struct Batch {
        GpuMesh* mesh;
        std::size_t first, count;  // instances in the staging buffer
        IndexRange indices;
    };
    void addBatches(std::vector<Batch>& batches, GpuMesh& g, bool blended);
    std::vector<Batch> opaqueBatches, blendedBatches;
};

namespace {

// Rides on the scene it watches: the scene's end (when its services go)
// tells the renderer that the scene's meshes are stale.
class RenderSceneToken final : public SceneService {
public:
    explicit RenderSceneToken(SceneRenderer::Impl& owner) : owner_(&owner) {}
    ~RenderSceneToken() override {
        if (owner_) owner_->sceneEnded(this);
    }
    RenderSceneToken(const RenderSceneToken&) = delete;
    RenderSceneToken& operator=(const RenderSceneToken&) = delete;
    void forget() { owner_ = nullptr; }

private:
    SceneRenderer::Impl* owner_;
};

}  // namespace

bool SceneRenderer::Impl::initGl() {
    glTried = true;
    std::string error;
    const std::array<const char*, 2> defines{"", "#define FRAGMENT_FOG\n"};
    bool ok = true;
    for (std::size_t i = 0; i < meshPrograms.size() && ok; ++i) {
        MeshProgram& m = meshPrograms[i];
        m.id = buildProgram(kMeshVertex, kMeshFragment, defines[i], error);
        ok = m.id != 0;
        if (!ok) break;
        m.viewProjection = glGetUniformLocation(m.id, "uViewProjection");
        m.sunDirection = glGetUniformLocation(m.id, "uSunDirection");
        m.sunColor = glGetUniformLocation(m.id, "uSunColor");
        m.skyAmbient = glGetUniformLocation(m.id, "uSkyAmbient");
        m.groundAmbient = glGetUniformLocation(m.id, "uGroundAmbient");
        m.unlit = glGetUniformLocation(m.id, "uUnlit");
        m.fogColor = glGetUniformLocation(m.id, "uFogColor");
        m.fog = glGetUniformLocation(m.id, "uFog");
    }
    if (ok) skyProgram = buildProgram(kSkyVertex, kSkyFragment, "", error);
    if (!ok || !skyProgram) {
        engine.log().warning("The 3D renderer is off: its shaders did not build (" + error + ")");
        for (MeshProgram& m : meshPrograms)
            if (m.id) glDeleteProgram(m.id);
        meshPrograms = {};
        return false;
    }
    su.viewProjection = glGetUniformLocation(skyProgram, "uViewProjection");
    su.zenith = glGetUniformLocation(skyProgram, "uZenith");
    su.horizon = glGetUniformLocation(skyProgram, "uHorizon");
    su.sunDirection = glGetUniformLocation(skyProgram, "uSunDirection");
    su.sunColor = glGetUniformLocation(skyProgram, "uSunColor");

    std::vector<std::uint16_t> indices;
    const std::vector<float> dome = skyDome(indices);
    glGenVertexArrays(1, &skyVao);
    glBindVertexArray(skyVao);
    glGenBuffers(1, &skyVbo);
    glBindBuffer(GL_ARRAY_BUFFER, skyVbo);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(dome.size() * sizeof(float)), dome.data(),
                 GL_STATIC_DRAW);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 3 * sizeof(float), nullptr);
    glGenBuffers(1, &skyIbo);
    glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, skyIbo);
    glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(std::uint16_t)),
                 indices.data(), GL_STATIC_DRAW);
    skyIndexCount = static_cast<GLsizei>(indices.size());
    glBindVertexArray(0);
    glGenBuffers(1, &instanceBuffer);
    OT_GL_CHECK(engine.log(), "building the 3D renderer's programs and sky dome");
    glReady = true;
    return true;
}

void SceneRenderer::Impl::releaseScene() {
    for (auto& [mesh, g] : sceneMeshes) release(g);
    sceneMeshes.clear();
    stats.residentSceneMeshes = 0;
}

void SceneRenderer::Impl::releaseAll() {
    if (token) token->forget();
    token = nullptr;
    // Without a context (the window went first) there is nothing left to
    // free, and a GL call would have nowhere to go.
    if (!glReady || !SDL_GL_GetCurrentContext()) return;
    releaseScene();
    for (auto& [key, kind] : carKinds)
        for (GpuMesh* g : {&kind.body, &kind.details, &kind.lights, &kind.wheel, &kind.farWheel, &kind.shadow})
            release(*g);
    carKinds.clear();
    for (MeshProgram& m : meshPrograms) glDeleteProgram(m.id);
    meshPrograms = {};
    glDeleteProgram(skyProgram);
    glDeleteVertexArrays(1, &skyVao);
    glDeleteBuffers(1, &skyVbo);
    glDeleteBuffers(1, &skyIbo);
    glDeleteBuffers(1, &instanceBuffer);
    releaseTarget();
    glReady = false;
}

bool SceneRenderer::Impl::makeTarget(int width, int height) {
    if (targetFbo && targetWidth == width && targetHeight == height) return true;
    releaseTarget();
    glGenFramebuffers(1, &targetFbo);
    glGenRenderbuffers(1, &targetColor);
    glGenRenderbuffers(1, &targetDepth);
    glBindRenderbuffer(GL_RENDERBUFFER, targetColor);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_RGBA8, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, targetDepth);
    glRenderbufferStorage(GL_RENDERBUFFER, GL_DEPTH_COMPONENT24, width, height);
    glBindRenderbuffer(GL_RENDERBUFFER, 0);
    GLint previous = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &previous);
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_RENDERBUFFER, targetColor);
    glFramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, targetDepth);
    const bool complete = glCheckFramebufferStatus(GL_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(previous));
    OT_GL_CHECK(engine.log(), "making the scaled scene's picture");
    if (!complete) {
        releaseTarget();
        return false;
    }
    targetWidth = width;
    targetHeight = height;
    return true;
}

void SceneRenderer::Impl::releaseTarget() {
    if (targetFbo) glDeleteFramebuffers(1, &targetFbo);
    if (targetColor) glDeleteRenderbuffers(1, &targetColor);
    if (targetDepth) glDeleteRenderbuffers(1, &targetDepth);
    targetFbo = targetColor = targetDepth = 0;
    targetWidth = targetHeight = 0;
}

std::pair<int, int> SceneRenderer::Impl::drawnSize(const FrameContext& frame) const {
    const auto side = [this](int full) {
        return std::clamp(static_cast<int>(std::lround(static_cast<float>(full) * scale)), 1, std::max(full, 1));
    };
    return {side(frame.width), side(frame.height)};
}

void SceneRenderer::Impl::drawScaled(const FrameContext& frame) {
    const auto [width, height] = drawnSize(frame);
    const bool scaled = width != frame.width || height != frame.height;
    if (!scaled || !makeTarget(width, height)) {
        if (!scaled) releaseTarget();
        // No picture to scale into: worked out again at the frame's size.
        if (scaled) prepareFrame(frame);
        // Below 1 the window left the frame as it was (drawsEveryPixel).
        if (scale < 1.0f) glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        stats.drawnWidth = frame.width;
        stats.drawnHeight = frame.height;
        drawFrame();
        return;
    }
    GLint window = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &window);
    glBindFramebuffer(GL_FRAMEBUFFER, targetFbo);
    glViewport(0, 0, width, height);
    glClear(GL_DEPTH_BUFFER_BIT);
    stats.drawnWidth = width;
    stats.drawnHeight = height;
    drawFrame();
    glBindFramebuffer(GL_READ_FRAMEBUFFER, targetFbo);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(window));
    glBlitFramebuffer(0, 0, width, height, 0, 0, frame.width, frame.height, GL_COLOR_BUFFER_BIT, GL_LINEAR);
    glBindFramebuffer(GL_FRAMEBUFFER, static_cast<GLuint>(window));
    glViewport(0, 0, frame.width, frame.height);
    OT_GL_CHECK(engine.log(), "stretching the scaled scene over the frame");
}

void SceneRenderer::Impl::sceneEnded(RenderSceneToken* t) {
    if (t == token) token = nullptr;
}

void SceneRenderer::Impl::follow(Scene* scene) {
    if (scene && token && scene->service<RenderSceneToken>() == token) return;
    // Another scene, or none: what was held belongs to a scene that has
    // ended (the token said so) or is no longer shown.
    if (token) token->forget();
    token = nullptr;
    if (!sceneMeshes.empty()) {
        releaseScene();
        ++stats.scenesReleased;
    }
    if (scene) token = &scene->addService(std::make_unique<RenderSceneToken>(*this));
}

GpuMesh& SceneRenderer::Impl::meshFor(const std::shared_ptr<const Mesh>& mesh, const Material& material) {
    auto [it, isNew] = sceneMeshes.try_emplace(mesh.get());
    GpuMesh& g = it->second;
    if (isNew) {
        upload(g, *mesh);
        g.keep = mesh;
        g.group = groupOf(material.name);
        g.unlit = material.name == material::kGlow;
        g.order = nextOrder++;
        ++stats.sceneUploadsLastFrame;
        ++stats.sceneUploadsTotal;
        stats.residentSceneMeshes = static_cast<int>(sceneMeshes.size());
    }
    return g;
}

CarKind& SceneRenderer::Impl::carKindFor(const CarLooks& looks, const CarController& car) {
    CarShape shape;
    shape.style = looks.style;
    shape.chassisSize = car.tuning.chassisSize;
    shape.chassisCenter = {0.0f, car.tuning.suspensionRestLength + car.tuning.chassisSize.y * 0.5f, 0.0f};
    if (const auto* box = car.gameObject().getComponent<BoxCollider>(); box && !box->isTrigger) {
        shape.chassisSize = box->size;
        shape.chassisCenter = box->center;
    }
    shape.wheelRadius = car.tuning.wheelRadius;
    shape.wheelWidth = car.tuning.wheelWidth;
    shape.track = car.tuning.track;
    const std::string key = shape.key();
    auto [it, isNew] = carKinds.try_emplace(key);
    CarKind& kind = it->second;
    if (isNew) {
        const CarModel model = buildCarModel(shape);
        const std::array<std::pair<GpuMesh*, const Mesh*>, 6> parts{{{&kind.body, model.body.get()},
                                                                     {&kind.details, model.details.get()},
                                                                     {&kind.lights, model.lights.get()},
                                                                     {&kind.wheel, model.wheel.get()},
                                                                     {&kind.farWheel, model.farWheel.get()},
                                                                     {&kind.shadow, model.shadow.get()}}};
        for (const auto& [g, mesh] : parts) {
            upload(*g, *mesh);
            g->group = Group::Car;
            g->order = nextOrder++;
        }
        kind.lights.unlit = true;
        stats.carModels = static_cast<int>(carKinds.size());
    }
    return kind;
}

void SceneRenderer::Impl::submit(GpuMesh& g, Vector3 position, Quaternion rotation, const Color& color) {
    if (g.indexCount == 0) return;
    const Vector3 relative = position - view.position;
    if (!view.sees(relative + rotation * g.centre, g.radius)) {
        ++stats.culled;
        return;
    }
    const bool blended = color.a < 1.0f || g.blendedVertices;
    auto& list = blended ? g.blended : g.opaque;
    if (g.pieces.empty()) {
        list.push_back(makeInstance(relative, rotation, color));
    } else {
        // One instance for each run of pieces in view.
        auto& ranges = blended ? g.blendedRanges : g.opaqueRanges;
        const std::size_t before = list.size();
        const Instance instance = makeInstance(relative, rotation, color);
        bool open = false;
        for (const Piece& piece : g.pieces) {
            if (!view.sees(relative + rotation * piece.centre, piece.radius)) {
                ++stats.culled;
                open = false;
                continue;
            }
            if (open) {
                ranges.back().count += piece.count;
            } else {
                list.push_back(instance);
                ranges.push_back({piece.first, piece.count});
                open = true;
            }
        }
        if (list.size() == before) return;
    }
    if (!g.touched) {
        g.touched = true;
        touched.push_back(&g);
    }
}

void SceneRenderer::Impl::visit(const GameObject& object, Vector3 parentPosition, Quaternion parentRotation) {
    if (!object.activeSelf()) return;
    const Transform& t = object.transform();
    Vector3 position = parentPosition + parentRotation * t.localPosition();
    Quaternion rotation = parentRotation * t.localRotation();

    const RigidBody* body = nullptr;
    const CarLooks* looks = nullptr;
    const CarController* car = nullptr;
    bool meshes = false;
    for (const auto& c : object.components()) {
        const Component* component = c.get();
        if (dynamic_cast<const MeshRenderer*>(component))
            meshes = true;
        else if (const auto* b = dynamic_cast<const RigidBody*>(component))
            body = b;
        else if (const auto* l = dynamic_cast<const CarLooks*>(component))
            looks = l;
        else if (const auto* cc = dynamic_cast<const CarController*>(component))
            car = cc;
    }
    if (body && body->mass > 0.0f) {
        position = body->interpolatedPosition(alpha);
        rotation = body->interpolatedRotation(alpha);
    }
    if (meshes) {
        for (const auto& c : object.components()) {
            const auto* renderer = dynamic_cast<const MeshRenderer*>(c.get());
            if (!renderer || !renderer->enabled() || !renderer->mesh || renderer->mesh->empty()) continue;
            GpuMesh& g = meshFor(renderer->mesh, renderer->material);
            submit(g, position, rotation, renderer->material.color);
        }
    }
    if (looks && car) addCar(*looks, *car, position, rotation);
    for (const auto& child : object.children()) visit(*child, position, rotation);
}

void SceneRenderer::Impl::addCar(const CarLooks& looks, const CarController& car, Vector3 position,
                                 Quaternion rotation) {
    CarKind& kind = carKindFor(looks, car);
    // One test for the whole car: its parts share its bounds.
    const float radius = kind.shadow.radius + 0.5f;
    if (!view.sees(position - view.position + rotation * kind.body.centre,
                   std::max(radius, kind.body.radius))) {
        ++stats.culled;
        return;
    }
    ++stats.carsDrawn;
    submit(kind.body, position, rotation, looks.paint);
    submit(kind.details, position, rotation, Color::white());
    submit(kind.lights, position, rotation, Color::white());
    // Wheels: where the latest step put them relative to the car, carried
    // onto the pose the car is drawn at.
    const Transform& stepped = car.transform();
    const Vector3 steppedPosition = stepped.position();
    const Quaternion toLocal = stepped.rotation().inverse();
    float groundY = 0.0f;
    const float distance = (position - view.position).magnitude();
    GpuMesh& wheel = distance > kFarWheelDistance ? kind.farWheel : kind.wheel;
    for (int i = 0; i < 4; ++i) {
        const Vector3 local = toLocal * (car.wheelPosition(i) - steppedPosition);
        groundY += local.y - car.tuning.wheelRadius;
        const Quaternion turn = Quaternion::angleAxis(car.wheelSteerAngle(i), Vector3::up()) *
                                Quaternion::angleAxis(car.wheelSpinAngle(i), Vector3::right());
        submit(wheel, position + rotation * local, rotation * turn, Color::white());
    }
    // The blob sits where the wheels meet the road.
    submit(kind.shadow, position + rotation * Vector3{0.0f, groundY * 0.25f, 0.0f}, rotation, Color::white());
}

void SceneRenderer::Impl::prepareFrame(const FrameContext& frame) {
    stats.sceneUploadsLastFrame = 0;
    stats.drawCalls = stats.instancesDrawn = stats.carsDrawn = stats.culled = 0;
    follow(frame.scene);
    alpha = std::clamp(frame.alpha, 0.0f, 1.0f);
    const float aspect =
        frame.height > 0 ? static_cast<float>(frame.width) / static_cast<float>(frame.height) : 1.0f;

    const GameObject* camera = nullptr;
    const EnvironmentSettings* environment = nullptr;
    if (frame.scene) {
        for (const auto& root : frame.scene->roots())
            if (root->name == kCameraName && root->activeSelf()) camera = root.get();
        if (!camera) camera = frame.scene->find(kCameraName);
        environment = environmentOf(*frame.scene);
    }
    static const EnvironmentSettings kNeutral;
    palette = paletteOf(environment ? *environment : kNeutral);
    hasCamera = camera != nullptr;
    staging.clear();
    opaqueBatches.clear();
    blendedBatches.clear();
    if (!camera) {
        view.build(Vector3::zero(), Quaternion::identity(), kDefaultFieldOfView, aspect, kViewDistance);
        return;
    }
    float fov = kDefaultFieldOfView;
    if (const auto* chase = camera->getComponent<ChaseCamera>()) fov = chase->fieldOfView;
    const float reach = std::min(kViewDistance, palette.fogEnd + kPastFogEnd);
    view.build(camera->transform().position(), camera->transform().rotation(), fov, aspect, reach);

    const auto started = std::chrono::steady_clock::now();
    for (const auto& root : frame.scene->roots()) visit(*root, Vector3::zero(), Quaternion::identity());
    prepareBatches();
    // Mesh uploads (first frames only) fall inside; the rest is ours.
    stats.prepareMicroseconds =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - started).count();
}

void SceneRenderer::Impl::takeKey(const FrameContext& frame) {
    key.clear();
    const auto add = [this](const auto& value) {
        const auto* bytes = reinterpret_cast<const unsigned char*>(&value);
        key.insert(key.end(), bytes, bytes + sizeof value);
    };
    add(frame.width);
    add(frame.height);
    add(drawnSize(frame));
    add(hasCamera);
    add(stats.sceneUploadsTotal);
    add(stats.scenesReleased);
    add(stats.carModels);
    add(view.viewProjection());
    for (const Color& c : {palette.zenith, palette.horizon, palette.sun, palette.skyAmbient, palette.groundAmbient})
        for (const float f : {c.r, c.g, c.b, c.a}) add(f);
    for (const float f : {palette.sunDirection.x, palette.sunDirection.y, palette.sunDirection.z, palette.fogStart,
                          palette.fogEnd})
        add(f);
    const auto* instances = reinterpret_cast<const unsigned char*>(staging.data());
    key.insert(key.end(), instances, instances + staging.size() * sizeof(Instance));
    for (const std::vector<Batch>* batches : {&opaqueBatches, &blendedBatches}) {
        add(batches->size());
        for (const Batch& b : *batches) {
            add(b.mesh);
            add(b.first);
            add(b.count);
            add(b.indices.first);
            add(b.indices.count);
        }
    }
}

void SceneRenderer::Impl::drawFrame() {
    if (!hasCamera) {
        clearToHorizon(palette);
        drawSky(palette);
        OT_GL_CHECK(engine.log(), "drawing the sky of a scene without a camera");
        return;
    }
    if (!staging.empty()) {
        glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
        glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(staging.size() * sizeof(Instance)),
                     staging.data(), GL_STREAM_DRAW);
    }
    OT_GL_CHECK(engine.log(), "uploading the meshes and instances");
    clearToHorizon(palette);
    drawBatches(palette, false);
    OT_GL_CHECK(engine.log(), "drawing the opaque meshes");
    drawSky(palette);
    OT_GL_CHECK(engine.log(), "drawing the sky");
    drawBatches(palette, true);
    OT_GL_CHECK(engine.log(), "drawing the see-through meshes");
}

void SceneRenderer::Impl::prepareBatches() {
    std::sort(touched.begin(), touched.end(), [](const GpuMesh* a, const GpuMesh* b) {
        return a->group != b->group ? a->group < b->group : a->order < b->order;
    });
    opaqueBatches.clear();
    blendedBatches.clear();
    staging.clear();
    for (GpuMesh* g : touched) addBatches(opaqueBatches, *g, false);
    // Water before the shadows (they never overlap; the order only has to
    // be stable).
    for (auto it = touched.rbegin(); it != touched.rend(); ++it) addBatches(blendedBatches, **it, true);
    for (GpuMesh* g : touched) {
        g->opaque.clear();
        g->blended.clear();
        g->opaqueRanges.clear();
        g->blendedRanges.clear();
        g->touched = false;
    }
    touched.clear();
}

void SceneRenderer::Impl::addBatches(std::vector<Batch>& batches, GpuMesh& g, bool blended) {
    const std::vector<Instance>& instances = blended ? g.blended : g.opaque;
    if (instances.empty()) return;
    if (g.pieces.empty()) {
        batches.push_back({&g, staging.size(), instances.size(), {0, g.indexCount}});
    } else {
        const std::vector<IndexRange>& ranges = blended ? g.blendedRanges : g.opaqueRanges;
        for (std::size_t i = 0; i < instances.size(); ++i) batches.push_back({&g, staging.size() + i, 1, ranges[i]});
    }
    staging.insert(staging.end(), instances.begin(), instances.end());
}

void SceneRenderer::Impl::drawBatches(const Palette& palette, bool blendedPass) {
    const std::vector<Batch>& batches = blendedPass ? blendedBatches : opaqueBatches;
    if (batches.empty()) return;
    const auto vp = view.viewProjection();
    for (const MeshProgram& m : meshPrograms) {
        glUseProgram(m.id);
        glUniformMatrix4fv(m.viewProjection, 1, GL_FALSE, vp.data());
        glUniform3f(m.sunDirection, palette.sunDirection.x, palette.sunDirection.y, palette.sunDirection.z);
        glUniform3f(m.sunColor, palette.sun.r, palette.sun.g, palette.sun.b);
        glUniform3f(m.skyAmbient, palette.skyAmbient.r, palette.skyAmbient.g, palette.skyAmbient.b);
        glUniform3f(m.groundAmbient, palette.groundAmbient.r, palette.groundAmbient.g,
                    palette.groundAmbient.b);
        glUniform3f(m.fogColor, palette.horizon.r, palette.horizon.g, palette.horizon.b);
        glUniform2f(m.fog, palette.fogStart, 1.0f / std::max(palette.fogEnd - palette.fogStart, 1.0f));
        glUniform1f(m.unlit, 0.0f);
    }
    std::size_t program = meshPrograms.size();

    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_CULL_FACE);
    glCullFace(GL_BACK);
    // Meshes wind their front faces counter-clockwise in a left-handed world
    // (right X, up Y, forward Z): on screen that is clockwise.
    glFrontFace(GL_CW);
    if (blendedPass) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        glDepthMask(GL_FALSE);
    } else {
        glDisable(GL_BLEND);
        glDepthMask(GL_TRUE);
    }

    glBindBuffer(GL_ARRAY_BUFFER, instanceBuffer);
    bool unlit = false, offset = false;
    for (const Batch& b : batches) {
        GpuMesh& g = *b.mesh;
        const std::size_t wanted = g.wideTriangles ? 1 : 0;
        if (wanted != program) {
            program = wanted;
            glUseProgram(meshPrograms[program].id);
            unlit = false;
            glUniform1f(meshPrograms[program].unlit, 0.0f);
        }
        if (g.unlit != unlit) {
            unlit = g.unlit;
            glUniform1f(meshPrograms[program].unlit, unlit ? 1.0f : 0.0f);
        }
        // Markings and shadows lie a few centimetres over the road; pulled
        // towards the eye they win the depth test even far away.
        const bool wantOffset = g.group == Group::Marking || g.blendedVertices;
        if (wantOffset != offset) {
            offset = wantOffset;
            if (offset) {
                glEnable(GL_POLYGON_OFFSET_FILL);
                glPolygonOffset(-1.0f, -2.0f);
            } else {
                glDisable(GL_POLYGON_OFFSET_FILL);
            }
        }
        glBindVertexArray(g.vao);
        const std::size_t base = b.first * sizeof(Instance);
        for (GLuint k = 0; k < 4; ++k)
            glVertexAttribPointer(kInstanceAttribute + k, 4, GL_FLOAT, GL_FALSE, sizeof(Instance),
                                  reinterpret_cast<void*>(base + k * 16));
        const std::size_t indexSize = g.indexType == GL_UNSIGNED_SHORT ? 2 : 4;
        glDrawElementsInstanced(GL_TRIANGLES, b.indices.count, g.indexType,
                                reinterpret_cast<void*>(static_cast<std::size_t>(b.indices.first) * indexSize),
                                static_cast<GLsizei>(b.count));
        ++stats.drawCalls;
        stats.instancesDrawn += static_cast<int>(b.count);
    }
    if (offset) glDisable(GL_POLYGON_OFFSET_FILL);
    glBindVertexArray(0);
    glUseProgram(0);
    glDepthMask(GL_TRUE);
    glDisable(GL_BLEND);
    glDisable(GL_CULL_FACE);
    glDisable(GL_DEPTH_TEST);
}

void SceneRenderer::Impl::clearToHorizon(const Palette& palette) {
    // The window has just cleared the frame and nothing is drawn yet: the
    // driver only swaps the clear colour.
    glClearColor(palette.horizon.r, palette.horizon.g, palette.horizon.b, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
}

void SceneRenderer::Impl::drawSky(const Palette& palette) {
    // Last among the opaque things, where nothing else was drawn: the far
    // plane passes only an untouched depth.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    glDepthMask(GL_FALSE);
    glDisable(GL_CULL_FACE);
    glDisable(GL_BLEND);
    glUseProgram(skyProgram);
    const auto vp = view.viewProjection();
    glUniformMatrix4fv(su.viewProjection, 1, GL_FALSE, vp.data());
    glUniform3f(su.zenith, palette.zenith.r, palette.zenith.g, palette.zenith.b);
    glUniform3f(su.horizon, palette.horizon.r, palette.horizon.g, palette.horizon.b);
    glUniform3f(su.sunDirection, palette.sunDirection.x, palette.sunDirection.y, palette.sunDirection.z);
    glUniform3f(su.sunColor, palette.sun.r, palette.sun.g, palette.sun.b);
    glBindVertexArray(skyVao);
    glDrawElements(GL_TRIANGLES, skyIndexCount, GL_UNSIGNED_SHORT, nullptr);
    glBindVertexArray(0);
    glUseProgram(0);
    glDepthMask(GL_TRUE);
    glDepthFunc(GL_LESS);
    glDisable(GL_DEPTH_TEST);
}

SceneRenderer::SceneRenderer(Engine& engine) : impl_(std::make_unique<Impl>(engine)) {}

SceneRenderer::~SceneRenderer() { impl_->releaseAll(); }

bool SceneRenderer::prepare(const FrameContext& frame) {
    Impl& m = *impl_;
    if (!m.glTried) m.initGl();
    if (!m.glReady) return false;
    FrameContext drawn = frame;
    std::tie(drawn.width, drawn.height) = m.drawnSize(frame);
    m.prepareFrame(drawn);
    m.takeKey(frame);
    m.prepared = true;
    return m.key != m.drawnKey;
}

void SceneRenderer::draw(const FrameContext& frame) {
    Impl& m = *impl_;
    if (!m.prepared) prepare(frame);
    if (!m.glReady) return;
    m.prepared = false;
    std::swap(m.key, m.drawnKey);
    m.drawScaled(frame);
}

bool SceneRenderer::drawsEveryPixel() const { return impl_->glReady && impl_->scale < 1.0f; }

void SceneRenderer::setRenderScale(float scale) { impl_->scale = std::clamp(scale, 0.5f, 1.0f); }

float SceneRenderer::renderScale() const { return impl_->scale; }

const SceneRenderStats& SceneRenderer::stats() const { return impl_->stats; }

}  // namespace ot
