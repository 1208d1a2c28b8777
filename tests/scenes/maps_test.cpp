/*
 * Builds the five race maps and measures what comes out: waypoints, lanes, meshes and colliders.
 * The parameterised tests run once per row of kMaps, on maps they build for themselves, and hold
 * the map to that row's limits; the plain tests after them put all five maps in one scene and try
 * numbers outside 1 to 5. Helpers turn the objects into world-space points and triangles, so the
 * checks work on the finished geometry. The road is a closed loop, which is why waypoint indices
 * wrap modulo the count.
 */
#include "scenes/maps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <optional>
#include <ostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/mesh.h"
#include "platform/physics/collider.h"
#include "platform/engine/scene.h"
#include "platform/vehicle/waypoint_container.h"

namespace ot {
namespace {

// What each map must offer the races run on it.
struct Requirement {
    int number;
    const char* location;
    int minWaypoints;
    float minTurnRadius;
    const char* groundMaterial;
};

// GoogleTest finds this through argument-dependent lookup and prints a failing parameter as
// "Level3" instead of raw bytes.
void PrintTo(const Requirement& r, std::ostream* os) { *os << "Level" << r.number; }

// Map 3 may be shorter and tighter than the others, and it shares its location with map 1.
const Requirement kMaps[] = {
    {1, "Spring", 80, 120.0f, "grass"}, {2, "Ocean", 130, 120.0f, "sand"}, {3, "Spring", 40, 90.0f, "grass"},
    {4, "Snow", 80, 120.0f, "snow"},    {5, "Desert", 90, 120.0f, "sand"},
};

// The values are positional, so a change in the order of EngineOptions needs a matching change
// here.
EngineOptions testOptions() {
    return EngineOptions{
        std::filesystem::temp_directory_path() / "overtake-maps-test", "English", 0, {}, false};
}

// Members are initialised in the order they are declared: the engine, then the scene that needs
// it, then the root that buildMap() puts in the scene. Moving root up would call buildMap() on a
// scene that does not exist yet. References into the map last only as long as this object.
struct BuiltMap {
    explicit BuiltMap(int n) : root(buildMap(scene, n)) {}
    Engine engine{testOptions()};
    Scene scene{"T", engine};
    GameObject& root;
};

float flatDistance(Vector3 a, Vector3 b) { return std::hypot(a.x - b.x, a.z - b.z); }

// Distance in the ground plane from p to the closed polyline through `loop`.
float distanceToLoop(Vector3 p, const std::vector<Vector3>& loop) {
    // Projects p on each segment, including the one from the last point back to the first, and
    // clamps t so that a point past an end is measured to that end. For a = (0, 0), b = (50, 0)
    // and p = (60, 10) in x and z, t is 1.2, becomes 1, and the distance is hypot(10, 10), about
    // 14.1. Neighbouring points must differ in the plane, or len2 is 0. An empty loop gives 1e30.
    float best = 1e30f;
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Vector3 a = loop[i], b = loop[(i + 1) % loop.size()];
        const float dx = b.x - a.x, dz = b.z - a.z;
        const float len2 = dx * dx + dz * dz;
        const float t = std::clamp(((p.x - a.x) * dx + (p.z - a.z) * dz) / len2, 0.0f, 1.0f);
        best = std::min(best, std::hypot(p.x - (a.x + t * dx), p.z - (a.z + t * dz)));
    }
    return best;
}

std::vector<Vector3> positions(const WaypointContainer& c) {
    std::vector<Vector3> out;
    for (const GameObject* w : c.waypoints) out.push_back(w->transform().position());
    return out;
}

// Throws where a part is absent, so a test fails with the part's name and not on a null pointer.
WaypointContainer& container(const GameObject& root, const char* name) {
    const GameObject* o = root.findChild(name);
    if (!o) throw std::runtime_error(std::string("no ") + name);
    auto* c = o->getComponent<WaypointContainer>();
    if (!c) throw std::runtime_error(std::string("no container on ") + name);
    return *c;
}

// Rotation first, then translation; scale is not applied, so the result holds for unscaled objects
// only.
std::vector<Vector3> worldVertices(const MeshRenderer& r) {
    const Quaternion q = r.transform().rotation();
    const Vector3 t = r.transform().position();
    std::vector<Vector3> out;
    for (const Vector3& p : r.mesh->positions) out.push_back(q * p + t);
    return out;
}

std::vector<MeshRenderer*> renderersUnder(const GameObject& o) {
    std::vector<MeshRenderer*> out;
    o.getComponentsInChildren(out);
    return out;
}

using Triangle = std::array<Vector3, 3>;

std::vector<Triangle> worldTriangles(const std::vector<MeshRenderer*>& renderers) {
    std::vector<Triangle> out;
    for (const MeshRenderer* r : renderers) {
        const std::vector<Vector3> v = worldVertices(*r);
        const auto& idx = r->mesh->indices;
        for (std::size_t t = 0; t < idx.size(); t += 3)
            out.push_back({v[idx[t]], v[idx[t + 1]], v[idx[t + 2]]});
    }
    return out;
}

// Height of the highest triangle right above or below (x, z).
std::optional<float> heightAt(const std::vector<Triangle>& triangles, float x, float z) {
    // Barycentric weights in the x-z plane decide whether a triangle covers the point, then blend
    // the corner heights. For a = (0, 1, 0), b = (10, 3, 0), c = (0, 1, 10) and the point (5, 0),
    // den is 100 and the weights are 0.5, 0.5 and 0, so y = 2. No covering triangle gives an empty
    // result.
    std::optional<float> best;
    for (const auto& [a, b, c] : triangles) {
        const float den = (b.z - c.z) * (a.x - c.x) + (c.x - b.x) * (a.z - c.z);
        // den is twice the triangle's signed area seen from above; near zero the triangle stands
        // upright and has no single height there.
        if (std::fabs(den) < 1e-9f) continue;
        const float l0 = ((b.z - c.z) * (x - c.x) + (c.x - b.x) * (z - c.z)) / den;
        const float l1 = ((c.z - a.z) * (x - c.x) + (a.x - c.x) * (z - c.z)) / den;
        const float l2 = 1.0f - l0 - l1;
        // The small slack keeps a point on the edge between two triangles from falling through
        // both.
        if (l0 < -1e-5f || l1 < -1e-5f || l2 < -1e-5f) continue;
        const float y = l0 * a.y + l1 * b.y + l2 * c.y;
        if (!best || y > *best) best = y;
    }
    return best;
}

class MapTest : public ::testing::TestWithParam<Requirement> {};

TEST_P(MapTest, HasItsRootBothLanesAndNamedWaypoints) {
    const Requirement& req = GetParam();
    BuiltMap map(req.number);
    const std::string rootName = "Level" + std::to_string(req.number);
    EXPECT_EQ(map.root.name, rootName);
    EXPECT_EQ(map.scene.findByPath(rootName), &map.root);

    const MapInfo info = mapInfo(req.number);
    EXPECT_EQ(info.rootName, rootName);
    EXPECT_EQ(info.location, req.location);
    EXPECT_FLOAT_EQ(info.loopLength, 50.0f * static_cast<float>(info.waypointCount));

    const WaypointContainer& lane1 = container(map.root, "Waypoints");
    const WaypointContainer& lane2 = container(map.root, "Waypoints2");
    ASSERT_GE(static_cast<int>(lane1.waypoints.size()), req.minWaypoints);
    ASSERT_EQ(lane1.waypoints.size(), lane2.waypoints.size());
    EXPECT_EQ(static_cast<int>(lane1.waypoints.size()), info.waypointCount);
    EXPECT_LT(lane1.waypoints.size(), 200u);
    for (std::size_t k = 0; k < lane1.waypoints.size(); ++k) {
        const std::string name = "Waypoint " + std::to_string(k);
        ASSERT_EQ(lane1.waypoints[k]->name, name);
        EXPECT_EQ(lane1.waypoints[k]->parent(), map.root.findChild("Waypoints"));
        EXPECT_EQ(lane2.waypoints[k]->parent(), map.root.findChild("Waypoints2"));
        // Both lanes sit under one root, so the second lane's names must differ for a search by
        // name to be unambiguous.
        EXPECT_NE(lane2.waypoints[k]->name, name);
        // A search by name finds the reference lane's waypoint only.
        EXPECT_EQ(map.root.findDescendant(name), lane1.waypoints[k]);
        EXPECT_EQ(map.scene.find(name), lane1.waypoints[k]);
    }
}

TEST_P(MapTest, ReferenceLaneIsAClosedGentleLoopWithWaypointsEvery50m) {
    const Requirement& req = GetParam();
    BuiltMap map(req.number);
    const std::vector<Vector3> w = positions(container(map.root, "Waypoints"));
    const std::size_t n = w.size();
    float minRadius = 1e30f;
    for (std::size_t k = 0; k < n; ++k) {
        const Vector3 a = w[(k + n - 1) % n], b = w[k], c = w[(k + 1) % n];
        // 50 m of arc; the chord is a little shorter on a curve. k = 0 checks
        // the closing segment from the last waypoint.
        const float chord = Vector3::distance(a, b);
        // On a turn of radius 120, 50 m of arc has a chord of 240 * sin(50 / 240), about 49.64,
        // which leaves a little room above this limit.
        EXPECT_GT(chord, 49.5f) << "before waypoint " << k;
        EXPECT_LT(chord, 50.01f) << "before waypoint " << k;
        EXPECT_LE(std::fabs(b.y - a.y) / 50.0f, 0.03f) << "grade before waypoint " << k;
        // Radius of the circle through three neighbours, in the ground plane.
        const float ab = flatDistance(a, b), bc = flatDistance(b, c), ca = flatDistance(c, a);
        // cross is twice the triangle's area, so the product of the sides over 2 * cross is the
        // circle's radius: sides 3, 4 and 5 have cross 12 and give 60 / 24 = 2.5. Three points in
        // line have no such circle and are skipped.
        const float cross = std::fabs((b.x - a.x) * (c.z - a.z) - (b.z - a.z) * (c.x - a.x));
        if (cross > 1e-6f) minRadius = std::min(minRadius, ab * bc * ca / (2.0f * cross));
    }
    EXPECT_GE(minRadius, req.minTurnRadius);

    // No two parts of the road come near each other: waypoints 4 or more
    // apart along the loop stay far more than a road width apart.
    float closest = 1e30f;
    // The bound j + 4 <= i + n leaves out pairs that are close the other way round. With n = 80
    // and i = 0, j runs from 4 to 76; waypoint 77 is only three steps away across the closing
    // segment.
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = i + 4; j < n && j + 4 <= i + n; ++j)
            closest = std::min(closest, flatDistance(w[i], w[j]));
    EXPECT_GT(closest, 8.0f * RoadProfile::kHalfWidth);
}

TEST_P(MapTest, SecondLaneRunsBesideTheReferenceLaneOnItsLeft) {
    BuiltMap map(GetParam().number);
    const WaypointContainer& c1 = container(map.root, "Waypoints");
    const WaypointContainer& c2 = container(map.root, "Waypoints2");
    const std::vector<Vector3> lane1 = positions(c1);
    const std::vector<Vector3> lane2 = positions(c2);
    const std::size_t n = lane1.size();
    for (std::size_t k = 0; k < n; ++k) {
        // Taken from the neighbour behind to the one ahead, which gives the direction at waypoint
        // k even in a turn.
        const Vector3 ahead = lane1[(k + 1) % n] - lane1[(k + n - 1) % n];
        const Vector3 across = lane2[k] - lane1[k];
        EXPECT_NEAR(flatDistance(lane1[k], lane2[k]), RoadProfile::kLaneWidth, 0.05f) << "waypoint " << k;
        EXPECT_NEAR(across.y, 0.0f, 0.15f) << "waypoint " << k;
        // The waypoints face the direction of travel, and the second lane is
        // square to it, on its left.
        const Vector3 forward = c1.waypoints[k]->transform().forward();
        EXPECT_GT(Vector3::dot(forward, ahead.normalized()), 0.99f) << "waypoint " << k;
        EXPECT_EQ(c2.waypoints[k]->transform().forward(), forward) << "waypoint " << k;
        EXPECT_NEAR(Vector3::dot(forward, across.normalized()), 0.0f, 0.01f) << "waypoint " << k;
        // With forward = +z, left is -x and the cross product's y is negative; a lane on the right
        // would make it positive.
        EXPECT_LT(Vector3::cross(forward, across).y, 0.0f) << "waypoint " << k;
        // The second lane is longer than the first on the outside of a turn and shorter on the
        // inside, hence the wider limits around 50.
        const float gap = Vector3::distance(lane2[k], lane2[(k + 1) % n]);
        EXPECT_GT(gap, 45.0f);
        EXPECT_LT(gap, 55.0f);
    }
}

TEST_P(MapTest, RoadBarriersAndGroundAreSolidMeshesWithTheGroundUnderTheRoad) {
    const Requirement& req = GetParam();
    BuiltMap map(req.number);
    const GameObject* road = map.root.findChild("Road");
    ASSERT_NE(road, nullptr);
    const auto* asphalt = road->getComponent<MeshRenderer>();
    const auto* roadCollider = road->getComponent<MeshCollider>();
    ASSERT_TRUE(asphalt && roadCollider);
    EXPECT_EQ(asphalt->material.name, "asphalt");
    EXPECT_FALSE(asphalt->mesh->empty());
    // Sharing the mesh means that cars drive on exactly the surface that is drawn.
    EXPECT_EQ(roadCollider->mesh, asphalt->mesh);
    for (const char* name : {"Lane Markings", "Edge Lines"}) {
        const GameObject* o = road->findChild(name);
        ASSERT_NE(o, nullptr) << name;
        ASSERT_NE(o->getComponent<MeshRenderer>(), nullptr) << name;
        EXPECT_EQ(o->getComponent<MeshRenderer>()->material.name, "lane_marking");
        EXPECT_FALSE(o->getComponent<MeshRenderer>()->mesh->empty());
        // Paint has no collider, so wheels do not ride over it.
        EXPECT_EQ(o->getComponent<MeshCollider>(), nullptr) << name;
    }

    std::vector<const GameObject*> solid;
    for (const char* group : {"Barriers", "Ground"}) {
        const GameObject* g = map.root.findChild(group);
        ASSERT_NE(g, nullptr) << group;
        for (const auto& child : g->children()) solid.push_back(child.get());
    }
    EXPECT_GT(map.root.findChild("Ground")->children().size(), 4u);  // tiles, not one slab
    for (const GameObject* o : solid) {
        const auto* r = o->getComponent<MeshRenderer>();
        const auto* c = o->getComponent<MeshCollider>();
        ASSERT_TRUE(r && c) << o->path();
        EXPECT_FALSE(c->mesh->empty()) << o->path();
        const bool isGround = o->parent()->name == "Ground";
        EXPECT_EQ(r->material.name, isGround ? req.groundMaterial : "barrier") << o->path();
    }

    // At both lanes and both shoulders, the road's surface carries the
    // waypoints and the ground lies a little below it.
    const std::vector<Triangle> ground = worldTriangles(renderersUnder(*map.root.findChild("Ground")));
    const std::vector<Triangle> surfaceTriangles = worldTriangles({const_cast<MeshRenderer*>(asphalt)});
    const std::vector<Vector3> lane1 = positions(container(map.root, "Waypoints"));
    const std::vector<Vector3> lane2 = positions(container(map.root, "Waypoints2"));
    for (std::size_t k = 0; k < lane1.size(); k += 3) {
        // One lane width to the left, so lane1 - step and lane2 + step are the shoulders outside
        // the two lanes.
        const Vector3 step = lane2[k] - lane1[k];
        const Vector3 points[] = {lane1[k], lane2[k], lane1[k] - step, lane2[k] + step};
        for (const Vector3& p : points) {
            const auto surface = heightAt(surfaceTriangles, p.x, p.z);
            const auto below = heightAt(ground, p.x, p.z);
            ASSERT_TRUE(surface && below) << "waypoint " << k;
            EXPECT_NEAR(*surface, p.y, 0.05f) << "waypoint " << k;
            EXPECT_LT(*below, *surface - 0.05f) << "waypoint " << k;
            EXPECT_GT(*below, *surface - 1.0f) << "waypoint " << k;
        }
    }
}

TEST_P(MapTest, BarriersLineBothEdgesAllRoundTheLoop) {
    BuiltMap map(GetParam().number);
    const std::vector<Vector3> lane1 = positions(container(map.root, "Waypoints"));
    const std::vector<Vector3> lane2 = positions(container(map.root, "Waypoints2"));
    const GameObject* barriers = map.root.findChild("Barriers");
    ASSERT_NE(barriers, nullptr);
    std::vector<Vector3> vertices;
    for (const MeshRenderer* r : renderersUnder(*barriers))
        for (const Vector3& v : worldVertices(*r)) vertices.push_back(v);
    // From the centre line to the middle of each barrier.
    const float reach =
        (RoadProfile::kHalfWidth - RoadProfile::kBarrierThickness * 0.5f) / RoadProfile::kLaneWidth;
    for (std::size_t k = 0; k < lane1.size(); ++k) {
        const Vector3 centre = (lane1[k] + lane2[k]) * 0.5f;
        const Vector3 across = lane1[k] - lane2[k];  // one lane width, to the right
        // `across` is one lane width long and reach is a fraction of it: multiplied, they give the
        // distance from the centre line to the middle of the barrier.
        for (const Vector3 edge : {centre + across * reach, centre - across * reach}) {
            float nearest = 1e30f;
            // Takes the nearest mesh vertex, not the nearest surface, so a long barrier piece with
            // few vertices would fail too.
            for (const Vector3& v : vertices) nearest = std::min(nearest, flatDistance(v, edge));
            EXPECT_LT(nearest, 4.0f) << "waypoint " << k;
        }
    }
    // No barrier stands on the lanes. Barriers are four metres from the
    // lanes' centre lines; the waypoint chords cut up to about three metres
    // into that on the inside of the tightest curves.
    for (const Vector3& v : vertices)
        ASSERT_GT(std::min(distanceToLoop(v, lane1), distanceToLoop(v, lane2)),
                  RoadProfile::kLaneWidth * 0.25f);
}

TEST_P(MapTest, SceneryStaysWellOffTheRoadAndIsTheSameEveryBuild) {
    BuiltMap map(GetParam().number);
    const std::vector<Vector3> lane1 = positions(container(map.root, "Waypoints"));
    const std::vector<Vector3> lane2 = positions(container(map.root, "Waypoints2"));
    const GameObject* scenery = map.root.findChild("Scenery");
    ASSERT_NE(scenery, nullptr);
    EXPECT_GT(scenery->children().size(), 100u);
    // Lane centre to the barrier's outer face, plus a margin that also
    // covers the waypoint chords cutting corners.
    const float limit = RoadProfile::kHalfWidth - RoadProfile::kLaneWidth * 0.5f + 3.0f;
    for (const MeshRenderer* r : renderersUnder(*scenery)) {
        for (const Vector3& v : worldVertices(*r)) {
            const float d = std::min(distanceToLoop(v, lane1), distanceToLoop(v, lane2));
            ASSERT_GT(d, limit) << r->gameObject().path() << " reaches " << toString(v);
        }
    }

    // A second build in its own engine has to match child by child, with exact positions. Scenery
    // placed from a clock or a random state carried over from the first build would differ.
    BuiltMap again(GetParam().number);
    const GameObject* other = again.root.findChild("Scenery");
    ASSERT_EQ(other->children().size(), scenery->children().size());
    for (std::size_t i = 0; i < scenery->children().size(); ++i) {
        const GameObject& a = *scenery->children()[i];
        const GameObject& b = *other->children()[i];
        EXPECT_EQ(a.name, b.name);
        EXPECT_EQ(a.transform().position(), b.transform().position()) << a.name;
    }
}

// The suffix must be unique and made of letters, digits or underscores; the tests appear under
// names ending in /Level1 to /Level5.
INSTANTIATE_TEST_SUITE_P(FiveMaps, MapTest, ::testing::ValuesIn(kMaps),
                         [](const auto& info) { return "Level" + std::to_string(info.param.number); });

TEST(MapsTest, TheFiveMapsLieApartInOneScene) {
    Engine engine(testOptions());
    Scene scene("Race", engine);
    std::vector<Bounds> extents;
    const std::vector<MapInfo> infos = mapInfos();
    ASSERT_EQ(infos.size(), 5u);
    for (const MapInfo& info : infos) {
        GameObject& root = buildMap(scene, info.number);
        EXPECT_EQ(root.name, info.rootName);
        EXPECT_EQ(root.transform().position(), info.origin);
        // Grows to the box round the rendered vertices of the map; a collider without a renderer
        // is not covered.
        Bounds b;
        for (const MeshRenderer* r : renderersUnder(root))
            for (const Vector3& v : worldVertices(*r)) b.include(v);
        extents.push_back(b);
    }
    for (std::size_t i = 0; i < extents.size(); ++i) {
        for (std::size_t j = 0; j < i; ++j) {
            // Boxes are apart if a gap separates them on x or on z. Height does not count, so one
            // map above another is an overlap.
            const bool apart = extents[i].max.x < extents[j].min.x || extents[j].max.x < extents[i].min.x ||
                               extents[i].max.z < extents[j].min.z || extents[j].max.z < extents[i].min.z;
            EXPECT_TRUE(apart) << infos[i].rootName << " overlaps " << infos[j].rootName;
        }
    }
    // Each map's waypoints are found under its own root.
    for (const MapInfo& info : infos) {
        const GameObject* root = scene.findByPath(info.rootName);
        ASSERT_NE(root, nullptr);
        // Waypoint names repeat from map to map in this scene. Finding the last index but not the
        // one after it shows that the search stays under the root; one that left it could return a
        // longer map's waypoint.
        EXPECT_NE(root->findDescendant("Waypoint " + std::to_string(info.waypointCount - 1)), nullptr);
        EXPECT_EQ(root->findDescendant("Waypoint " + std::to_string(info.waypointCount)), nullptr);
    }
}

TEST(MapsTest, OnlyMapsOneToFiveExist) {
    Engine engine(testOptions());
    Scene scene("T", engine);
    for (int n : {0, 6, -1}) {
        EXPECT_THROW(buildMap(scene, n), std::out_of_range);
        EXPECT_THROW(mapInfo(n), std::out_of_range);
    }
    // A rejected number leaves nothing behind in the scene.
    EXPECT_TRUE(scene.roots().empty());
}

}  // namespace
}  // namespace ot
