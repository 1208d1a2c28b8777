// The ad screen in the game window: nothing until an ad shows, then the
// rewarded promotion over the whole window, taking every event; its close
// control and Esc close the ad early, a click elsewhere does not.

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/ad_screen.h"
#include "platform/ads/local_ad_network.h"
#include "platform/render/offscreen_window.h"

namespace ot {
namespace {

using test::pixelAt;
using test::Rgba;

// Stands in for the game behind the ad screen: it is registered after the screen, so it records
// the events the screen lets through. Returning false means it consumes none itself.
class Recorder : public WindowEventHandler {
public:
    bool onEvent(const SDL_Event& e) override {
        types.push_back(e.type);
        return false;
    }
    std::vector<Uint32> types;
};

class AdScreenTest : public test::OffscreenWindowTest {
protected:
    // Set in the constructor, ahead of the base SetUp. 640x360 is a third of the 1920x1080 canvas
    // both ways, so canvas point 960, 540 is window point 320, 180.
    AdScreenTest() {
        width = 640;
        height = 360;
    }
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        // Without a window there is nothing to attach to; screen_ then stays null, which is what
        // TearDown checks.
        if (!window_) return;
        // Fixes the reported network state, so that loading an ad does not depend on the
        // connection of the machine running the test.
        engine_->application().overrideReachability(NetworkReachability::ReachableViaLocalAreaNetwork);
        screen_ = std::make_unique<AdScreen>(*window_);
        window_->addLayer(*screen_);
        window_->addEventHandler(*screen_);
        window_->addEventHandler(recorder_);
    }
    void TearDown() override {
        // The window was given references to the screen and the recorder, so both are detached
        // before the screen is destroyed. The ad goes before the base TearDown, as it was made by
        // the engine's ad network.
        if (screen_) {
            window_->removeEventHandler(recorder_);
            window_->removeEventHandler(*screen_);
            window_->removeLayer(*screen_);
        }
        ad_.reset();
        screen_.reset();
        OffscreenWindowTest::TearDown();
    }
    LocalAdNetwork& network() { return engine_->adNetwork(); }
    void loadAd() {
        ad_ = network().makeRewardedAd("unit");
        ad_->loadAd(AdRequest::defaultRequest());
        engine_->runFrames(100);
        ASSERT_TRUE(ad_->isLoaded());
    }
    // Share of the frame's pixels that are not the window's black.
    double covered() const {
        const auto pixels = window_->readPixels();
        const int w = window_->drawableWidth(), h = window_->drawableHeight();
        int lit = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const Rgba p = pixelAt(pixels, w, x, y);
                // The margin lets nearly black pixels count as black: 10, 10, 10 adds up to 30 and
                // is not lit, 11, 10, 10 is.
                if (p.r + p.g + p.b > 30) ++lit;
            }
        return static_cast<double>(lit) / (w * h);
    }
    // Yellow pixels inside a rectangle of the 1920x1080 canvas (the window
    // is 16:9, so the canvas fills it).
    int yellowIn(float cx, float cy, float cw, float ch) const {
        const auto pixels = window_->readPixels();
        const int w = window_->drawableWidth();
        // Canvas units to drawable pixels. At a drawable width of 640 the badge area 52, 44, 100,
        // 60 becomes columns 17 to 49 and rows 14 to 33, which is 660 pixels; the test asks for
        // more than 200 yellow ones.
        const float s = static_cast<float>(w) / 1920.0f;
        int n = 0;
        for (int y = static_cast<int>(cy * s); y < static_cast<int>((cy + ch) * s); ++y)
            for (int x = static_cast<int>(cx * s); x < static_cast<int>((cx + cw) * s); ++x) {
                const Rgba p = pixelAt(pixels, w, x, y);
                if (p.r > 200 && p.g > 150 && p.b < 90) ++n;
            }
        return n;
    }
    // SDL copies the event into its queue and the frame that follows handles it. A click's press
    // and release therefore fall in separate frames.
    void push(SDL_Event e) {
        SDL_PushEvent(&e);
        engine_->runFrames(1);
    }
    void click(float canvasX, float canvasY) {
        // Mouse events are given in window coordinates, so this scales by the window's width,
        // while the pixel checks scale by the drawable's.
        const float s = static_cast<float>(window_->width()) / 1920.0f;
        for (const Uint32 type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP}) {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = SDL_GetWindowID(window_->sdlWindow());
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.x = static_cast<int>(canvasX * s);
            e.button.y = static_cast<int>(canvasY * s);
            push(e);
        }
    }
    // Sends the press only, without a release, so one call adds at most one SDL_KEYDOWN to the
    // recorder.
    void key(SDL_Keycode sym) {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = SDL_GetWindowID(window_->sdlWindow());
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(sym);
        push(e);
    }
    int seen(Uint32 type) const {
        return static_cast<int>(std::count(recorder_.types.begin(), recorder_.types.end(), type));
    }

    std::unique_ptr<AdScreen> screen_;
    std::unique_ptr<RewardedAd> ad_;
    Recorder recorder_;
};

// The close control's middle, on the canvas (top right).
constexpr float kCloseX = 1920 - 48 - 50, kCloseY = 90;

TEST_F(AdScreenTest, CoversTheWindowWhileAnAdShowsAndTakesItsEvents) {
    loadAd();
    engine_->runFrames(1);
    EXPECT_LT(covered(), 0.01) << "no scene and no ad: the window stays black";
    ad_->show();
    engine_->runFrames(2);
    EXPECT_GT(covered(), 0.99);
    EXPECT_GT(yellowIn(52, 44, 100, 60), 200) << "the Ad badge";
    // The area is 64 canvas units wide and 14 high along the bottom edge: at a third of the size,
    // 21 columns by 5 rows, or 105 pixels, of which more than 10 must be yellow.
    EXPECT_GT(yellowIn(0, 1066, 1920 * 2.0f / 60.0f, 14), 10) << "the progress bar has begun";
    key(SDLK_a);
    click(960, 540);
    EXPECT_EQ(seen(SDL_KEYDOWN), 0);
    EXPECT_EQ(seen(SDL_MOUSEBUTTONDOWN), 0);
    EXPECT_TRUE(network().showing()) << "a click on the promotion is no close";
    network().watchToEnd();
    engine_->runFrames(2);
    EXPECT_LT(covered(), 0.01);
    key(SDLK_a);
    // The count is 1 and not 2 because the same key pressed during the ad never reached the
    // recorder.
    EXPECT_EQ(seen(SDL_KEYDOWN), 1) << "events go on to the game again";
}

TEST_F(AdScreenTest, TheCloseControlOrEscClosesTheAdEarly) {
    for (const bool byKey : {false, true}) {
        SCOPED_TRACE(byKey ? "Esc" : "the close control");
        loadAd();
        ad_->show();
        // Lets the ad run for a while but not to its end, so the close that follows is an early
        // one and must earn no reward.
        engine_->runFrames(30);
        if (byKey)
            key(SDLK_ESCAPE);
        else
            click(kCloseX, kCloseY);
        // The click went to canvas point 1822, 90, which is window point 607, 30.
        EXPECT_FALSE(network().showing());
        engine_->runFrames(2);
        const auto events = network().events();
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), "closed");
        EXPECT_EQ(std::count(events.begin(), events.end(), "earned reward: 1 coins"), 0);
    }
}

// Following the promoted maps from 1 gives 2, 4, 5 and then 1 again; map 3 occurs here only as the
// map raced on. Map 0 is outside that round and promotes 2, as the Spring maps do.
TEST(AdScreenPromotion, ShowsTheNextLocationRoundAfterTheRaces) {
    struct Case {
        int raceMap, promoted;
    };
    // Spring (maps 1 and 3) -> Ocean (2) -> Snow (4) -> Desert (5) -> Spring (1).
    for (const Case c : {Case{1, 2}, Case{3, 2}, Case{2, 4}, Case{4, 5}, Case{5, 1}, Case{0, 2}}) {
        SCOPED_TRACE(c.raceMap);
        EXPECT_EQ(AdScreen::promotedMap(c.raceMap), c.promoted);
    }
}

}  // namespace
}  // namespace ot
