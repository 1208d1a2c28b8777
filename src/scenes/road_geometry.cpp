#include "scenes/road_geometry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

namespace ot::road {

namespace {

Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.z + b.z}; }
Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.z - b.z}; }
Vec2 operator*(Vec2 a, double s) { return {a.x * s, a.z * s}; }
double norm(Vec2 a) { return std::sqrt(a.x * a.x + a.z * a.z); }

// Blend of a and b: a at t = ta, b at t = tb.
Vec2 blend(Vec2 a, Vec2 b, double ta, double tb, double t) {
    // The two weights add up to one. A t outside ta..tb extrapolates along the same line, which
    // Span::at relies on for its outer pairs. Equal ta and tb would divide by zero.
    return a * ((tb - t) / (tb - ta)) + b * ((t - ta) / (tb - ta));
}

// One segment of the curve, between p1 (t1) and p2 (t2).
struct Span {
    Vec2 p0, p1, p2, p3;
    double t0, t1, t2, t3;

    // Six nested blends give the point for t between t1 and t2. At t = t1 both a1 and a2 equal p1,
    // so b1 and the result do too; at t2 the same happens with p2. Neighbouring spans therefore
    // meet exactly at their shared control point.
    [[nodiscard]] Vec2 at(double t) const {
        const Vec2 a1 = blend(p0, p1, t0, t1, t);
        const Vec2 a2 = blend(p1, p2, t1, t2, t);
        const Vec2 a3 = blend(p2, p3, t2, t3, t);
        const Vec2 b1 = blend(a1, a2, t0, t2, t);
        const Vec2 b2 = blend(a2, a3, t1, t3, t);
        return blend(b1, b2, t1, t2, t);
    }
};

}  // namespace

std::vector<Vec2> closedCatmullRom(const std::vector<Vec2>& control, double maxStep) {
    const std::size_t n = control.size();
    if (n < 3) throw std::invalid_argument("a closed curve needs at least three control points");
    std::vector<Vec2> out;
    for (std::size_t i = 0; i < n; ++i) {
        // Adding n - 1 instead of subtracting 1 keeps the unsigned index from wrapping at i = 0.
        // With three control points p0 and p3 are the same point, which is fine because only
        // neighbours have to differ.
        Span s{control[(i + n - 1) % n], control[i], control[(i + 1) % n], control[(i + 2) % n], 0, 0, 0, 0};
        // Centripetal knots: the square root of the chord lengths.
        s.t1 = s.t0 + std::sqrt(norm(s.p1 - s.p0));
        s.t2 = s.t1 + std::sqrt(norm(s.p2 - s.p1));
        s.t3 = s.t2 + std::sqrt(norm(s.p3 - s.p2));
        // Two equal knots would make one of the blends divide by zero.
        if (s.t1 == s.t0 || s.t2 == s.t1 || s.t3 == s.t2)
            throw std::invalid_argument("consecutive control points must differ");

        // Estimate the span's length to choose its number of steps.
        double estimate = 0.0;
        Vec2 prev = s.p1;
        for (int k = 1; k <= 16; ++k) {
            const Vec2 q = s.at(s.t1 + (s.t2 - s.t1) * k / 16.0);
            estimate += norm(q - prev);
            prev = q;
        }
        // A length of 25 with maxStep 10 gives three steps. They are equal in t rather than in
        // length, and the estimate is a sum of chords, so maxStep is an approximate limit.
        const int steps = std::max(1, static_cast<int>(std::ceil(estimate / maxStep)));
        // k stops short of steps: the span's end is the next span's first point and would
        // otherwise appear twice.
        for (int k = 0; k < steps; ++k) out.push_back(s.at(s.t1 + (s.t2 - s.t1) * k / steps));
    }
    return out;
}

// cumulative_ gets one entry more than there are points, the last being the closing edge's end. A
// flat square of side 10 gives 0, 10, 20, 30, 40. Height differences count towards the length.
ClosedPath::ClosedPath(std::vector<Vec3> points) : points_(std::move(points)) {
    if (points_.size() < 3) throw std::invalid_argument("a closed path needs at least three points");
    cumulative_.reserve(points_.size() + 1);
    cumulative_.push_back(0.0);
    for (std::size_t i = 0; i < points_.size(); ++i) {
        const Vec3& a = points_[i];
        const Vec3& b = points_[(i + 1) % points_.size()];
        cumulative_.push_back(
            cumulative_.back() +
            std::sqrt((b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y) + (b.z - a.z) * (b.z - a.z)));
    }
}

Vec3 ClosedPath::pointAt(double s) const {
    const double total = length();
    s = std::fmod(s, total);
    // fmod keeps the sign of s, so on a loop of length 40 an s of -5 becomes 35.
    if (s < 0) s += total;
    // The first entry beyond s ends the segment, so the one before it starts it: 35 on the square
    // finds 40 at index 4 and gives segment 3. The clamp matters when a tiny negative s rounds up
    // to the full length, where the search runs off the end.
    const auto it = std::upper_bound(cumulative_.begin(), cumulative_.end(), s);
    const std::size_t i =
        std::min<std::size_t>(static_cast<std::size_t>(it - cumulative_.begin()) - 1, points_.size() - 1);
    const double span = cumulative_[i + 1] - cumulative_[i];
    const double f = span > 0 ? (s - cumulative_[i]) / span : 0.0;
    const Vec3& a = points_[i];
    const Vec3& b = points_[(i + 1) % points_.size()];
    return {a.x + (b.x - a.x) * f, a.y + (b.y - a.y) * f, a.z + (b.z - a.z) * f};
}

Vec2 ClosedPath::headingAt(double s) const {
    // The direction comes from two samples 3 apart, centred on s. If they coincide in the ground
    // plane, +z is returned instead of dividing by zero.
    constexpr double kHalfSpan = 1.5;
    const Vec3 a = pointAt(s - kHalfSpan);
    const Vec3 b = pointAt(s + kHalfSpan);
    const Vec2 d{b.x - a.x, b.z - a.z};
    const double m = norm(d);
    return m > 0 ? d * (1.0 / m) : Vec2{0, 1};
}

namespace {

// From the point of segment ab nearest to p, to p.
Vec2 segmentOffset(Vec2 p, Vec2 a, Vec2 b) {
    const Vec2 ab = b - a;
    const double len2 = ab.x * ab.x + ab.z * ab.z;
    double t = len2 > 0 ? ((p.x - a.x) * ab.x + (p.z - a.z) * ab.z) / len2 : 0.0;
    t = std::clamp(t, 0.0, 1.0);
    return p - (a + ab * t);
}

// A square just over d * d: a squared distance above it is sure to give,
// rounded, a distance above d.
double justOverSquare(double d) { return d * d * (1.0 + 1e-12); }

}  // namespace

double segmentDistance(Vec2 p, Vec2 a, Vec2 b) { return norm(segmentOffset(p, a, b)); }

bool insideLoop(const std::vector<Vec2>& loop, Vec2 p) {
    bool inside = false;
    // j trails i and starts at the last point, which brings in the closing edge. An empty loop
    // never enters the body and gives false.
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const Vec2& a = loop[i];
        const Vec2& b = loop[j];
        // The one-sided comparison counts a vertex lying exactly on the line for one side only,
        // and skips edges of constant z, so the division never meets zero.
        if ((a.z > p.z) != (b.z > p.z) && p.x < (b.x - a.x) * (p.z - a.z) / (b.z - a.z) + a.x)
            inside = !inside;
    }
    return inside;
}

LoopCrossings::LoopCrossings(const std::vector<Vec2>& loop, double z) {
    // The same edges and the same arithmetic as insideLoop, so the answers
    // match it bit for bit.
    for (std::size_t i = 0, j = loop.size() - 1; i < loop.size(); j = i++) {
        const Vec2& a = loop[i];
        const Vec2& b = loop[j];
        if ((a.z > z) != (b.z > z)) xs_.push_back((b.x - a.x) * (z - a.z) / (b.z - a.z) + a.x);
    }
    std::sort(xs_.begin(), xs_.end());
}

bool LoopCrossings::inside(double x) const {
    // insideLoop toggles once for every crossing right of x.
    const auto right = xs_.end() - std::upper_bound(xs_.begin(), xs_.end(), x);
    // With crossings at 2 and 8, x = 5 has one to its right and is inside; x = 1 has two and is
    // outside. A crossing equal to x is not counted, matching the strict comparison in insideLoop.
    return (right % 2) == 1;
}

SegmentGrid::SegmentGrid(const std::vector<Vec2>& loop, double cellSize) : cellSize_(cellSize) {
    double minX = 1e300, minZ = 1e300, maxX = -1e300, maxZ = -1e300;
    for (const Vec2& p : loop) {
        minX = std::min(minX, p.x);
        minZ = std::min(minZ, p.z);
        maxX = std::max(maxX, p.x);
        maxZ = std::max(maxZ, p.z);
    }
    originX_ = minX;
    originZ_ = minZ;
    columns_ = static_cast<long>((maxX - minX) / cellSize) + 1;
    rows_ = static_cast<long>((maxZ - minZ) / cellSize) + 1;
    cells_.resize(static_cast<std::size_t>(columns_ * rows_));
    for (std::size_t i = 0; i < loop.size(); ++i) {
        const Segment s{loop[i], loop[(i + 1) % loop.size()]};
        const std::size_t index = segments_.size();
        segments_.push_back(s);
        const long x0 = static_cast<long>((std::min(s.a.x, s.b.x) - originX_) / cellSize_);
        const long x1 = static_cast<long>((std::max(s.a.x, s.b.x) - originX_) / cellSize_);
        const long z0 = static_cast<long>((std::min(s.a.z, s.b.z) - originZ_) / cellSize_);
        const long z1 = static_cast<long>((std::max(s.a.z, s.b.z) - originZ_) / cellSize_);
        for (long cz = z0; cz <= z1; ++cz)
            for (long cx = x0; cx <= x1; ++cx) cells_[cellIndex(cx, cz)].push_back(index);
    }
    // Ring distances spread out from the cells that hold segments, one
    // ring (a step to any of the eight neighbours) at a time.
    constexpr unsigned char kFar = 255;
    clearRings_.assign(cells_.size(), kFar);
    std::vector<std::size_t> front, next;
    for (std::size_t c = 0; c < cells_.size(); ++c) {
        if (cells_[c].empty()) continue;
        clearRings_[c] = 0;
        front.push_back(c);
    }
    for (unsigned char ring = 1; ring < kFar && !front.empty(); ++ring) {
        next.clear();
        for (std::size_t c : front) {
            const long cx = static_cast<long>(c) % columns_, cz = static_cast<long>(c) / columns_;
            for (long nz = std::max(cz - 1, 0L); nz <= std::min(cz + 1, rows_ - 1); ++nz) {
                for (long nx = std::max(cx - 1, 0L); nx <= std::min(cx + 1, columns_ - 1); ++nx) {
                    const std::size_t n = cellIndex(nx, nz);
                    if (clearRings_[n] != kFar) continue;
                    clearRings_[n] = ring;
                    next.push_back(n);
                }
            }
        }
        front.swap(next);
    }
}

std::size_t SegmentGrid::cellIndex(long cx, long cz) const {
    return static_cast<std::size_t>(cz * columns_ + cx);
}

double SegmentGrid::distance(Vec2 p, double maxDistance) const {
    const long px = static_cast<long>(std::floor((p.x - originX_) / cellSize_));
    const long pz = static_cast<long>(std::floor((p.z - originZ_) / cellSize_));
    const long rings = static_cast<long>(std::ceil(maxDistance / cellSize_)) + 1;
    // No ring round p's cell nearer than `clear` holds a segment: p's cell
    // is at least its distance outside the grid from the nearest cell in
    // the grid, and that cell at least its clearRings_ from any segment's.
    const long nearX = std::clamp(px, 0L, columns_ - 1), nearZ = std::clamp(pz, 0L, rows_ - 1);
    const long clear = std::max({std::abs(px - nearX), std::abs(pz - nearZ),
                                 static_cast<long>(clearRings_[cellIndex(nearX, nearZ)])});
    double best = maxDistance;
    // A segment whose squared distance is clearly over the best's square
    // cannot be nearer: its root is taken only when it may be.
    double bestSquare = justOverSquare(best);
    // Cells ring by ring round p's cell. Every segment of ring r + 1 is at
    // least r cells away, so the search ends once the best is that close.
    for (long r = 0; r <= rings; ++r) {
        for (long cz = pz - r; cz <= pz + r && r >= clear; ++cz) {
            if (cz < 0 || cz >= rows_) continue;
            const bool edgeRow = cz == pz - r || cz == pz + r;
            for (long cx = px - r; cx <= px + r; cx += (edgeRow ? 1 : 2 * r)) {
                if (cx >= 0 && cx < columns_) {
                    for (std::size_t i : cells_[cellIndex(cx, cz)]) {
                        const Vec2 off = segmentOffset(p, segments_[i].a, segments_[i].b);
                        if (off.x * off.x + off.z * off.z > bestSquare) continue;
                        best = std::min(best, norm(off));
                        bestSquare = justOverSquare(best);
                    }
                }
                if (r == 0) break;
            }
        }
        if (best <= static_cast<double>(r) * cellSize_) break;
    }
    return best;
}

}  // namespace ot::road
