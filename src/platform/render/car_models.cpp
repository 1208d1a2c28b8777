/*
 * Builds the meshes of a car (body, details, lights, two wheels and a ground shadow) in code from
 * a CarShape's style name and measurements. buildCarModel turns the measurements into a Frame,
 * styled picks a builder for the style, and that builder stacks tapered blocks placed by fractions
 * of the frame, so one style fits chassis of different sizes. Everything solid except the wheel
 * cylinders passes through addBlock to addFace, which settles normals and winding. Nothing is
 * shared between calls: each builder fills its own Meshes and returns it, and the finished meshes
 * are handed out as shared const objects. CarShape::key gives a text form of the same inputs.
 */
#include "platform/render/car_models.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <utility>

namespace ot {

namespace {

// Each part of the body mesh has this colour and no paint is chosen here, while the details and
// lights meshes carry their real colours. A part with a fixed colour therefore belongs in details
// or lights, not in body.
constexpr MaterialColor kWhite{1, 1, 1, 1};
constexpr MaterialColor kGlass{0.13f, 0.17f, 0.23f, 1};
constexpr MaterialColor kTrim{0.09f, 0.09f, 0.10f, 1};
constexpr MaterialColor kGrille{0.04f, 0.04f, 0.05f, 1};
constexpr MaterialColor kCargo{0.84f, 0.84f, 0.81f, 1};
constexpr MaterialColor kMetal{0.45f, 0.46f, 0.48f, 1};
constexpr MaterialColor kHeadlight{1.0f, 0.97f, 0.84f, 1};
constexpr MaterialColor kTaillight{0.85f, 0.04f, 0.04f, 1};
constexpr MaterialColor kTyre{0.07f, 0.07f, 0.07f, 1};
constexpr MaterialColor kRim{0.72f, 0.73f, 0.75f, 1};
constexpr MaterialColor kSpoke{0.30f, 0.31f, 0.33f, 1};

// A six-faced solid: a bottom rectangle at y0 and a top one at y1, each
// given by its rear and front z and its half width, centred on x. Tapering
// the top gives sloped noses, tails and windscreens.
struct Block {
    // Callers fill this struct by position, so the field order is part of its use: swapping two
    // floats here would still compile and bend every car.
    float y0, y1;
    float rear0, front0;  // bottom
    float rear1, front1;  // top
    float half0, half1;   // half widths, bottom and top
    float x = 0.0f;
};

// Adds the quad p[0..3] flat-shaded, facing away from `inside`.
void addFace(Mesh& m, const std::array<Vector3, 4>& p, Vector3 inside, MaterialColor color) {
    // The cross product of the diagonals gives a normal for any flat quad, even one with an edge
    // shrunk to a point. Its length is twice the area, so a face that has collapsed to almost
    // nothing is dropped before normalizing.
    Vector3 n = Vector3::cross(p[2] - p[0], p[3] - p[1]);
    if (n.sqrMagnitude() < 1e-12f) return;
    n = n.normalized();
    const Vector3 centre = (p[0] + p[1] + p[2] + p[3]) * 0.25f;
    // Callers may list the corners in either direction round the face, because the normal is
    // turned to point away from the inside point here.
    if (Vector3::dot(n, centre - inside) < 0.0f) n = -n;
    std::array<std::uint32_t, 4> v{};
    // Each face gets four vertices of its own. Sharing them with neighbouring faces would mix
    // normals and colours and lose the hard edges.
    for (std::size_t i = 0; i < 4; ++i) {
        v[i] = m.addVertex(p[i], n);
        m.setColor(v[i], color);
    }
    // The two triangles' cross products add up to the winding of the corners as given. If that
    // opposes the outward normal, the quad is emitted in reverse order, so winding and normal
    // agree whatever order the caller used.
    const Vector3 winding =
        Vector3::cross(p[1] - p[0], p[2] - p[0]) + Vector3::cross(p[2] - p[0], p[3] - p[0]);
    if (Vector3::dot(winding, n) >= 0.0f)
        m.addQuad(v[0], v[1], v[2], v[3]);
    else
        m.addQuad(v[0], v[3], v[2], v[1]);
}

void addBlock(Mesh& m, const Block& b, MaterialColor color) {
    // Both rectangles run rear left, rear right, front right, front left (left being -x), so
    // bottom[i] lies under top[i] and the four side faces can pair corners by index.
    const std::array<Vector3, 4> bottom{{{b.x - b.half0, b.y0, b.rear0},
                                         {b.x + b.half0, b.y0, b.rear0},
                                         {b.x + b.half0, b.y0, b.front0},
                                         {b.x - b.half0, b.y0, b.front0}}};
    const std::array<Vector3, 4> top{{{b.x - b.half1, b.y1, b.rear1},
                                      {b.x + b.half1, b.y1, b.rear1},
                                      {b.x + b.half1, b.y1, b.front1},
                                      {b.x - b.half1, b.y1, b.front1}}};
    Vector3 inside;
    for (std::size_t i = 0; i < 4; ++i) inside += bottom[i] + top[i];
    // The mean of the eight corners lies within the block, which is what addFace needs to tell
    // outside from inside.
    inside = inside * 0.125f;
    addFace(m, bottom, inside, color);
    addFace(m, top, inside, color);
    addFace(m, {bottom[0], bottom[1], top[1], top[0]}, inside, color);
    addFace(m, {bottom[3], bottom[2], top[2], top[3]}, inside, color);
    addFace(m, {bottom[0], bottom[3], top[3], top[0]}, inside, color);
    addFace(m, {bottom[1], bottom[2], top[2], top[1]}, inside, color);
}

// An upright box by centre and full size.
void addBox(Mesh& m, Vector3 centre, Vector3 size, MaterialColor color) {
    const Vector3 h = size * 0.5f;
    addBlock(m,
             {centre.y - h.y, centre.y + h.y, centre.z - h.z, centre.z + h.z, centre.z - h.z, centre.z + h.z,
              h.x, h.x, centre.x},
             color);
}

// The car's frame in fractions: z runs from -0.5 (rear) to 0.5 (front) of
// the length, heights from the chassis floor.
struct Frame {
    // All in the units of CarShape, with floor + h equal to top. With floor 0.2 and h 1.2, y(0.5)
    // is 0.8; with cz 0 and len 4, z(-0.5) is -2, the tail.
    float w, h, len;  // chassis size
    float floor, top;
    float cz;
    [[nodiscard]] float z(float fraction) const { return cz + fraction * len; }
    [[nodiscard]] float y(float share) const { return floor + share * h; }
};

struct Meshes {
    Mesh body, details, lights;
};

// Lights and bumpers on a body whose nose and tail faces slope back by
// `noseTaper` and `tailTaper` (metres at the top of a face `faceHeight` high).
void addEnds(Meshes& out, const Frame& f, float faceTop, float noseTaper, float tailTaper, float lightShare) {
    // faceTop must lie above the floor, since the grille's setback below divides by this height.
    const float faceHeight = faceTop - f.floor;
    const float lightY = f.floor + faceHeight * lightShare;
    // A sloping face has receded by its taper times the share of its height, so the lamps are set
    // back by the same amount. With a taper of 0.24 and a share of 0.72 they sit 0.173 behind the
    // foot of the nose, and being 0.06 deep they stand about half out of the face.
    const float noseZ = f.z(0.5f) - noseTaper * lightShare;
    const float tailZ = f.z(-0.5f) + tailTaper * lightShare;
    for (float side : {-1.0f, 1.0f}) {
        addBox(out.lights, {side * f.w * 0.33f, lightY, noseZ}, {f.w * 0.2f, 0.1f, 0.06f}, kHeadlight);
        addBox(out.lights, {side * f.w * 0.35f, lightY, tailZ}, {f.w * 0.18f, 0.09f, 0.06f}, kTaillight);
    }
    // Low faces get a lower bumper: a face 0.4 high gives 0.18 instead of 0.22. The callers pass
    // light shares of 0.55 or more, which keeps the lamp centres above this 0.45 limit.
    const float bumperTop = f.floor + std::min(0.22f, faceHeight * 0.45f);
    addBlock(out.details,
             {f.floor, bumperTop, f.z(0.5f) - 0.05f, f.z(0.5f) + 0.06f, f.z(0.5f) - 0.05f, f.z(0.5f) + 0.05f,
              f.w * 0.48f, f.w * 0.48f},
             kTrim);
    addBlock(out.details,
             {f.floor, bumperTop, f.z(-0.5f) - 0.06f, f.z(-0.5f) + 0.05f, f.z(-0.5f) - 0.05f,
              f.z(-0.5f) + 0.05f, f.w * 0.48f, f.w * 0.48f},
             kTrim);
    // The grille fills the gap from bumper top to lamp centre and follows the nose slope at its
    // own height, moved 0.01 forward so that it shows in front of the paint.
    const float grilleY = (bumperTop + lightY) * 0.5f;
    addBox(out.details, {0.0f, grilleY, f.z(0.5f) - noseTaper * ((grilleY - f.floor) / faceHeight) + 0.01f},
           {f.w * 0.3f, std::max(0.06f, lightY - bumperTop), 0.04f}, kGrille);
}

// A saloon-like car: a lower shell, a glass cabin with a painted roof.
struct Saloon {
    // styled fills these by position too. The slope of the windscreen and rear window comes from
    // the difference between the cabin and roof fractions: a foot at 0.14 and a roof at 0.02 lean
    // the screen back by 0.12 of the length.
    float lower;                  // top of the lower shell, share of the chassis height
    float cabinRear, cabinFront;  // cabin foot, length fractions
    float roofRear, roofFront;    // cabin top
    float cabinWidth = 0.9f;      // share of the width at the foot
    float roofWidth = 0.78f;      // at the top
    float roof = 1.0f;            // roof height, share of the chassis height
    float noseTaper = 0.06f;      // length fractions
    float tailTaper = 0.03f;
};

Meshes saloon(const Frame& f, const Saloon& s) {
    Meshes out;
    const float shellTop = f.y(s.lower);
    const float roofTop = f.y(s.roof);
    const float nose = s.noseTaper * f.len, tail = s.tailTaper * f.len;
    addBlock(out.body,
             {f.floor, shellTop, f.z(-0.5f), f.z(0.5f), f.z(-0.5f) + tail, f.z(0.5f) - nose, f.w * 0.485f,
              f.w * 0.47f},
             kWhite);
    // A low cabin gets a thinner roof so that glass remains visible: a cabin 0.2 high has a roof
    // of 0.04, and from 0.3 upwards the roof stays at 0.06.
    const float roofThickness = std::min(0.06f, (roofTop - shellTop) * 0.2f);
    addBlock(out.details,
             {shellTop, roofTop - roofThickness, f.z(s.cabinRear), f.z(s.cabinFront), f.z(s.roofRear),
              f.z(s.roofFront), f.w * 0.5f * s.cabinWidth, f.w * 0.5f * s.roofWidth},
             kGlass);
    // The roof starts exactly where the glass ends, and its lower edge reaches 0.02 beyond the
    // glass on all four sides, forming a small eave.
    addBlock(out.body,
             {roofTop - roofThickness, roofTop, f.z(s.roofRear) - 0.02f, f.z(s.roofFront) + 0.02f,
              f.z(s.roofRear), f.z(s.roofFront), f.w * 0.5f * s.roofWidth + 0.02f, f.w * 0.5f * s.roofWidth},
             kWhite);
    addEnds(out, f, shellTop, nose, tail, 0.72f);
    return out;
}

// A rear wing on two posts, `lift` above the shell's tail.
void addWing(Meshes& out, const Frame& f, float shellTop, float lift, float depth) {
    // This is the underside of the wing. The posts are centred at half the lift and are as tall as
    // the lift, so they reach exactly from shell to wing; shellTop must be the height the shell
    // was built with.
    const float y = shellTop + lift;
    for (float side : {-1.0f, 1.0f})
        addBox(out.details, {side * f.w * 0.3f, shellTop + lift * 0.5f, f.z(-0.44f)}, {0.06f, lift, 0.12f},
               kTrim);
    addBlock(out.body,
             {y, y + 0.05f, f.z(-0.5f), f.z(-0.5f) + depth, f.z(-0.5f) + 0.02f, f.z(-0.5f) + depth,
              f.w * 0.46f, f.w * 0.46f},
             kWhite);
}

Meshes van(const Frame& f) {
    Meshes out;
    const float shellTop = f.y(0.42f);
    addBlock(out.body,
             {f.floor, shellTop, f.z(-0.5f), f.z(0.5f), f.z(-0.5f), f.z(0.48f), f.w * 0.485f, f.w * 0.48f},
             kWhite);
    // The load space is painted; only the cab up front is glazed.
    addBlock(out.body,
             {shellTop, f.top, f.z(-0.5f), f.z(0.14f), f.z(-0.5f), f.z(0.1f), f.w * 0.48f, f.w * 0.46f},
             kWhite);
    // The glass begins on the same sloping line (0.14 at the foot, 0.1 at the top) on which the
    // load space ends, so the two must be changed together. It stops 0.05 below the top to leave
    // room for the painted cab roof.
    addBlock(
        out.details,
        {shellTop, f.top - 0.05f, f.z(0.14f), f.z(0.4f), f.z(0.1f), f.z(0.22f), f.w * 0.47f, f.w * 0.45f},
        kGlass);
    addBlock(out.body,
             {f.top - 0.05f, f.top, f.z(0.1f), f.z(0.22f), f.z(0.1f), f.z(0.22f), f.w * 0.46f, f.w * 0.46f},
             kWhite);
    // The taper repeats the lower shell's nose, which runs from 0.5 at the foot to 0.48 at the
    // top. If one changes without the other, the lamps sink into the nose or float before it.
    addEnds(out, f, shellTop, 0.02f * f.len, 0.0f, 0.7f);
    return out;
}

Meshes truck(const Frame& f) {
    Meshes out;
    const float frameTop = f.floor + 0.25f;
    // The ladder under cab and cargo box has a fixed height of 0.25, unlike the parts above it,
    // which scale with the chassis height.
    addBlock(out.details,
             {f.floor, frameTop, f.z(-0.5f), f.z(0.5f), f.z(-0.5f), f.z(0.5f), f.w * 0.4f, f.w * 0.4f},
             kTrim);
    const float cabShell = f.y(0.5f);
    // The cab reaches 0.05 down into the frame, so no gap can show between them.
    addBlock(out.body,
             {frameTop - 0.05f, cabShell, f.z(0.22f), f.z(0.5f), f.z(0.22f), f.z(0.49f), f.w * 0.485f,
              f.w * 0.48f},
             kWhite);
    const float cabTop = f.y(0.86f);
    addBlock(
        out.details,
        {cabShell, cabTop - 0.08f, f.z(0.23f), f.z(0.48f), f.z(0.24f), f.z(0.43f), f.w * 0.47f, f.w * 0.45f},
        kGlass);
    addBlock(
        out.body,
        {cabTop - 0.08f, cabTop, f.z(0.24f), f.z(0.43f), f.z(0.24f), f.z(0.43f), f.w * 0.46f, f.w * 0.46f},
        kWhite);
    // The cargo box takes the full width and height of the chassis and ends at 0.2, just short of
    // the cab's back at 0.22, which leaves a narrow slit between them.
    addBlock(out.details,
             {frameTop, f.top, f.z(-0.5f), f.z(0.2f), f.z(-0.5f), f.z(0.2f), f.w * 0.5f, f.w * 0.5f}, kCargo);
    addEnds(out, f, cabShell, 0.01f * f.len, 0.0f, 0.55f);
    return out;
}

Meshes buggy(const Frame& f) {
    Meshes out;
    const float tubTop = f.y(0.42f);
    addBlock(out.body,
             {f.floor, tubTop, f.z(-0.46f), f.z(0.5f), f.z(-0.44f), f.z(0.22f), f.w * 0.45f, f.w * 0.42f},
             kWhite);
    // The roll cage: four posts, two rails and two hoops.
    const float bar = 0.07f;
    const float cageTop = f.top;
    const float rear = f.z(-0.25f), front = f.z(0.1f);
    for (float side : {-1.0f, 1.0f}) {
        const float x = side * f.w * 0.36f;
        for (float z : {rear, front})
            addBox(out.details, {x, (tubTop + cageTop) * 0.5f, z}, {bar, cageTop - tubTop, bar}, kTrim);
        // The extra bar thickness makes the rail end flush with the outer faces of the posts,
        // whose centres are at rear and front.
        addBox(out.details, {x, cageTop - bar * 0.5f, (rear + front) * 0.5f}, {bar, bar, front - rear + bar},
               kTrim);
    }
    // Post centres are 0.72 of the width apart, and one bar is added to close the corners. At a
    // width of 1.8 the hoop reaches 0.683 to each side, which is 0.648 plus half a bar.
    for (float z : {rear, front})
        addBox(out.details, {0.0f, cageTop - bar * 0.5f, z}, {f.w * 0.72f + bar, bar, bar}, kTrim);
    addBox(out.details, {0.0f, tubTop + 0.2f, f.z(-0.18f)}, {f.w * 0.5f, 0.4f, 0.12f}, kTrim);
    addBox(out.details, {0.0f, tubTop + 0.14f, f.z(-0.38f)}, {f.w * 0.5f, 0.28f, f.len * 0.16f}, kMetal);
    // The tub's nose slopes from 0.5 back to 0.22, hence the taper of 0.28. At a share of 0.75 the
    // headlights sit 0.21 of the length behind the front.
    addEnds(out, f, tubTop, 0.28f * f.len, 0.02f * f.len, 0.75f);
    return out;
}

Meshes styled(const std::string& style, const Frame& f) {
    if (style == "van") return van(f);
    if (style == "truck") return truck(f);
    if (style == "buggy") return buggy(f);
    if (style == "hatchback")
        return saloon(f, {0.52f, -0.47f, 0.14f, -0.44f, -0.02f, 0.9f, 0.8f, 1.0f, 0.07f, 0.01f});
    if (style == "coupe")
        return saloon(f, {0.5f, -0.32f, 0.14f, -0.2f, 0.02f, 0.9f, 0.76f, 1.0f, 0.07f, 0.03f});
    if (style == "muscle") {
        Meshes m = saloon(f, {0.56f, -0.34f, 0.02f, -0.24f, -0.08f, 0.9f, 0.78f, 1.0f, 0.04f, 0.02f});
        // The same share as the shell's height in the line above. The scoop is sunk 0.02 into the
        // shell and rises 0.07 over it, ahead of the cabin foot at 0.02.
        const float hood = f.y(0.56f);
        addBlock(m.body,
                 {hood - 0.02f, hood + 0.07f, f.z(0.12f), f.z(0.3f), f.z(0.14f), f.z(0.26f), f.w * 0.12f,
                  f.w * 0.1f},
                 kWhite);
        return m;
    }
    if (style == "gt") {
        Meshes m = saloon(f, {0.5f, -0.32f, 0.1f, -0.2f, -0.02f, 0.88f, 0.74f, 1.0f, 0.08f, 0.03f});
        // The shell share 0.5 repeats the first value of the saloon above and must follow it, or
        // the wing posts would hover over the tail or sink into it.
        addWing(m, f, f.y(0.5f), 0.16f, 0.1f * f.len);
        return m;
    }
    if (style == "hyper") {
        Meshes m = saloon(f, {0.46f, -0.2f, 0.24f, -0.08f, 0.08f, 0.86f, 0.66f, 1.0f, 0.12f, 0.03f});
        addWing(m, f, f.y(0.46f), 0.26f, 0.12f * f.len);
        return m;
    }
    // Any other style name, an empty one included, gets this plain saloon, so an unknown style
    // still yields a complete car. Names are compared exactly, upper and lower case included.
    return saloon(f, {0.5f, -0.3f, 0.18f, -0.22f, 0.06f, 0.9f, 0.78f, 1.0f, 0.06f, 0.03f});
}

// The wheel is built round the x axis with its middle at the origin, so turning it about x rolls
// it. The far version has fewer cylinder sides and no spokes.
Mesh wheelMesh(float radius, float width, bool far) {
    const Quaternion alongX = Quaternion::angleAxis(-90.0f, Vector3::forward());  // +Y to +X
    Mesh m;
    auto part = [&](Mesh piece, float w, MaterialColor color) {
        for (std::uint32_t i = 0; i < piece.vertexCount(); ++i) piece.setColor(i, color);
        // The turn lays the cylinder along the axle, and the shift by half its width centres it
        // there. Each piece passes its own width, as the hub is wider than the tyre.
        m.append(piece, alongX, {-w * 0.5f, 0.0f, 0.0f});
    };
    part(makeCylinder(radius, radius, width, far ? 8 : 14), width, kTyre);
    // The hub stands out 0.01 on each side of the tyre; with equal widths the two end faces would
    // lie in one plane and flicker.
    const float hubWidth = width + 0.02f;
    part(makeCylinder(radius * 0.62f, radius * 0.62f, hubWidth, far ? 6 : 10), hubWidth, kRim);
    if (far) return m;
    // Two crossed spokes proud of the rim on both sides: a disc alone looks
    // the same however it turns.
    const Vector3 spoke{hubWidth + 0.02f, radius * 0.16f, radius * 1.15f};
    for (float angle : {0.0f, 90.0f}) {
        Mesh s;
        addBox(s, Vector3::zero(), spoke, kSpoke);
        m.append(s, Quaternion::angleAxis(angle, Vector3::right()));
    }
    return m;
}

// A soft ellipse: a darker core fading to nothing at the rim.
Mesh shadowMesh(float width, float length) {
    constexpr int kSegments = 18;
    constexpr float kLift = 0.04f;
    constexpr float kPi = 3.14159265358979323846f;
    Mesh m;
    const Vector3 up = Vector3::up();
    const auto centre = m.addVertex({0, kLift, 0}, up);
    m.setColor(centre, {0, 0, 0, 0.55f});
    auto ring = [&](float scale, float alpha) {
        // Taken before the vertices are added, so a ring occupies first to first + 17. The centre
        // is vertex 0, the inner ring starts at 1 and the outer at 19.
        const auto first = static_cast<std::uint32_t>(m.vertexCount());
        for (int i = 0; i < kSegments; ++i) {
            const float a = 2.0f * kPi * static_cast<float>(i) / kSegments;
            const auto v = m.addVertex(
                {std::cos(a) * width * 0.5f * scale, kLift, std::sin(a) * length * 0.5f * scale}, up);
            m.setColor(v, {0, 0, 0, alpha});
        }
        return first;
    };
    // Opacity falls only from 0.55 to 0.5 over the inner three quarters and then to 0 at the rim,
    // so the soft edge lies in the outer quarter.
    const auto inner = ring(0.75f, 0.5f);
    const auto outer = ring(1.0f, 0.0f);
    // Counter-clockwise seen from above is (a, c, b) here: x then z turns
    // the other way round +Y.
    for (std::uint32_t i = 0; i < kSegments; ++i) {
        // The last segment, 17, wraps to 0 and closes the ring without a doubled vertex.
        const std::uint32_t j = (i + 1) % kSegments;
        m.addTriangle(centre, inner + j, inner + i);
        m.addQuad(inner + i, inner + j, outer + j, outer + i);
    }
    // Keep every face pointing up, whichever way the rings turned.
    for (std::size_t t = 0; t + 2 < m.indices.size(); t += 3) {
        const Vector3 a = m.positions[m.indices[t]], b = m.positions[m.indices[t + 1]],
                      c = m.positions[m.indices[t + 2]];
        // Swapping two corners reverses a triangle that faces down; one that already faces up is
        // left alone.
        if (Vector3::cross(b - a, c - a).y < 0.0f) std::swap(m.indices[t + 1], m.indices[t + 2]);
    }
    return m;
}

}  // namespace

// Holds every field that buildCarModel reads. A new field that changes the meshes must be added
// here, or two different shapes would get equal keys. Numbers are rounded to three decimals, so
// wheel radii of 0.3501 and 0.3504 give the same key.
std::string CarShape::key() const {
    char buf[256];
    std::snprintf(buf, sizeof buf, "%s|%.3f,%.3f,%.3f|%.3f,%.3f,%.3f|%.3f,%.3f,%.3f", style.c_str(),
                  static_cast<double>(chassisSize.x), static_cast<double>(chassisSize.y),
                  static_cast<double>(chassisSize.z), static_cast<double>(chassisCenter.x),
                  static_cast<double>(chassisCenter.y), static_cast<double>(chassisCenter.z),
                  static_cast<double>(wheelRadius), static_cast<double>(wheelWidth), static_cast<double>(track));
    return buf;
}

CarModel buildCarModel(const CarShape& shape) {
    // Negative sizes count as positive, since otherwise floor would end up above top and the
    // blocks would be built upside down.
    const Vector3 size{std::abs(shape.chassisSize.x), std::abs(shape.chassisSize.y),
                       std::abs(shape.chassisSize.z)};
    // The chassis centre sets height and z only; the car is always centred on x 0. A height of 1.2
    // centred at 0.8 gives a floor of 0.2 and a top of 1.4.
    Frame f{size.x,
            size.y,
            size.z,
            shape.chassisCenter.y - size.y * 0.5f,
            shape.chassisCenter.y + size.y * 0.5f,
            shape.chassisCenter.z};
    Meshes m = styled(shape.style, f);
    // Must happen before the meshes are moved into shared const objects, after which they can no
    // longer be changed.
    for (Mesh* part : {&m.body, &m.details, &m.lights}) part->shrinkToFit();
    CarModel model;
    model.body = std::make_shared<const Mesh>(std::move(m.body));
    model.details = std::make_shared<const Mesh>(std::move(m.details));
    model.lights = std::make_shared<const Mesh>(std::move(m.lights));
    model.wheel = std::make_shared<const Mesh>(wheelMesh(shape.wheelRadius, shape.wheelWidth, false));
    model.farWheel = std::make_shared<const Mesh>(wheelMesh(shape.wheelRadius, shape.wheelWidth, true));
    // The shadow covers whichever is wider, chassis or wheels, plus a margin for the soft rim. A
    // chassis of 1.8 with a track of 1.6 and wheels 0.25 wide uses 1.85, giving a shadow 2.22
    // wide.
    model.shadow = std::make_shared<const Mesh>(
        shadowMesh(std::max(size.x, shape.track + shape.wheelWidth) * 1.2f, size.z * 1.12f));
    return model;
}

}  // namespace ot
