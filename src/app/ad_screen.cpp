/*
 * Covers the game with a moving promotion for as long as the local ad network reports an ad being
 * shown. When a new ad number appears, a private scene is built for a location other than the one
 * being raced: its map, a set of cars and the overlay texts. From then on each frame's picture is
 * computed from the ad's elapsed time, so nothing has to be simulated in that scene. While an ad
 * is up, input is swallowed before it reaches the game, and Escape, the Android back key or the
 * cross button asks the network to close it. The scene is kept between ads and replaced when
 * another map is wanted.
 */
#include "app/ad_screen.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ads/local_ad_network.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/ui_renderer.h"
#include "platform/ui/pointer.h"
#include "platform/vehicle/car_controller.h"
#include "platform/vehicle/car_looks.h"
#include "race/car_catalogue.h"
#include "scenes/maps.h"
#include "scenes/ui_builder.h"
#include "vocabulary/locations.h"

namespace ot {

namespace {

constexpr Color kShade{0.02f, 0.03f, 0.06f, 0.55f};
constexpr Color kYellow{1.0f, 0.8f, 0.12f, 1.0f};
constexpr Color kInk{0.06f, 0.07f, 0.1f, 1.0f};
constexpr Color kSoft{0.86f, 0.9f, 0.96f, 1.0f};
constexpr Color kOrange{0.95f, 0.5f, 0.1f, 1.0f};

// The fly-by: the camera rides along the road, coming down from high
// above it towards the lane while it looks ahead.
constexpr float kStartWaypoint = 3.0f;
// The hero's 37 m/s gains 3 m/s on this, so its lead grows from 26 m to 56 m after ten seconds,
// while traffic at 18 m/s falls back towards the camera at 16 m/s.
constexpr float kSpeed = 34.0f;  // m/s along the road
constexpr float kHighAbove = 16.0f, kLowAbove = 5.0f;
constexpr float kWideAside = -14.0f, kCloseAside = -6.0f;  // left of the road
constexpr float kLookAhead = 55.0f;

// The cars of the fly-by: the hero passes the traffic, weaving from lane
// to lane, just ahead of the camera. Distances are metres along the road
// from the camera's start; lane 0 is the reference lane, 1 the other.
constexpr float kHeroStart = 26.0f, kHeroSpeed = 37.0f;
constexpr float kTrafficSpeed = 18.0f;
struct TrafficSpot {
    float start;
    float lane;
};
// The weave in heroLane is timed to these starts. The hero closes on traffic at 37 - 18 = 19 m/s,
// so it reaches the first car after (80 - 26) / 19 = 2.84 s. Changing a start or a speed means
// working out the weave's constants again.
constexpr TrafficSpot kTraffic[] = {{80, 0}, {110, 1}, {190, 0}, {255, 1}, {330, 0}, {420, 1}};
// The hero is in lane 1 beside the first car it meets (t = 2.84 s) and
// back in lane 0 beside the next (t = 4.42 s).
float heroLane(float t) { return 0.5f + 0.5f * std::cos(3.14159265f * (t - 2.84f) / 1.58f); }

// Eases from 0 to 1 with no speed at either end; 0.25 gives about 0.16. The clamp holds the end
// value if the time runs past the ad's length.
float smooth(float t) {
    t = std::clamp(t, 0.0f, 1.0f);
    return t * t * (3.0f - 2.0f * t);
}

// The curve runs from p1 at t = 0 to p2 at t = 1; p0 and p3 only shape the direction at the two
// ends. Neighbouring segments therefore join without a kink.
Vector3 catmullRom(Vector3 p0, Vector3 p1, Vector3 p2, Vector3 p3, float t) {
    const float t2 = t * t, t3 = t2 * t;
    return (p1 * 2.0f + (p2 - p0) * t + (p0 * 2.0f - p1 * 5.0f + p2 * 4.0f - p3) * t2 +
            (p1 * 3.0f - p0 - p2 * 3.0f + p3) * t3) *
           0.5f;
}

}  // namespace

// The raw pointers below point into objects owned by promo, so they are valid only until it is
// reset; build fills them again for each new scene.
struct AdScreen::Impl {
    Impl(Window& w) : window(w), engine(w.engine()), scene(engine), ui(w) {}

    Window& window;
    Engine& engine;
    SceneRenderer scene;
    UiRenderer ui;
    // Declared after the renderers: it ends first and tells them so.
    std::unique_ptr<Scene> promo;
    int promoMap = 0;
    // Compared with the network's current number in draw, so a second ad that follows directly on
    // the first is still noticed as a new one.
    int shownNumber = 0;         // the ad on screen (ShownAd::number); 0 none
    std::vector<Vector3> road;   // the reference lane's waypoints, in order
    std::vector<Vector3> road2;  // the other lane's
    struct Car {
        GameObject* object;
        float start, speed, lane;  // lane < 0: the hero's weave
    };
    std::vector<Car> cars;
    GameObject* camera = nullptr;
    Text* countdown = nullptr;
    Image* progress = nullptr;
    GameObject* close = nullptr;

    // Finds the map being raced by looking for an active root object named after one. Gives 0 when
    // no scene is active or no such root is found, which promotedMap accepts.
    int raceMap() const {
        const Scene* s = engine.scenes().activeScene();
        if (!s) return 0;
        for (const MapInfo& m : mapInfos())
            for (const auto& root : s->roots())
                if (root->name == m.rootName && root->activeSelf()) return m.number;
        return 0;
    }

    Vector3 along(float metres) const { return onLane(road, metres); }
    // Blends between the two lanes: 0 is the reference lane, 1 the other, 0.5 midway. The lanes
    // are paired by waypoint index, so if their counts differ, or the second lane is missing,
    // everything stays on the reference lane.
    Vector3 inLane(float metres, float lane) const {
        if (road2.size() != road.size()) return along(metres);
        return Vector3::lerp(onLane(road, metres), onLane(road2, metres), lane);
    }
    // Turns a distance into a spot on the lane, taking waypoints as kWaypointSpacing apart. The
    // whole part of the quotient picks the segment and the rest is the position within it. The
    // lane must not be empty, since the index is taken modulo its size; pose checks that first.
    static Vector3 onLane(const std::vector<Vector3>& lane, float metres) {
        const auto n = static_cast<int>(lane.size());
        const float at = metres / kWaypointSpacing;
        const int i = static_cast<int>(std::floor(at));
        // Wraps at both ends, treating the road as a closed loop. C++ keeps the sign of a
        // remainder, hence the added n: with 100 points, -1 becomes 99 and 100 becomes 0.
        const auto point = [&](int k) { return lane[static_cast<std::size_t>(((k % n) + n) % n)]; };
        return catmullRom(point(i - 1), point(i), point(i + 1), point(i + 2), at - static_cast<float>(i));
    }

    // Replaces the whole scene. The old one is destroyed first, which leaves the earlier object
    // pointers stale, so cars, camera and overlay widgets must all be set again here before pose
    // runs. A map without "Waypoints" leaves the road empty, and pose then leaves the camera and
    // cars alone.
    void build(int map) {
        promo.reset();
        camera = nullptr;
        road.clear();
        promo = std::make_unique<Scene>("AdPromotion", engine);
        promoMap = map;
        GameObject& root = buildMap(*promo, map);
        road2.clear();
        cars.clear();
        if (const GameObject* lane = root.findChild("Waypoints"))
            for (const auto& w : lane->children()) road.push_back(w->transform().position());
        if (const GameObject* lane = root.findChild("Waypoints2"))
            for (const auto& w : lane->children()) road2.push_back(w->transform().position());
        camera = &promo->createObject("Main Camera");
        buildCars();
        buildChrome(map);
    }

    // Cars drawn in the catalogue's looks; they never drive (the scene
    // does not run), the fly-by places them.
    void buildCars() {
        const CarCatalogue catalogue = CarCatalogue::load(engine.resources(), engine.log());
        GameObject& all = promo->createObject("PromoCars");
        auto add = [&](const CarDefinition& def) -> GameObject& {
            GameObject& car = all.createChild(def.name);
            auto& controller = car.addComponent<CarController>();
            const auto& looks = def.looks;
            const bool big = looks.style == "truck" || looks.style == "van";
            controller.tuning.wheelRadius = looks.style == "truck" ? 0.5f : (big ? 0.4f : 0.34f);
            // The body height is what remains above the wheel radius, but at least 0.6: a car 1.4
            // high on 0.34 wheels gets 1.06, one 0.9 high gets 0.6 rather than 0.56.
            controller.tuning.chassisSize = {
                looks.width, std::max(0.6f, looks.height - controller.tuning.wheelRadius), looks.length};
            controller.tuning.wheelBase = looks.length * 0.62f;
            controller.tuning.track = looks.width * 0.86f;
            auto& paint = car.addComponent<CarLooks>();
            paint.style = looks.style;
            paint.paint = {looks.color[0], looks.color[1], looks.color[2], 1.0f};
            return car;
        };
        // The last car in the catalogue plays the hero. Its lane of -1 is a marker that makes pose
        // use heroLane instead of a fixed lane.
        if (!catalogue.cars.empty())
            cars.push_back({&add(catalogue.cars.back()), kHeroStart, kHeroSpeed, -1.0f});
        // Returning here also keeps the modulo below from dividing by zero. With four traffic
        // definitions, the six spots use 0, 1, 2, 3, 0, 1.
        if (catalogue.traffic.empty()) return;
        std::size_t next = 0;
        for (const TrafficSpot& spot : kTraffic)
            cars.push_back({&add(catalogue.traffic[next++ % catalogue.traffic.size()]), spot.start,
                            kTrafficSpeed, spot.lane});
    }

    // Lays out the overlay in canvas units and keeps pointers to the three widgets needed later:
    // the countdown and progress bar for pose, the close button for overClose. Map numbers count
    // from 1, so the table entry is map - 1.
    void buildChrome(int map) {
        const std::string location = locationEntry(kMaps[static_cast<std::size_t>(map - 1)].location).name;
        GameObject& canvas = ui::canvas(*promo, "AdCanvas");
        const float W = Widget::kCanvasWidth, H = Widget::kCanvasHeight;

        // A card behind the promotion's texts; the top row sits on pills.
        Image& card =
            ui::image(canvas, "PromoCard", {56, H - 410, 920, 340}, {kShade.r, kShade.g, kShade.b, 0.62f});
        card.cornerRadius = 40;
        card.anchor = Anchor::bottomLeft();
        Image& kindPill = ui::image(canvas, "AdKindPill", {40, 36, 840, 76}, {0, 0, 0, 0.5f});
        kindPill.cornerRadius = 38;
        kindPill.anchor = Anchor::topLeft();
        Image& badge = ui::image(canvas, "AdBadge", {52, 44, 100, 60}, kYellow);
        badge.cornerRadius = 12;
        badge.anchor = Anchor::topLeft();
        ui::text(badge.gameObject(), "Text", {0, 0, 100, 60}, 38, kInk).setText("Ad");
        Text& kind = ui::text(canvas, "AdKind", {172, 44, 700, 60}, 34, kSoft, TextAlign::Left);
        kind.setText("Rewarded video \xC2\xB7 watch to the end for your bonus");
        kind.anchor = Anchor::topLeft();

        Image& pill =
            ui::image(canvas, "CountdownPill", {W - 48 - 100 - 24 - 340, 40, 340, 100}, {0, 0, 0, 0.6f});
        pill.cornerRadius = 50;
        pill.anchor = Anchor::topRight();
        countdown = &ui::text(pill.gameObject(), "Countdown", {0, 0, 340, 100}, 42, Color::white());
        Button& x =
            ui::button(canvas, "CloseAd", {W - 48 - 100, 40, 100, 100}, "\xC3\x97", 72, {0, 0, 0, 0.6f});
        x.cornerRadius = 50;
        x.anchor = Anchor::topRight();
        close = &x.gameObject();

        Text& title =
            ui::text(canvas, "PromoTitle", {100, H - 395, 1100, 170}, 168, kYellow, TextAlign::Left);
        title.setText("OVERTAKE");
        title.anchor = Anchor::bottomLeft();
        Text& tagline =
            ui::text(canvas, "PromoTagline", {106, H - 225, 1100, 80}, 64, Color::white(), TextAlign::Left);
        tagline.setText("Race the " + location);
        tagline.anchor = Anchor::bottomLeft();
        Text& modes = ui::text(canvas, "PromoModes", {108, H - 145, 1100, 56}, 40, kSoft, TextAlign::Left);
        // The space after each escaped dot matters: a hex escape takes in all hex digits that
        // follow, so the E of Endless or the F of Free would become part of it.
        modes.setText("Career \xC2\xB7 Endless \xC2\xB7 Free Ride \xC2\xB7 four locations");
        modes.anchor = Anchor::bottomLeft();
        Image& cta = ui::image(canvas, "PromoFree", {W - 96 - 440, H - 200, 440, 116}, kOrange);
        cta.cornerRadius = 58;
        cta.anchor = Anchor::bottomRight();
        ui::text(cta.gameObject(), "Text", {0, 0, 440, 116}, 52, Color::white()).setText("Free to play");

        Image& track = ui::image(canvas, "ProgressTrack", {-1000, H - 14, W + 2000, 14}, {1, 1, 1, 0.18f});
        track.anchor = Anchor::bottom();
        // Starts with no width; pose widens it as the ad plays.
        progress = &ui::image(canvas, "Progress", {0, H - 14, 0, 14}, kYellow);
        progress->anchor = Anchor::bottomLeft();
    }

    // Places everything from the ad's elapsed time alone, with no state carried from frame to
    // frame, so a slow or skipped frame cannot make the fly-by drift from the countdown.
    void pose(const ShownAd& ad) {
        const auto t = static_cast<float>(ad.elapsed);
        const float k = smooth(t / static_cast<float>(std::max(ad.length, 0.1)));
        // Four is the number of points a curve segment needs, and the check also keeps the empty
        // road away from onLane.
        if (camera && road.size() >= 4) {
            const float s = kStartWaypoint * kWaypointSpacing + kSpeed * t;
            const Vector3 here = along(s);
            const Vector3 ahead = along(s + 8.0f);
            const Vector3 dir = Vector3{ahead.x - here.x, 0.0f, ahead.z - here.z}.normalized();
            // The level direction turned a quarter to the right: heading (0, 0, 1) gives (1, 0,
            // 0). The negative aside values thus put the camera left of the road, from 14 m out
            // and 16 m up to 6 m out and 5 m up.
            const Vector3 right{dir.z, 0.0f, -dir.x};
            const float above = kHighAbove + (kLowAbove - kHighAbove) * k;
            const float aside = kWideAside + (kCloseAside - kWideAside) * k;
            const Vector3 eye = here + right * aside + Vector3{0.0f, above, 0.0f};
            const Vector3 target = along(s + kLookAhead) + Vector3{0.0f, 1.5f, 0.0f};
            camera->transform().setPosition(eye);
            camera->transform().setRotation(Quaternion::lookRotation((target - eye).normalized()));
            const float base = kStartWaypoint * kWaypointSpacing;
            for (const Car& car : cars) {
                const float d = base + car.start + car.speed * t;
                const float lane = car.lane < 0.0f ? heroLane(t) : car.lane;
                const Vector3 at = inLane(d, lane);
                // Aims the car at a point 4 m further on. The hero's lane is taken at the moment
                // it gets there, about 0.11 s later at 37 m/s, so its nose turns into the weave
                // instead of sliding sideways.
                const Vector3 to = inLane(d + 4.0f, car.lane < 0.0f ? heroLane(t + 4.0f / car.speed) : lane);
                car.object->transform().setPosition(at);
                car.object->transform().setRotation(
                    Quaternion::lookRotation(Vector3{to.x - at.x, 0.0f, to.z - at.z}.normalized()));
            }
        }
        // Rounds up, so 4.2 s left shows 5 and "Reward!" waits for the end. The small subtraction
        // stops a rounding error such as 5.0000001 from showing 6.
        const int left = static_cast<int>(std::ceil(std::max(0.0, ad.length - ad.elapsed) - 1e-6));
        if (countdown) countdown->setText(left > 0 ? "Reward in " + std::to_string(left) : "Reward!");
        if (progress)
            progress->rect.width = Widget::kCanvasWidth * static_cast<float>(ad.elapsed / ad.length);
    }

    // Takes a point in window units, scales it to drawable pixels, which differ on high-density
    // displays, and then to the canvas. With a window 800 wide and a drawable 1600 wide, x = 100
    // becomes 200. A window of zero size uses a scale of 1 to avoid dividing by zero.
    bool overClose(float windowX, float windowY) const {
        if (!promo || !close) return false;
        const int dw = window.drawableWidth(), dh = window.drawableHeight();
        const float mx =
            window.width() > 0 ? static_cast<float>(dw) / static_cast<float>(window.width()) : 1.0f;
        const float my =
            window.height() > 0 ? static_cast<float>(dh) / static_cast<float>(window.height()) : 1.0f;
        const CanvasMapping map = CanvasMapping::fit(dw, dh);
        const Widget* hit =
            UiPointer::hitTest(*promo, map.toCanvasX(windowX * mx), map.toCanvasY(windowY * my));
        // The hit may be a child of the button, such as its label, so the parents are searched
        // too.
        for (const GameObject* o = hit ? &hit->gameObject() : nullptr; o; o = o->parent())
            if (o == close) return true;
        return false;
    }
};

AdScreen::AdScreen(Window& window) : impl_(std::make_unique<Impl>(window)) {}

// Defined here, where Impl is a complete type, because unique_ptr needs that to delete it.
AdScreen::~AdScreen() = default;

// Picks the location after the one being raced, wrapping from the last to the first, and returns
// the number of its map, or 0 if none matches. The location's value serves as an index into
// kLocations, so both must keep the same order.
int AdScreen::promotedMap(int raceMap) {
    // Off a race (or on a map of no location) the round starts at Ocean.
    std::size_t next = 1;
    if (raceMap >= 1 && raceMap <= static_cast<int>(std::size(kMaps)))
        next = static_cast<std::size_t>(kMaps[static_cast<std::size_t>(raceMap - 1)].location) + 1;
    const std::string_view map = kLocations[next % std::size(kLocations)].map;
    for (std::size_t i = 0; i < std::size(kMaps); ++i)
        if (map == kMaps[i].rootName) return static_cast<int>(i) + 1;
    return 0;
}

// Stays true after an ad ends until shownNumber is cleared, so that draw gets one more call in
// which to reset it.
bool AdScreen::prepare(const FrameContext& /*frame*/) {
    return impl_->engine.adNetwork().showing() || impl_->shownNumber != 0;
}

void AdScreen::draw(const FrameContext& frame) {
    Impl& m = *impl_;
    LocalAdNetwork& network = m.engine.adNetwork();
    const auto shown = network.showing();
    if (!shown) {
        m.shownNumber = 0;
        return;
    }
    // Built as an ad opens (a few tens of milliseconds, kept for the next
    // ad of the same location), so no race frame pays for it.
    if (m.shownNumber != shown->number) {
        m.shownNumber = shown->number;
        const int wanted = promotedMap(m.raceMap());
        if (!m.promo || m.promoMap != wanted) m.build(wanted);
    }
    m.pose(*shown);
    FrameContext promo = frame;
    promo.scene = m.promo.get();
    promo.alpha = 1.0f;
    // Depth values left by whatever was drawn earlier in the frame would otherwise hide parts of
    // the promotion.
    glClear(GL_DEPTH_BUFFER_BIT);
    m.scene.draw(promo);
    m.ui.draw(promo);
}

// True means the event was used up and must not reach the game. With no ad showing, everything is
// passed on.
bool AdScreen::onEvent(const SDL_Event& event) {
    Impl& m = *impl_;
    LocalAdNetwork& network = m.engine.adNetwork();
    if (!network.showing()) return false;
    switch (event.type) {
        case SDL_KEYDOWN:
            if (event.key.keysym.sym == SDLK_ESCAPE || event.key.keysym.sym == SDLK_AC_BACK)
                network.closeShowing();
            // F11 is let through even during an ad; other key presses stop here.
            return event.key.keysym.sym != SDLK_F11;
        case SDL_KEYUP:
        case SDL_TEXTINPUT:
        case SDL_MOUSEMOTION:
        case SDL_MOUSEBUTTONDOWN:
        case SDL_MOUSEWHEEL:
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
        case SDL_CONTROLLERAXISMOTION:
            return true;
        case SDL_MOUSEBUTTONUP:
            // SDL can also report a touch as a mouse event marked SDL_TOUCH_MOUSEID. Those are
            // skipped because the finger case below handles the same tap.
            if (event.button.which != SDL_TOUCH_MOUSEID && event.button.button == SDL_BUTTON_LEFT &&
                m.overClose(static_cast<float>(event.button.x), static_cast<float>(event.button.y)))
                network.closeShowing();
            return true;
        case SDL_FINGERUP: {
            // SDL gives finger positions as fractions of the window from 0 to 1, while overClose
            // expects window units.
            const float x = event.tfinger.x * static_cast<float>(m.window.width());
            const float y = event.tfinger.y * static_cast<float>(m.window.height());
            if (m.overClose(x, y)) network.closeShowing();
            return true;
        }
        default:
            return false;
    }
}

}  // namespace ot
