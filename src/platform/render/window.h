#pragma once
// The game window: an SDL2 window with an OpenGL 3.3 core or an OpenGL ES
// 3.0 context (WindowConfig::gl; loaded through libepoxy, which speaks
// both). It hooks into the engine loop as a system: at input
// time it pumps the SDL event queue (handing every event to its handlers),
// at render time it draws its layers in order and presents the frame (or,
// keeping unchanged frames, leaves one that shows nothing new on screen).
//
// Rendering pauses while the window is minimised. F11 toggles fullscreen;
// closing the window asks the game to quit. A window that follows the
// player's settings (WindowConfig::followsSettings) takes their display
// changes (fullscreen, window size, vsync) at the start of the next frame,
// and writes F11 and the player's own resizing back into them (in memory;
// rememberIn at the end). Opening fails with a readable
// message (no display, neither GL 3.3 core nor ES 3.0) instead of crashing.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/engine/engine_system.h"
#include "platform/prefs/settings_store.h"
#include "platform/render/gl_api.h"

struct SDL_Window;
union SDL_Event;

namespace ot {

class Engine;
class PreferenceStore;
class Scene;
class SettingsStore;

struct WindowConfig {
    int width = 1280;
    int height = 720;
    bool fullscreen = false;
    bool vsync = true;
    bool resizable = true;
    bool hidden = false;  // tests and screenshots: never shown on a desktop
    // Refuse video drivers that draw to no screen (offscreen, dummy) unless
    // SDL_VIDEODRIVER names one: a player needs to see the window.
    bool needsScreen = false;
    std::string title = "Overtake";
    // Follow the engine's settings while open (see above); the tools' and
    // tests' windows keep their size.
    bool followsSettings = false;
    // The OpenGL to draw with; Auto takes desktop 3.3 core and falls back to
    // ES 3.0 where the driver has no 3.3 core.
    GlApi gl = GlApi::Auto;
};

// What a layer needs to draw one frame.
struct FrameContext {
    Scene* scene = nullptr;  // the active scene, or none
    int width = 0;           // drawable size in pixels
    int height = 0;
    // How far real time is between the last fixed step and the next one
    // (0 to 1): moving things are drawn that far from their last pose
    // towards the current one.
    float alpha = 1.0f;
    // The window holds the first layer to a slow rate of its own (a menu
    // left alone: Window::setBackgroundRate): an interface that stays the
    // same frame after frame may lay what it drew before from a picture.
    bool backgroundHeld = false;
};

// Something drawn every frame (the 3D scene, the widget tree).
class RenderLayer {
public:
    virtual ~RenderLayer() = default;
    // Called every frame before any layer draws: works out what the layer
    // will draw, and returns whether that differs from what it drew the last
    // time it drew (a layer that cannot tell says true). The window may then
    // leave an unchanged frame on screen without drawing it.
    virtual bool prepare(const FrameContext& /*frame*/) { return true; }
    // Draws the frame: what prepare worked out, or, called without it, the
    // frame as it is now.
    virtual void draw(const FrameContext& frame) = 0;
    // True when the layer, drawn first, covers every pixel of the frame
    // whatever the frame held: the window then does not clear it.
    [[nodiscard]] virtual bool drawsEveryPixel() const { return false; }
};

// Receives every SDL event the window pumps. Returning true consumes it:
// later handlers do not see it.
class WindowEventHandler {
public:
    virtual ~WindowEventHandler() = default;
    virtual bool onEvent(const SDL_Event& event) = 0;
    // Once per frame, after all events of the frame were handed out.
    virtual void afterEvents() {}
};

class Window final : public EngineSystem {
public:
    // Opens the window and its GL context; on failure returns null and fills
    // `error` with what went wrong and what to try.
    static std::unique_ptr<Window> open(Engine& engine, const WindowConfig& config, std::string& error);
    ~Window() override;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // Layers and handlers are not owned; remove one before it dies.
    void addLayer(RenderLayer& layer);
    void removeLayer(RenderLayer& layer);
    void addEventHandler(WindowEventHandler& handler);
    void removeEventHandler(WindowEventHandler& handler);

    void pollInput() override;
    // Draws the layers and presents the frame. When it returns, every frame
    // before the one it presented has finished rasterising: while the GL
    // draws a frame, the game prepares the next one, and no more. A present
    // that never waits (the offscreen driver, vsync off, a software GL)
    // would otherwise let the driver queue hundreds of frames, each holding
    // its commands and vertex data, while the game runs ahead of the
    // drawing. The wait lasts at most a second; a longer one is logged once
    // and given up.
    void render() override;

    [[nodiscard]] bool quitRequested() const { return quit_; }
    void requestQuit() { quit_ = true; }
    [[nodiscard]] bool minimized() const { return minimized_; }
    [[nodiscard]] bool fullscreen() const { return fullscreen_; }
    void setFullscreen(bool on);
    // Window size in screen coordinates (what the player sized it to).
    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    // Drawable size in pixels (differs from the window size on high-DPI
    // screens).
    [[nodiscard]] int drawableWidth() const { return drawableWidth_; }
    [[nodiscard]] int drawableHeight() const { return drawableHeight_; }
    // The refresh rate of the display the window is on, Hz; 0 when the
    // display does not say (the offscreen driver).
    [[nodiscard]] int refreshRate() const { return refreshRate_; }
    // Whether the window asked the driver for vsync (the setting, or the
    // flag that overrode it): a driver may still ignore it.
    [[nodiscard]] bool vsyncAsked() const { return vsync_; }
    [[nodiscard]] SDL_Window* sdlWindow() const { return window_; }
    [[nodiscard]] void* glContext() const { return context_; }
    // The OpenGL the context speaks (Desktop or Es, never Auto).
    [[nodiscard]] GlApi glApi() const { return api_; }
    // The API, the renderer and the driver's version, as the log has them
    // ("OpenGL ES 3.0 on llvmpipe (...), driver OpenGL ES 3.2 Mesa ...").
    [[nodiscard]] const std::string& glDescription() const { return description_; }
    [[nodiscard]] Engine& engine() const { return engine_; }
    // Frames drawn and presented so far (none while minimised).
    [[nodiscard]] long long framesDrawn() const { return framesDrawn_; }

    // Frames that show nothing new (the game's own loop turns this on; the
    // tools and tests draw every frame). With it on, a frame in which no
    // layer changed (RenderLayer::prepare) and no event came in is neither
    // drawn nor presented: the display keeps showing the frame before.
    void setKeepingUnchangedFrames(bool on) { keepsUnchanged_ = on; }
    // With keeping on and `perSecond` > 0, a frame in which only the first
    // layer (the 3D scene) changed is drawn at most that many times a second
    // of real time: a slow background animation (the menu's turntable)
    // then costs a share of the frames. 0: such frames are all drawn.
    void setBackgroundRate(int perSecond) { backgroundRate_ = perSecond; }
    // Whether the last render() drew and presented a frame.
    [[nodiscard]] bool lastFrameDrawn() const { return lastFrameDrawn_; }

    // With capturing on, every frame's pixels are read back before the frame
    // is presented (slow; for screenshots and tests).
    void setCapturing(bool on) { capturing_ = on; }
    // The last drawn frame's pixels, RGBA, top row first, opaque whatever
    // the layers left in the alpha channel: the captured frame when
    // capturing, else whatever the back buffer holds now.
    [[nodiscard]] std::vector<std::uint8_t> readPixels() const;
    // Writes the last drawn frame as a PNG, straight from the captured
    // frame when there is one; false (and a warning) on failure.
    bool saveScreenshot(const std::filesystem::path& file) const;
    // With finishing on, every frame waits for the GL to finish drawing it
    // before it is presented, so the time of a frame includes its
    // rasterisation (the benchmark; otherwise a frame is rasterised while
    // the next one's game logic runs, and its cost lands in that frame).
    void setFinishing(bool on) { finishing_ = on; }
    // Real seconds the last render() took (layers, read-back, present, and
    // the wait for the frame before, below).
    [[nodiscard]] double lastRenderSeconds() const { return lastRenderSeconds_; }
    // Of those, the seconds the present (the buffer swap) took: with vsync
    // holding the frames, mostly the wait for the display.
    [[nodiscard]] double lastPresentSeconds() const { return lastPresentSeconds_; }

    // Sets the window's size (when in a window and not minimised) and
    // fullscreen flag in the settings, in memory.
    void rememberIn(SettingsStore& settings) const;
    // The size and fullscreen flag from the settings, over `config`.
    static WindowConfig recalled(const PlayerSettings& settings, WindowConfig config);
    // The size and fullscreen flag that versions of the game before the
    // settings file kept in the preference store, over `config`; nonsense
    // sizes are ignored.
    static WindowConfig recalled(const PreferenceStore& prefs, WindowConfig config);

    static constexpr const char* kWidthKey = "WindowWidth";
    static constexpr const char* kHeightKey = "WindowHeight";
    static constexpr const char* kFullscreenKey = "WindowFullscreen";

private:
    Window(Engine& engine, SDL_Window* window, void* context, GlApi api, const WindowConfig& config);
    void updateSize();
    // Takes the display settings that changed since the last call.
    void followSettings();
    // The size and fullscreen flag as the window has them now, into the
    // settings and into what followSettings compares with.
    void noteInSettings();
    [[nodiscard]] std::vector<std::uint8_t> readBackBuffer() const;
    void holdBackFrames();

    Engine& engine_;
    SDL_Window* window_ = nullptr;
    void* context_ = nullptr;
    GlApi api_ = GlApi::Desktop;
    std::string description_;
    std::vector<RenderLayer*> layers_;
    std::vector<WindowEventHandler*> handlers_;
    bool quit_ = false;
    bool minimized_ = false;
    bool fullscreen_ = false;
    bool follows_ = false;
    PlayerSettings followed_;  // the display settings taken last
    int width_ = 0, height_ = 0;
    int drawableWidth_ = 0, drawableHeight_ = 0;
    int refreshRate_ = 0;
    bool vsync_ = false;
    long long framesDrawn_ = 0;
    bool keepsUnchanged_ = false;
    int backgroundRate_ = 0;
    bool lastFrameDrawn_ = false;
    bool eventsSinceDrawn_ = true;  // and the first frame
    double lastDrawnAt_ = 0.0;      // real seconds since start
    bool capturing_ = false;
    bool finishing_ = false;
    void* previousFrameDone_ = nullptr;  // GLsync of the frame presented last
    bool slowFrameLogged_ = false;
    std::vector<std::uint8_t> captured_;
    int capturedWidth_ = 0, capturedHeight_ = 0;
    double lastRenderSeconds_ = 0.0;
    double lastPresentSeconds_ = 0.0;
};

}  // namespace ot
