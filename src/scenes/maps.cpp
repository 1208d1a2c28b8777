#include "scenes/maps.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "platform/engine/game_object.h"
#include "platform/engine/mesh.h"
#include "platform/engine/scene.h"
#include "platform/physics/collider.h"
#include "platform/render/environment.h"
#include "platform/vehicle/waypoint_container.h"
#include "scenes/road_geometry.h"
#include "vocabulary/locations.h"

namespace ot {

namespace {

using road::Vec2;
using road::Vec3;

constexpr double kPi = 3.14159265358979323846;

// Road cross-sections per waypoint gap (every 6.25 m).
constexpr int kStationsPerWaypoint = 8;
// The road and the barriers run round the whole loop: wheel rays find the
// few triangles under them from a grid of cells this wide (m).
constexpr float kRayGridCell = 4.0f;
// Lane markings: centre-line dashes, and lines at the outer lane edges.
constexpr double kDashPeriod = 12.5;
constexpr double kDashLength = 4.5;
constexpr double kDashHalfWidth = 0.075;
constexpr double kEdgeLineHalfWidth = 0.1;
// Markings float 2 cm above the asphalt; at the same height the two surfaces would flicker through
// each other.
constexpr double kMarkingLift = 0.02;
// Terrain: square cells in tiles, round the road with a margin. Near the
// road the ground lies flat just under the asphalt; hills, dunes or the sea
// bed begin past kReliefStart and reach full height at kReliefEnd (metres
// from the road's centre line). kReliefStart is larger than the diagonal of
// a cell plus the road half width, so no cell under the road leaves the
// flat band.
constexpr double kCell = 25.0;
// A tile is 10 x 25 m = 250 m on a side. It is also the step to which the terrain's outline is
// rounded, so the grid divides into whole tiles.
constexpr int kCellsPerTile = 10;
constexpr double kGroundMargin = 350.0;
constexpr double kGroundDrop = 0.15;
constexpr double kReliefStart = 45.0;
constexpr double kReliefEnd = 220.0;
constexpr double kWaterLevel = 0.0;

// One term of a map's land height: amplitude * sin(k . p + phase) for a
// point p of the ground plane, with |k| = 2 pi / wavelength. The steepest
// the land can be is the sum of amplitude * |k| over its terms; every map
// keeps that under 3 %, so that no road is steeper.
struct Wave {
    double amplitude;
    double kx, kz;
    double phase;
};

// Example: wave(3.5, 1600, 20, 0.3) has k = 2 pi / 1600 = 0.00393 per metre and a steepest slope
// of 3.5 * k = 1.4 %. With the second wave of map 1 (1.5 m over 900 m, 1.0 %) the land stays under
// 2.5 %. Check this sum when changing an amplitude or a wavelength.
Wave wave(double amplitude, double wavelength, double directionDeg, double phase) {
    const double k = 2.0 * kPi / wavelength, a = directionDeg * kPi / 180.0;
    return {amplitude, k * std::cos(a), k * std::sin(a), phase};
}

struct MapDesign {
    int number;  // 1 to 5: the map kMaps lists at number - 1
    const char* shape;
    int waypointCount;
    // Where the map's root stands on the world's X axis. The designs are 5000 m apart, so a map
    // that grows much wider can run into its neighbour if both are in one scene.
    double originX;
    // Shape of the reference lane; the curve is scaled to its exact length.
    std::vector<Vec2> control;
    double baseHeight;
    std::vector<Wave> land;
    // An upper limit: buildScenery stops at this many props but may place fewer when too many
    // spots are refused.
    int sceneryCount;
    std::uint32_t seed;
};

const std::vector<MapDesign>& designs() {
    // clang-format off
    static const std::vector<MapDesign> kDesigns{
        {1, "oval", 96, -10000.0,
         {{1000, 0}, {800, 330}, {300, 520}, {-300, 500}, {-800, 320},
          {-1000, 0}, {-800, -330}, {-300, -510}, {300, -500}, {800, -320}},
         0.0, {wave(3.5, 1600, 20, 0.3), wave(1.5, 900, 110, 1.1)}, 400, 0x51f15e1u},
        {2, "long coastal loop round an island", 150, -5000.0,
         {{-1449, -299}, {-516, -295}, {536, -288}, {1439, -325}, {1731, -89}, {1722, 166},
          {1416, 384}, {688, 331}, {11, 384}, {-665, 342}, {-1423, 420}, {-1736, 191}, {-1738, -77}},
         3.0, {wave(1.0, 1400, 0, 0.0), wave(0.6, 700, 70, 2.0)}, 400, 0x0cea4u},
        {3, "short twisty kidney", 48, 0.0,
         {{-386, -3}, {-326, -219}, {-17, -280}, {324, -195}, {401, 14},
          {321, 187}, {186, 221}, {9, 178}, {-197, 233}, {-319, 192}},
         0.0, {wave(2.8, 1000, 45, 0.5), wave(0.8, 500, 150, 0.0)}, 240, 0x7e1d3u},
        {4, "mountain loop with a narrow neck", 90, 5000.0,
         {{712, -61}, {526, 244}, {413, 558}, {57, 793}, {-315, 614},
          {-477, 304}, {-712, -41}, {-534, -435}, {-40, -652}, {485, -486}},
         0.0, {wave(6.5, 2600, 30, 0.2), wave(2.2, 1200, 120, 1.0)}, 400, 0x5a0e4u},
        {5, "wide rounded triangle", 110, 10000.0,
         {{-1150, -520}, {0, -620}, {1150, -520}, {1250, -250}, {950, 150},
          {450, 500}, {0, 620}, {-450, 500}, {-950, 150}, {-1250, -250}},
         0.0, {wave(3.0, 2200, 60, 0.7), wave(1.5, 1100, 160, 0.4)}, 320, 0xde5e7u},
    };
    // clang-format on
    return kDesigns;
}

const MapDesign& design(int mapNumber) {
    if (mapNumber < 1 || mapNumber > static_cast<int>(designs().size()))
        throw std::out_of_range("There is no map " + std::to_string(mapNumber) + " (maps are 1 to 5)");
    return designs()[static_cast<std::size_t>(mapNumber - 1)];
}

const MapEntry& entry(const MapDesign& d) { return kMaps[static_cast<std::size_t>(d.number - 1)]; }

// The sky, sun and fog of a location, in the order of EnvironmentSettings:
// zenith, horizon, sun elevation and azimuth, sun, sky and ground ambient
// light, fog start and end.
EnvironmentSettings environmentOf(Location location) {
    switch (location) {
        case Location::Spring:
            return {{0.22f, 0.45f, 0.82f, 1}, {0.70f, 0.82f, 0.93f, 1}, 48, 35, {0.85f, 0.81f, 0.72f, 1},
                    {0.47f, 0.51f, 0.60f, 1}, {0.30f, 0.32f, 0.24f, 1}, 140, 650};
        case Location::Ocean:
            return {{0.08f, 0.40f, 0.80f, 1}, {0.68f, 0.86f, 0.96f, 1}, 58, -30, {0.90f, 0.87f, 0.80f, 1},
                    {0.46f, 0.52f, 0.60f, 1}, {0.36f, 0.34f, 0.28f, 1}, 160, 700};
        case Location::Snow:
            return {{0.42f, 0.52f, 0.66f, 1}, {0.80f, 0.84f, 0.89f, 1}, 28, 60, {0.68f, 0.70f, 0.72f, 1},
                    {0.50f, 0.53f, 0.60f, 1}, {0.42f, 0.42f, 0.45f, 1}, 90, 480};
        case Location::Desert:
            return {{0.22f, 0.46f, 0.80f, 1}, {0.90f, 0.84f, 0.72f, 1}, 62, 10, {0.95f, 0.88f, 0.76f, 1},
                    {0.46f, 0.46f, 0.50f, 1}, {0.40f, 0.34f, 0.26f, 1}, 150, 650};
    }
    return {};
}

Vector3 toVector(Vec3 v) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)};
}
Vector3 toVector(Vec2 v, double y) { return toVector(Vec3{v.x, y, v.z}); }

double smoothstep(double e0, double e1, double x) {
    // The clamp makes the curve exactly 0 before e0 and exactly 1 past e1, and the cubic has zero
    // slope at both ends, so hills start and stop without a crease. Between 45 and 220 m, a point
    // at 88.75 m has t = 0.25 and gets 0.0625 * 2.5 = 0.156.
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

// A small fixed-seed generator, so that every build of a map is the same.
class Xorshift {
public:
    // A zero state would stay zero under shifts and exclusive-ors and give an endless run of
    // zeros, so a zero seed is replaced by a non-zero constant.
    explicit Xorshift(std::uint32_t seed) : state_(seed ? seed : 0x9e3779b9u) {}
    std::uint32_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 17;
        state_ ^= state_ << 5;
        return state_;
    }
    // Uniform in [0, 1).
    double unit() { return next() / 4294967296.0; }

private:
    std::uint32_t state_;
};

// ---------------------------------------------------------------------------
// The land and the road's course

double landHeight(const MapDesign& d, double x, double z) {
    double h = d.baseHeight;
    // The height depends on nothing but the design and the point, in map-local metres. Callers can
    // therefore sample it in any order and still meet at the same height wherever they share a
    // point.
    for (const Wave& w : d.land) h += w.amplitude * std::sin(w.kx * x + w.kz * z + w.phase);
    return h;
}

Vector3 landNormal(const MapDesign& d, double x, double z) {
    // Slopes are measured as height differences over 1 m, half a metre to each side. For a surface
    // y = h(x, z) the upward normal is (-dh/dx, 1, -dh/dz), normalized.
    constexpr double e = 0.5;
    const double dx = (landHeight(d, x + e, z) - landHeight(d, x - e, z)) / (2 * e);
    const double dz = (landHeight(d, x, z + e) - landHeight(d, x, z - e)) / (2 * e);
    return Vector3(static_cast<float>(-dx), 1.0f, static_cast<float>(-dz)).normalized();
}

// One cross-section of the road.
struct Station {
    double s;    // arc length along the reference lane
    Vec2 lane;   // centre of the reference lane
    Vec2 right;  // unit vector across the road, to the right of travel
    // The point `offset` metres right of the road's centre line.
    [[nodiscard]] Vec2 across(double offset) const {
        // Offsets count from the centre line, but the stored point is the middle of the right-hand
        // lane, half a lane width further right. So across(kLaneWidth / 2) returns the lane point
        // itself, across(0) the centre line, and across(-kLaneWidth / 2) the middle of the other
        // lane.
        const double fromLane = offset - RoadProfile::kLaneWidth * 0.5;
        return {lane.x + right.x * fromLane, lane.z + right.z * fromLane};
    }
};

struct Track {
    // Refers to the entry in the static table; a Track made from a temporary MapDesign would be
    // left dangling.
    const MapDesign& design;
    road::ClosedPath lane;  // reference lane, at road-surface height
    double spacing;         // between waypoints: the loop length / count

    [[nodiscard]] double height(Vec2 p) const { return landHeight(design, p.x, p.z); }
    [[nodiscard]] Vec3 onSurface(Vec2 p, double lift = 0.0) const { return {p.x, height(p) + lift, p.z}; }
    [[nodiscard]] Station station(double s) const {
        const Vec3 p = lane.pointAt(s);
        const Vec2 h = lane.headingAt(s);
        // Turns the heading a quarter turn clockwise as seen from above: driving along +Z, heading
        // (0, 1), gives right = (1, 0), which is +X.
        return {s, {p.x, p.z}, {h.z, -h.x}};
    }
    [[nodiscard]] int stationCount() const { return design.waypointCount * kStationsPerWaypoint; }
    // Station 8 * k falls on waypoint k, because kStationsPerWaypoint steps make one spacing.
    // Callers run i from 0 to stationCount() - 1 and join the last station back to the first.
    [[nodiscard]] Station stationAt(int i) const { return station(spacing * i / kStationsPerWaypoint); }
};

// The reference lane: the control curve, centred on the map's origin, lifted
// onto the land and scaled until its length is exactly waypointCount x 50 m.
Track layOut(const MapDesign& d) {
    std::vector<Vec2> control = d.control;
    // The bounding box is taken from the interpolated curve, not from the control points, because
    // the curve can bulge past them. Moving the box's middle to (0, 0) comes before any scaling,
    // so the later scaling grows the loop evenly about the map's origin.
    double minX = 1e300, maxX = -1e300, minZ = 1e300, maxZ = -1e300;
    for (const Vec2& p : road::closedCatmullRom(control, 5.0)) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    for (Vec2& p : control) p = {p.x - (minX + maxX) / 2, p.z - (minZ + maxZ) / 2};

    const double target = static_cast<double>(kWaypointSpacing) * d.waypointCount;
    // Scales the curve in the ground plane and then reads the height at the scaled place. Heights
    // are not scaled themselves, so the hills keep their designed slopes whatever size the loop
    // ends up.
    auto lifted = [&](const std::vector<Vec2>& curve, double scale) {
        std::vector<Vec3> points;
        points.reserve(curve.size());
        for (const Vec2& p : curve) {
            const double x = p.x * scale, z = p.z * scale;
            points.push_back({x, landHeight(d, x, z), z});
        }
        return points;
    };
    const auto coarse = road::closedCatmullRom(control, 2.0);
    // The first estimate takes length as proportional to scale. If the unscaled loop measured 4000
    // m and the target were 4800 m, the scale would start at 1.2.
    double scale = target / road::ClosedPath(lifted(coarse, 1.0)).length();
    // Dividing the step by the scale makes it come out near 0.75 m on the finished road: at scale
    // 1.5 the curve is sampled every 0.5 m and then stretched. The rounds below reuse this one set
    // of samples, so they correct the length of the very polyline that is returned.
    const auto fine = road::closedCatmullRom(control, 0.75 / scale);
    // The land's slope makes the length depend slightly on the scale; a few
    // rounds settle it far below a millimetre.
    for (int round = 0; round < 4; ++round) scale *= target / road::ClosedPath(lifted(fine, scale)).length();
    road::ClosedPath lane(lifted(fine, scale));
    // The spacing comes from the measured length, not from the nominal 50 m, so that waypointCount
    // steps close the loop without a leftover gap. It must be read before the lane is moved into
    // the result.
    const double spacing = lane.length() / d.waypointCount;
    return {d, std::move(lane), spacing};
}

// ---------------------------------------------------------------------------
// Meshes

// Adds the quad a-b-c-d facing the side of `normal`, whichever way round
// the corners were given.
void addFacingQuad(Mesh& m, std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                   Vector3 normal) {
    // The cross product of a-b and a-c tells which side the given order faces. When that is the
    // wrong side, b and d change places, which reverses the winding but keeps a and c opposite
    // each other. The vertices must already be in the mesh, and a, b and c must not lie on one
    // line or there is no direction to compare.
    const Vector3 n = Vector3::cross(m.positions[b] - m.positions[a], m.positions[c] - m.positions[a]);
    if (Vector3::dot(n, normal) >= 0)
        m.addQuad(a, b, c, d);
    else
        m.addQuad(a, d, c, b);
}

Mesh moved(Mesh mesh, Vector3 offset) {
    // Shifting positions is enough, as a translation leaves normals unchanged. The mesh arrives by
    // value, so the caller's copy is untouched unless it was moved in.
    for (Vector3& p : mesh.positions) p += offset;
    return mesh;
}

GameObject& addRenderer(GameObject& parent, std::string name, std::shared_ptr<const Mesh> mesh,
                        std::string_view materialName, bool collider) {
    GameObject& o = parent.createChild(std::move(name));
    // The collider must be added first: the next line moves the pointer away and would leave it
    // empty. Both components then share one mesh.
    if (collider) o.addComponent<MeshCollider>(mesh);
    o.addComponent<MeshRenderer>(std::move(mesh), Material::standard(materialName));
    return o;
}

// A mesh built for this object alone, kept without its spare room.
GameObject& addRenderer(GameObject& parent, std::string name, std::shared_ptr<Mesh> mesh,
                        std::string_view materialName, bool collider) {
    mesh->shrinkToFit();
    return addRenderer(parent, std::move(name), std::shared_ptr<const Mesh>(std::move(mesh)), materialName,
                       collider);
}

// A band along the whole road between two offsets from the centre line,
// `lift` above the surface, closed round the loop.
void addBand(Mesh& m, const std::vector<Station>& stations, const Track& track, double from, double to,
             double lift) {
    // Indices start after whatever the mesh already holds, so several bands can go into one mesh;
    // buildMap puts both edge lines into the same one this way.
    const auto first = static_cast<std::uint32_t>(m.vertexCount());
    for (const Station& st : stations) {
        const Vec2 a = st.across(from), b = st.across(to);
        m.addVertex(toVector(track.onSurface(a, lift)), landNormal(track.design, a.x, a.z));
        m.addVertex(toVector(track.onSurface(b, lift)), landNormal(track.design, b.x, b.z));
    }
    const auto n = static_cast<std::uint32_t>(stations.size());
    for (std::uint32_t i = 0; i < n; ++i) {
        // The last station joins back to the first. With first = 0 and i = 2 the quad uses
        // vertices 4, 5, 7 and 6.
        const std::uint32_t j = (i + 1) % n;
        addFacingQuad(m, first + 2 * i, first + 2 * i + 1, first + 2 * j + 1, first + 2 * j, Vector3::up());
    }
}

std::shared_ptr<Mesh> roadSurface(const std::vector<Station>& stations, const Track& track) {
    auto m = std::make_shared<Mesh>();
    const double w = RoadProfile::kHalfWidth;
    // One ring more than there are stations, so that the texture's distance
    // along the road runs on to the full loop instead of jumping back to 0.
    const std::size_t n = stations.size();
    for (std::size_t k = 0; k <= n; ++k) {
        const Station& st = stations[k % n];
        const auto along = static_cast<float>(k == n ? track.lane.length() : st.s);
        const Vec2 a = st.across(-w), b = st.across(w);
        const auto va = m->addVertex(toVector(track.onSurface(a)), landNormal(track.design, a.x, a.z));
        // Texture coordinates are in metres: u runs from 0 at the left edge to the full road width
        // at the right edge, and v is the distance driven. A material therefore keeps its scale on
        // maps of any length.
        m->setUv(va, {0.0f, along});
        const auto vb = m->addVertex(toVector(track.onSurface(b)), landNormal(track.design, b.x, b.z));
        m->setUv(vb, {static_cast<float>(2 * w), along});
    }
    // No wrap is needed here. The extra ring repeats the first station's positions, so the last
    // quad ends on vertices 2n and 2n + 1 and closes the loop.
    for (std::uint32_t i = 0; i < n; ++i)
        addFacingQuad(*m, 2 * i, 2 * i + 1, 2 * i + 3, 2 * i + 2, Vector3::up());
    return m;
}

std::shared_ptr<Mesh> centreDashes(const Track& track) {
    auto m = std::make_shared<Mesh>();
    // A whole number of dashes is fitted and the period adjusted to it, so there is no odd gap at
    // the start line. A 2400 m loop gets 2400 / 12.5 = 192 dashes; rounding also absorbs the tiny
    // error left in the loop's length.
    const int dashes = static_cast<int>(std::lround(track.lane.length() / kDashPeriod));
    const double period = track.lane.length() / dashes;
    for (int k = 0; k < dashes; ++k) {
        const Station a = track.station(period * k);
        const Station b = track.station(period * k + kDashLength);
        // The corners go round the dash: left and right at its start, then right and left at its
        // end. Each dash is one flat quad, short enough that the road hardly bends beneath it.
        const Vec2 p[4] = {a.across(-kDashHalfWidth), a.across(kDashHalfWidth), b.across(kDashHalfWidth),
                           b.across(-kDashHalfWidth)};
        std::uint32_t v[4];
        for (int i = 0; i < 4; ++i)
            v[i] = m->addVertex(toVector(track.onSurface(p[i], kMarkingLift)),
                                landNormal(track.design, p[i].x, p[i].z));
        addFacingQuad(*m, v[0], v[1], v[2], v[3], Vector3::up());
    }
    return m;
}

// The barrier on one side of the road (side -1 left, +1 right): an inner
// face towards the road, a flat top and an outer face, reaching below the
// surface and the ground.
std::shared_ptr<Mesh> barrier(const std::vector<Station>& stations, const Track& track, double side) {
    // Each station adds six vertices, two for each of the three faces. The top edges are stored
    // twice so that each face has its own normal; shared vertices would blend the shading and make
    // the barrier look rounded.
    auto m = std::make_shared<Mesh>();
    const double inner = side * (RoadProfile::kHalfWidth - RoadProfile::kBarrierThickness);
    const double outer = side * RoadProfile::kHalfWidth;
    const double top = RoadProfile::kBarrierHeight;
    const std::size_t n = stations.size();
    for (const Station& st : stations) {
        const Vec2 a = st.across(inner), b = st.across(outer);
        // Points across the road from this barrier: on the right side (+1) it is the reverse of
        // the station's right vector, on the left side (-1) the right vector itself. The outer
        // face uses its opposite.
        const Vector3 towardRoad = toVector(Vec3{-side * st.right.x, 0, -side * st.right.z});
        m->addVertex(toVector(track.onSurface(a, -0.2)), towardRoad);
        m->addVertex(toVector(track.onSurface(a, top)), towardRoad);
        m->addVertex(toVector(track.onSurface(a, top)), Vector3::up());
        m->addVertex(toVector(track.onSurface(b, top)), Vector3::up());
        m->addVertex(toVector(track.onSurface(b, top)), -towardRoad);
        m->addVertex(toVector(track.onSurface(b, -0.5)), -towardRoad);
    }
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::uint32_t j = static_cast<std::uint32_t>((i + 1) % n);
        const Vector3 towardRoad =
            toVector(Vec3{-side * stations[i].right.x, 0, -side * stations[i].right.z});
        for (std::uint32_t f = 0; f < 3; ++f) {
            // Face f owns vertices 2f and 2f + 1 of its station. For the top face (f = 1) between
            // stations 0 and 1 this gives a = 2, b = 3, c = 9 and d = 8. The last station wraps to
            // the first, which works without an extra ring because no texture distance is stored.
            const std::uint32_t a = 6 * i + 2 * f, b = a + 1, c = 6 * j + 2 * f + 1, d = c - 1;
            const Vector3 facing = f == 0 ? towardRoad : f == 1 ? Vector3::up() : -towardRoad;
            addFacingQuad(*m, a, b, c, d, facing);
        }
    }
    return m;
}

// ---------------------------------------------------------------------------
// Terrain

// The terrain's rolling noise at the corners of its grid. A corner's x and
// z are whole metres, so x + z and x - 2z are exact and alike along a
// diagonal: every sine below is taken once per column, row or diagonal,
// and each corner's sum is the one its own sines would give.
class TerrainNoise {
public:
    TerrainNoise(double x0, double z0, int columns, int rows, double cell) : rows_(rows) {
        for (int i = 0; i <= columns; ++i) {
            const double x = x0 + i * cell;
            hillX_.push_back(std::sin(x / 173.0 + 0.3));
            duneX_.push_back(std::sin(x / 310.0 + 1.0));
        }
        for (int j = 0; j <= rows; ++j) {
            const double z = z0 + j * cell;
            hillZ_.push_back(std::cos(z / 211.0 - 1.2));
            duneZ_.push_back(0.8 * std::sin(z / 130.0));
        }
        for (int k = 0; k <= columns + rows; ++k) hillSum_.push_back(std::sin(((x0 + k * cell) + z0) / 97.0 + 2.1));
        for (int k = -2 * rows; k <= columns; ++k) hillDiff_.push_back(std::sin(((x0 + k * cell) - 2.0 * z0) / 61.0));
    }

    // Smooth rolling noise in [0, 1] at corner (i, j).
    [[nodiscard]] double hills(int i, int j) const {
        const double v = 0.6 * hillX_[index(i)] * hillZ_[index(j)] + 0.25 * hillSum_[index(i + j)] +
                         0.15 * hillDiff_[index(i - 2 * j + 2 * rows_)];
        return 0.5 + 0.5 * v;
    }
    // Wind-blown ridges in [0, 1] at corner (i, j), at (x, z).
    [[nodiscard]] double dunes(int i, int j, double x, double z) const {
        const double ridge = 0.5 + 0.5 * std::sin((0.8 * x + 0.6 * z) / 45.0 + duneZ_[index(j)]);
        return ridge * ridge * (0.65 + 0.35 * duneX_[index(i)]);
    }

private:
    static std::size_t index(int k) { return static_cast<std::size_t>(k); }
    int rows_;
    std::vector<double> hillX_, hillZ_, hillSum_, hillDiff_, duneX_, duneZ_;
};

// Height of the terrain above the land at corner (i, j), at (x, z),
// `distance` from the road.
double relief(Location location, const TerrainNoise& noise, int i, int j, double x, double z, double distance,
              bool insideLoop) {
    const double w = smoothstep(kReliefStart, kReliefEnd, distance);
    switch (location) {
        case Location::Spring: return 16.0 * w * noise.hills(i, j);
        case Location::Ocean: return insideLoop ? 4.0 * w * noise.hills(i, j) : -16.0 * w;
        case Location::Snow: return w * (insideLoop ? 110.0 : 70.0) * (0.55 + 0.45 * noise.hills(i, j));
        case Location::Desert: return 8.0 * w * noise.dunes(i, j, x, z);
    }
    return 0.0;
}

struct Terrain {
    double x0 = 0, z0 = 0;        // corner of the grid
    int columns = 0, rows = 0;    // cells
    std::vector<double> heights;  // (columns + 1) x (rows + 1), row by row

    [[nodiscard]] double at(int i, int j) const {
        // A row holds one corner more than there are cells, hence columns + 1. Valid indices run
        // from 0 to columns and from 0 to rows inclusive.
        return heights[static_cast<std::size_t>(j * (columns + 1) + i)];
    }
    [[nodiscard]] Vec2 corner(int i, int j) const { return {x0 + i * kCell, z0 + j * kCell}; }
    [[nodiscard]] bool contains(Vec2 p, double margin) const {
        return p.x > x0 + margin && p.z > z0 + margin && p.x < x0 + columns * kCell - margin &&
               p.z < z0 + rows * kCell - margin;
    }
    // Height of the ground mesh itself: each cell is split along the
    // diagonal from its (i, j) corner to its (i + 1, j + 1) corner.
    [[nodiscard]] double heightAt(Vec2 p) const {
        // The tiny amount taken off the upper limit keeps i at most columns - 1, so that corner i
        // + 1 exists even for a point on the far edge. Points outside the grid get the height of
        // the nearest edge.
        const double gx = std::clamp((p.x - x0) / kCell, 0.0, columns - 1e-9);
        const double gz = std::clamp((p.z - z0) / kCell, 0.0, rows - 1e-9);
        const int i = static_cast<int>(gx), j = static_cast<int>(gz);
        const double fx = gx - i, fz = gz - j;
        const double ha = at(i, j), hb = at(i + 1, j), hc = at(i + 1, j + 1), hd = at(i, j + 1);
        // Chooses the triangle the point lies in. With corner heights ha = 0, hb = 1, hc = 2, hd =
        // 4 and a point at fx = 0.25, fz = 0.75, the first formula gives (2 - 4) * 0.25 + 4 * 0.75
        // = 2.5. The split must match the one in the ground mesh, or props would hover or sink on
        // uneven cells.
        if (fz > fx) return ha + (hc - hd) * fx + (hd - ha) * fz;
        return ha + (hb - ha) * fx + (hc - hb) * fz;
    }
    [[nodiscard]] Vector3 normal(int i, int j) const {
        // At the rim one neighbour is missing, so the index is held at the edge and the difference
        // is divided by the real span: 50 m inside the grid, 25 m at its border. Neighbours come
        // from the whole grid, not from one tile, so adjoining tiles agree on the normals along
        // their seam.
        const int il = std::max(i - 1, 0), ir = std::min(i + 1, columns);
        const int jl = std::max(j - 1, 0), jr = std::min(j + 1, rows);
        const double dx = (at(ir, j) - at(il, j)) / ((ir - il) * kCell);
        const double dz = (at(i, jr) - at(i, jl)) / ((jr - jl) * kCell);
        return Vector3(static_cast<float>(-dx), 1.0f, static_cast<float>(-dz)).normalized();
    }
};

Terrain shapeTerrain(const Track& track, const std::vector<Vec2>& centreLine,
                     const std::vector<Vec2>& lanePolygon) {
    double minX = 1e300, maxX = -1e300, minZ = 1e300, maxZ = -1e300;
    for (const Vec2& p : centreLine) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minZ = std::min(minZ, p.z);
        maxZ = std::max(maxZ, p.z);
    }
    const double tile = kCell * kCellsPerTile;
    const double reach = kGroundMargin + RoadProfile::kHalfWidth;
    Terrain t;
    t.x0 = std::floor((minX - reach) / tile) * tile;
    t.z0 = std::floor((minZ - reach) / tile) * tile;
    t.columns = static_cast<int>(std::ceil((maxX + reach - t.x0) / tile)) * kCellsPerTile;
    t.rows = static_cast<int>(std::ceil((maxZ + reach - t.z0) / tile)) * kCellsPerTile;

    const road::SegmentGrid nearRoad(centreLine, 50.0);
    const TerrainNoise noise(t.x0, t.z0, t.columns, t.rows, kCell);
    const Location location = entry(track.design).location;
    t.heights.resize(static_cast<std::size_t>((t.columns + 1) * (t.rows + 1)));
    for (int j = 0; j <= t.rows; ++j) {
        const road::LoopCrossings row(lanePolygon, t.corner(0, j).z);
        for (int i = 0; i <= t.columns; ++i) {
            const Vec2 p = t.corner(i, j);
            const double d = nearRoad.distance(p, kReliefEnd);
            const bool inside = d > kReliefStart && row.inside(p.x);
            t.heights[static_cast<std::size_t>(j * (t.columns + 1) + i)] =
                track.height(p) - kGroundDrop + relief(location, noise, i, j, p.x, p.z, d, inside);
        }
    }
    return t;
}

std::string_view groundMaterial(Location location) {
    switch (location) {
        case Location::Spring: return material::kGrass;
        case Location::Ocean: return material::kSand;
        case Location::Snow: return material::kSnow;
        case Location::Desert: return material::kSand;
    }
    return material::kGrass;
}

// A light tint over the ground's material: patches of lighter and darker
// ground, and bare rock on the steep snow slopes. The two waves across z
// come in from a row's TintRow.
struct TintRow {
    double shift, scale;
    explicit TintRow(double z) : shift(std::cos(z / 29.0)), scale(std::cos(z / 41.0 - 0.5)) {}
};

MaterialColor groundTint(Location location, Vec2 p, const TintRow& row, Vector3 normal) {
    const float v = static_cast<float>(0.94 + 0.06 * std::sin(p.x / 37.0 + row.shift) * row.scale);
    if (location == Location::Snow && normal.y < 0.85f) {
        const float rock = std::clamp((0.85f - normal.y) / 0.15f, 0.0f, 1.0f);
        const float g = v * (1.0f - 0.45f * rock);
        return {g, g, g * (1.0f - 0.02f * rock), 1.0f};
    }
    return {v, v, v, 1.0f};
}

void buildGround(GameObject& root, const Terrain& t, Location location) {
    GameObject& ground = root.createChild("Ground");
    const std::string_view materialName = groundMaterial(location);
    std::vector<TintRow> tintRows;
    for (int j = 0; j <= t.rows; ++j) tintRows.emplace_back(t.corner(0, j).z);
    for (int tj = 0; tj < t.rows / kCellsPerTile; ++tj) {
        for (int ti = 0; ti < t.columns / kCellsPerTile; ++ti) {
            const int i0 = ti * kCellsPerTile, j0 = tj * kCellsPerTile;
            const Vec2 centre = t.corner(i0 + kCellsPerTile / 2, j0 + kCellsPerTile / 2);
            auto m = std::make_shared<Mesh>();
            for (int j = j0; j <= j0 + kCellsPerTile; ++j) {
                for (int i = i0; i <= i0 + kCellsPerTile; ++i) {
                    const Vec2 p = t.corner(i, j);
                    const Vector3 n = t.normal(i, j);
                    const auto v =
                        m->addVertex(toVector(Vec3{p.x - centre.x, t.at(i, j), p.z - centre.z}), n);
                    m->setColor(v, groundTint(location, p, tintRows[static_cast<std::size_t>(j)], n));
                }
            }
            const auto row = static_cast<std::uint32_t>(kCellsPerTile + 1);
            for (std::uint32_t j = 0; j < kCellsPerTile; ++j) {
                for (std::uint32_t i = 0; i < kCellsPerTile; ++i) {
                    const std::uint32_t a = j * row + i;
                    addFacingQuad(*m, a, a + 1, a + row + 1, a + row, Vector3::up());
                }
            }
            GameObject& tileObject =
                addRenderer(ground, "Tile " + std::to_string(ti) + " " + std::to_string(tj), std::move(m),
                            materialName, true);
            tileObject.transform().setLocalPosition(toVector(centre, 0.0));
            // Wheel rays find the few triangles of the cell under them.
            tileObject.getComponent<MeshCollider>()->rayGridCell = static_cast<float>(kCell);
        }
    }
}

// The sea over every cell whose ground dips near or below the water line,
// one quad for each run of such cells along a row.
std::shared_ptr<Mesh> waterSurface(const Terrain& t) {
    auto m = std::make_shared<Mesh>();
    auto wet = [&](int i, int j) {
        // One low corner is enough, and the half metre of allowance carries the sheet a little way
        // under the beach. The shoreline is then formed by the ground rising through the water
        // instead of by the stepped edge of the cells.
        return std::min({t.at(i, j), t.at(i + 1, j), t.at(i, j + 1), t.at(i + 1, j + 1)}) < kWaterLevel + 0.5;
    };
    for (int j = 0; j < t.rows; ++j) {
        for (int i = 0; i < t.columns;) {
            if (!wet(i, j)) {
                ++i;
                continue;
            }
            // Extends the run to the first dry cell. If cells 3 to 6 are wet, end becomes 7 and a
            // single quad spans corners 3 to 7; the row then goes on from end, so no cell is
            // covered twice.
            int end = i + 1;
            while (end < t.columns && wet(end, j)) ++end;
            std::uint32_t v[4];
            const int ci[4] = {i, end, end, i}, cj[4] = {j, j, j + 1, j + 1};
            for (int k = 0; k < 4; ++k)
                v[k] = m->addVertex(toVector(t.corner(ci[k], cj[k]), kWaterLevel), Vector3::up());
            addFacingQuad(*m, v[0], v[1], v[2], v[3], Vector3::up());
            i = end;
        }
    }
    return m;
}

// ---------------------------------------------------------------------------
// Scenery

struct PropPart {
    const char* name;  // child object name; nullptr: on the prop object itself
    std::shared_ptr<const Mesh> mesh;
    std::string_view materialName;
};

struct PropKind {
    const char* name;
    std::vector<PropPart> parts;
    double weight;         // how often it is chosen, relative to the others
    double sink;           // how far it is set into the ground
    // Filled in by propKinds from the finished meshes; the builder functions below leave it at 0.
    double footprint = 0;  // furthest reach of its meshes from its axis
};

std::shared_ptr<const Mesh> share(Mesh m) {
    m.shrinkToFit();
    return std::make_shared<const Mesh>(std::move(m));
}

PropKind broadleafTree(double s) {
    const auto f = static_cast<float>(s);
    Mesh crown = moved(makeCylinder(1.4f * f, 2.6f * f, 1.6f * f, 9), {0, 2.6f * f, 0});
    // The upper cone begins at 4.2, which is where the lower part ends (2.6 + 1.6), and both have
    // radius 2.6 there, so the crown has no step. Every dimension is multiplied by f, so the fit
    // holds at each size.
    crown.append(makeCylinder(2.6f * f, 0.0f, 3.8f * f, 9), Quaternion::identity(), {0, 4.2f * f, 0});
    return {"Tree",
            {{"Trunk", share(makeCylinder(0.28f * f, 0.22f * f, 3.2f * f, 7)), material::kTreeTrunk},
             {"Foliage", share(std::move(crown)), material::kFoliage}},
            1.0,
            0.1};
}

PropKind pine(double s) {
    const auto f = static_cast<float>(s);
    // Three tapering layers start at 1.8, 3.8 and 5.8 and are 4.5, 3.8 and 3.2 high, so each
    // reaches into the next. The 2.6 high trunk ends inside the lowest one.
    Mesh needles = moved(makeCylinder(3.0f * f, 0.0f, 4.5f * f, 8), {0, 1.8f * f, 0});
    needles.append(makeCylinder(2.3f * f, 0.0f, 3.8f * f, 8), Quaternion::identity(), {0, 3.8f * f, 0});
    needles.append(makeCylinder(1.5f * f, 0.0f, 3.2f * f, 8), Quaternion::identity(), {0, 5.8f * f, 0});
    return {"Pine",
            {{"Trunk", share(makeCylinder(0.3f * f, 0.2f * f, 2.6f * f, 6)), material::kTreeTrunk},
             {"Needles", share(std::move(needles)), material::kFoliage}},
            1.0,
            0.1};
}

PropKind palm(double s) {
    const auto f = static_cast<float>(s);
    const float height = 7.5f * f;
    const Quaternion lean = Quaternion::angleAxis(7.0f, Vector3::forward());
    Mesh trunk;
    trunk.append(makeCylinder(0.28f * f, 0.18f * f, height, 7), lean);
    // The top of the trunk after leaning. The leaves are attached here, not straight above the
    // root, or they would hang beside the tilted trunk.
    const Vector3 crown = lean * Vector3{0, height, 0};
    // Shifted by half its length so that one end sits at the pivot and the leaf reaches outward
    // when it is turned.
    const Mesh leaf = moved(makeBox({0.9f * f, 0.1f * f, 3.6f * f}), {0, 0, 1.8f * f});
    Mesh leaves;
    for (int k = 0; k < 7; ++k) {
        // The right-hand rotation acts first: the leaf is tilted by 28 degrees and then swung
        // round the trunk in steps of 360 / 7 degrees. In the opposite order the leaves would not
        // droop evenly.
        const Quaternion q = Quaternion::angleAxis(360.0f / 7.0f * static_cast<float>(k), Vector3::up()) *
                             Quaternion::angleAxis(28.0f, Vector3::right());
        leaves.append(leaf, q, crown);
    }
    return {"Palm",
            {{"Trunk", share(std::move(trunk)), material::kTreeTrunk},
             {"Leaves", share(std::move(leaves)), material::kFoliage}},
            1.0,
            0.1};
}

PropKind cactus(double s) {
    const auto f = static_cast<float>(s);
    Mesh m = makeCylinder(0.38f * f, 0.32f * f, 4.2f * f, 8);
    const Quaternion sideways = Quaternion::angleAxis(-90.0f, Vector3::forward());  // +Y to +X
    m.append(makeCylinder(0.24f * f, 0.24f * f, 0.9f * f, 6), sideways, {0, 1.8f * f, 0});
    // The upright part of the arm starts at x = 0.9, the length of the sideways piece, so the two
    // meet at an elbow. The shorter arm on the other side does the same at -0.7.
    m.append(makeCylinder(0.24f * f, 0.2f * f, 1.6f * f, 6), Quaternion::identity(), {0.9f * f, 1.8f * f, 0});
    const Quaternion otherWay = Quaternion::angleAxis(90.0f, Vector3::forward());  // +Y to -X
    m.append(makeCylinder(0.22f * f, 0.22f * f, 0.7f * f, 6), otherWay, {0, 2.5f * f, 0});
    m.append(makeCylinder(0.22f * f, 0.18f * f, 1.2f * f, 6), Quaternion::identity(),
             {-0.7f * f, 2.5f * f, 0});
    return {"Cactus", {{nullptr, share(std::move(m)), material::kCactus}}, 1.0, 0.1};
}

PropKind rock(double s) {
    const auto f = static_cast<float>(s);
    return {
        "Rock", {{nullptr, share(makeCylinder(1.3f * f, 0.7f * f, 1.1f * f, 7)), material::kRock}}, 1.0, 0.3};
}

// The props of a location, each in three sizes.
std::vector<PropKind> propKinds(Location location) {
    struct Choice {
        PropKind (*make)(double);
        double weight;
    };
    std::vector<Choice> choices;
    switch (location) {
        case Location::Spring: choices = {{broadleafTree, 0.85}, {rock, 0.15}}; break;
        case Location::Ocean: choices = {{palm, 0.85}, {rock, 0.15}}; break;
        case Location::Snow: choices = {{pine, 0.85}, {rock, 0.15}}; break;
        case Location::Desert: choices = {{cactus, 0.55}, {rock, 0.45}}; break;
    }
    std::vector<PropKind> kinds;
    for (const Choice& c : choices) {
        for (double size : {0.8, 1.0, 1.25}) {
            PropKind k = c.make(size);
            k.weight = c.weight / 3.0;
            for (const PropPart& part : k.parts)
                for (const Vector3& p : part.mesh->positions)
                    k.footprint = std::max(k.footprint, static_cast<double>(std::hypot(p.x, p.z)));
            kinds.push_back(std::move(k));
        }
    }
    return kinds;
}

void buildScenery(GameObject& root, const Track& track, const Terrain& terrain,
                  const std::vector<Vec2>& centreLine) {
    GameObject& scenery = root.createChild("Scenery");
    const Location location = entry(track.design).location;
    if (location == Location::Ocean)
        addRenderer(scenery, "Water", waterSurface(terrain), material::kWater, false);

    const std::vector<PropKind> kinds = propKinds(location);
    double totalWeight = 0;
    for (const PropKind& k : kinds) totalWeight += k.weight;

    const road::SegmentGrid nearRoad(centreLine, 50.0);
    const double clear = RoadProfile::kHalfWidth + RoadProfile::kSceneryClearance;
    Xorshift rng(track.design.seed);
    std::vector<std::pair<Vec2, double>> placed;  // position, footprint
    const int wanted = track.design.sceneryCount;
    int count = 0;
    for (int attempt = 0; attempt < wanted * 20 && count < wanted; ++attempt) {
        double pick = rng.unit() * totalWeight;
        const PropKind* kind = &kinds.back();
        for (const PropKind& k : kinds) {
            if (pick < k.weight) {
                kind = &k;
                break;
            }
            pick -= k.weight;
        }
        // Mostly near the road, where they are seen, on either side.
        const Station st = track.station(rng.unit() * track.lane.length());
        const double side = rng.unit() < 0.5 ? -1.0 : 1.0;
        const double u = rng.unit();
        const double yaw = rng.unit() * 360.0;
        const Vec2 p = st.across(side * (clear + kind->footprint + 1.0 + 200.0 * u * u));
        if (!terrain.contains(p, kCell)) continue;
        // One metre spare for the chords of the centre line.
        if (nearRoad.distance(p, clear + kind->footprint + 1.0) < clear + kind->footprint + 1.0) continue;
        const double ground = terrain.heightAt(p);
        if (location == Location::Ocean && ground < kWaterLevel + 0.4) continue;
        const bool crowded = std::any_of(placed.begin(), placed.end(), [&](const auto& other) {
            const double dx = other.first.x - p.x, dz = other.first.z - p.z;
            const double reach = 0.8 * (kind->footprint + other.second);
            // The squares settle all but a hair's breadth from the reach.
            const double square = dx * dx + dz * dz, reachSquare = reach * reach;
            if (square > reachSquare * (1.0 + 1e-12)) return false;
            if (square < reachSquare * (1.0 - 1e-12)) return true;
            return std::hypot(dx, dz) < reach;
        });
        if (crowded) continue;
        placed.emplace_back(p, kind->footprint);

        GameObject& prop = scenery.createChild(std::string(kind->name) + " " + std::to_string(count++));
        prop.transform().setLocalPosition(toVector(p, ground - kind->sink));
        prop.transform().setLocalRotation(Quaternion::angleAxis(static_cast<float>(yaw), Vector3::up()));
        for (const PropPart& part : kind->parts) {
            if (part.name) {
                addRenderer(prop, part.name, part.mesh, part.materialName, false);
            } else {
                prop.addComponent<MeshRenderer>(part.mesh, Material::standard(part.materialName));
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Waypoints

void buildWaypoints(GameObject& root, const Track& track) {
    GameObject& lane1 = root.createChild("Waypoints");
    GameObject& lane2 = root.createChild("Waypoints2");
    auto& first = lane1.addComponent<WaypointContainer>();
    auto& second = lane2.addComponent<WaypointContainer>();
    // Both lanes get one waypoint per step from the same station, so index k means the same place
    // along the road in either container.
    const int n = track.design.waypointCount;
    first.waypoints.reserve(static_cast<std::size_t>(n));
    second.waypoints.reserve(static_cast<std::size_t>(n));
    for (int k = 0; k < n; ++k) {
        const Station st = track.station(track.spacing * k);
        // The facing is the line from 1 m behind to 1 m ahead, heights included, so it follows the
        // slope as well as the bend. At k = 0 this asks for the point at -1 m, so pointAt must
        // accept distances before the start of the loop.
        const Vec3 ahead = track.lane.pointAt(st.s + 1.0), behind = track.lane.pointAt(st.s - 1.0);
        const Quaternion facing = Quaternion::lookRotation(
            toVector(Vec3{ahead.x - behind.x, ahead.y - behind.y, ahead.z - behind.z}));
        const double half = RoadProfile::kLaneWidth * 0.5;
        GameObject& a = lane1.createChild("Waypoint " + std::to_string(k));
        a.transform().setLocalPosition(toVector(track.onSurface(st.across(half))));
        a.transform().setLocalRotation(facing);
        first.waypoints.push_back(&a);
        GameObject& b = lane2.createChild("Lane2 Waypoint " + std::to_string(k));
        b.transform().setLocalPosition(toVector(track.onSurface(st.across(-half))));
        // The second lane gets the same facing as the first, and its list runs in the same order,
        // so both containers describe traffic in one direction.
        b.transform().setLocalRotation(facing);
        second.waypoints.push_back(&b);
    }
}

}  // namespace

std::vector<MapInfo> mapInfos() {
    std::vector<MapInfo> out;
    for (const MapDesign& d : designs()) out.push_back(mapInfo(d.number));
    return out;
}

MapInfo mapInfo(int mapNumber) {
    const MapDesign& d = design(mapNumber);
    MapInfo info;
    info.number = d.number;
    info.rootName = entry(d).rootName;
    info.location = locationEntry(entry(d).location).name;
    info.shape = d.shape;
    info.waypointCount = d.waypointCount;
    info.loopLength = kWaypointSpacing * static_cast<float>(d.waypointCount);
    info.origin = {static_cast<float>(d.originX), 0.0f, 0.0f};
    return info;
}

GameObject& buildMap(Scene& scene, int mapNumber) {
    const MapDesign& d = design(mapNumber);
    const Track track = layOut(d);

    GameObject& root = scene.createObject(entry(d).rootName);
    root.addComponent<Environment>(environmentOf(entry(d).location));
    root.transform().setPosition({static_cast<float>(d.originX), 0.0f, 0.0f});
    buildWaypoints(root, track);

    std::vector<Station> stations;
    stations.reserve(static_cast<std::size_t>(track.stationCount()));
    for (int i = 0; i < track.stationCount(); ++i) stations.push_back(track.stationAt(i));
    std::vector<Vec2> centreLine, lanePolygon;
    for (const Station& st : stations) centreLine.push_back(st.across(0.0));
    for (int i = 0; i < track.stationCount(); i += kStationsPerWaypoint)
        lanePolygon.push_back(stations[static_cast<std::size_t>(i)].lane);

    GameObject& roadObject = root.createChild("Road");
    const std::shared_ptr<Mesh> built = roadSurface(stations, track);
    built->shrinkToFit();
    const std::shared_ptr<const Mesh> surface = built;
    roadObject.addComponent<MeshCollider>(surface).rayGridCell = kRayGridCell;
    roadObject.addComponent<MeshRenderer>(surface, Material::standard(material::kAsphalt));
    addRenderer(roadObject, "Lane Markings", centreDashes(track), material::kLaneMarking, false);
    auto edges = std::make_shared<Mesh>();
    const double edge = RoadProfile::kLaneWidth;
    addBand(*edges, stations, track, -edge - kEdgeLineHalfWidth, -edge + kEdgeLineHalfWidth, kMarkingLift);
    addBand(*edges, stations, track, edge - kEdgeLineHalfWidth, edge + kEdgeLineHalfWidth, kMarkingLift);
    addRenderer(roadObject, "Edge Lines", std::move(edges), material::kLaneMarking, false);

    GameObject& barriers = root.createChild("Barriers");
    for (const auto& [name, side] : {std::pair{"Barrier Left", -1.0}, std::pair{"Barrier Right", 1.0}}) {
        GameObject& o = addRenderer(barriers, name, barrier(stations, track, side), material::kBarrier, true);
        o.getComponent<MeshCollider>()->rayGridCell = kRayGridCell;
    }

    const Terrain terrain = shapeTerrain(track, centreLine, lanePolygon);
    buildGround(root, terrain, entry(d).location);
    buildScenery(root, track, terrain, centreLine);
    return root;
}

}  // namespace ot
