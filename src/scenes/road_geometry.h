#pragma once
// Geometry for laying out closed roads: a smooth closed curve through a few
// control points, arc-length lookups along a closed polyline, and nearest-
// distance queries in the ground plane. Everything here works in doubles;
// map builders convert to engine vectors at the end.

#include <cstddef>
#include <vector>

namespace ot::road {

struct Vec2 {
    double x = 0.0;
    double z = 0.0;
};

struct Vec3 {
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
};

// Dense points of the closed centripetal Catmull-Rom curve through
// `control` (at least three points, no two consecutive ones equal), in
// order, the first point not repeated at the end. Consecutive points are at
// most about `maxStep` apart. The curve passes through every control point,
// never loops or cusps inside a segment, and scaling the control points
// scales the curve exactly.
std::vector<Vec2> closedCatmullRom(const std::vector<Vec2>& control, double maxStep);

// A closed polyline walked by arc length; distances wrap round the loop.
class ClosedPath {
public:
    explicit ClosedPath(std::vector<Vec3> points);

    [[nodiscard]] double length() const { return cumulative_.back(); }
    [[nodiscard]] const std::vector<Vec3>& points() const { return points_; }
    // The point `s` metres along the path from its first point.
    [[nodiscard]] Vec3 pointAt(double s) const;
    // Unit direction of travel in the ground plane at `s`, smoothed over a
    // couple of metres so that it turns gradually from segment to segment.
    [[nodiscard]] Vec2 headingAt(double s) const;

private:
    std::vector<Vec3> points_;
    std::vector<double> cumulative_;  // arc length at each point, plus the whole loop
};

// Distance in the ground plane from a point to the nearest of a set of line
// segments, sped up by a uniform grid of cells.
class SegmentGrid {
public:
    // The segments of the closed polyline `loop` (last point back to first).
    SegmentGrid(const std::vector<Vec2>& loop, double cellSize);

    // Distance to the nearest segment, or `maxDistance` when none is nearer.
    [[nodiscard]] double distance(Vec2 p, double maxDistance) const;

private:
    struct Segment {
        Vec2 a, b;
    };
    [[nodiscard]] std::size_t cellIndex(long cx, long cz) const;

    std::vector<Segment> segments_;
    std::vector<std::vector<std::size_t>> cells_;
    // Per cell: how many rings round it hold no segment at all (the ring
    // distance to the nearest cell that holds one, at most 255), so that a
    // point far from every segment skips those rings unlooked.
    std::vector<unsigned char> clearRings_;
    double cellSize_;
    double originX_ = 0.0, originZ_ = 0.0;
    long columns_ = 0, rows_ = 0;
};

// Distance from p to the segment ab in the ground plane.
double segmentDistance(Vec2 p, Vec2 a, Vec2 b);

// True when p lies inside the closed polyline `loop` (even-odd rule).
bool insideLoop(const std::vector<Vec2>& loop, Vec2 p);

// insideLoop for many points on one line of constant z: the x positions
// where the loop's edges cross that line, found once. inside(x) gives
// exactly what insideLoop gives for (x, z).
class LoopCrossings {
public:
    LoopCrossings(const std::vector<Vec2>& loop, double z);
    [[nodiscard]] bool inside(double x) const;

private:
    std::vector<double> xs_;  // sorted
};

}  // namespace ot::road
