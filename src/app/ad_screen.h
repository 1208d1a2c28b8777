#pragma once
// The desktop ad network's screen in the game window: while the network
// shows an ad it covers the whole window with the rewarded promotion, a
// fly-by along the road of a location other than the race's, with the
// "Ad" badge, a countdown to the reward, a progress bar and a close
// control. It takes every pointer and key while it is up: a click or tap
// on the close control, or Esc, closes the ad early (no reward); the
// network ends it with the reward when the countdown runs out.
//
// The promotion is a little scene of its own (a map, a few cars, a camera
// and a canvas), drawn by renderers of its own, never the active scene. It
// is built as an ad opens, and again only when the location it should show
// changes, so no race frame pays for it.
//
// Wiring: add it as the last layer (drawn on top) and as the first event
// handler; remove both before it dies. Destroy it before the window.

#include <memory>

#include "platform/render/window.h"

namespace ot {

class AdScreen final : public RenderLayer, public WindowEventHandler {
public:
    explicit AdScreen(Window& window);
    ~AdScreen() override;
    AdScreen(const AdScreen&) = delete;
    AdScreen& operator=(const AdScreen&) = delete;

    // While an ad is up (and the frame after it closes) every frame is new.
    bool prepare(const FrameContext& frame) override;
    void draw(const FrameContext& frame) override;
    bool onEvent(const SDL_Event& event) override;

    // The map the promotion shows for a race on `raceMap` (1 to 5; 0 for
    // no race): the map of the location after the race's in kLocations
    // (vocabulary/locations.h), going round; Ocean's for no race.
    static int promotedMap(int raceMap);

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
