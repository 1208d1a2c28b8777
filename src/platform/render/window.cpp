/*
 * Opens an SDL window with an OpenGL context, then serves it frame by frame. Opening tries one GL
 * API after another, each with a fresh window, and hands the first that works to a Window object,
 * which owns it until its destructor. In each frame pollInput takes changed settings and deals out
 * events, and render then asks the layers what changed, draws or skips the frame, and presents it.
 * The two share a flag: an event seen by pollInput forces the next render to draw. Sizes and the
 * fullscreen state are cached by updateSize and travel to and from the player's settings.
 */
#include "platform/render/window.h"

#include <SDL.h>
#include <epoxy/gl.h>
#include <stb_image_write.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/prefs/settings_store.h"
#include "platform/render/gl_check.h"

namespace ot {

namespace {

// The sizes of the display modes of the display `window` is on, each once,
// smallest first.
std::vector<std::pair<int, int>> displaySizesOf(SDL_Window* window) {
    std::vector<std::pair<int, int>> sizes;
    const int display = SDL_GetWindowDisplayIndex(window);
    if (display < 0) return sizes;
    for (int i = 0, n = SDL_GetNumDisplayModes(display); i < n; ++i) {
        SDL_DisplayMode mode;
        if (SDL_GetDisplayMode(display, i, &mode) == 0 && mode.w > 0 && mode.h > 0) sizes.emplace_back(mode.w, mode.h);
    }
    // Sorting comes first because unique drops only neighbouring duplicates. A display lists the
    // same size once per refresh rate, so 1920x1080 at 60 and at 144 Hz becomes one entry.
    std::sort(sizes.begin(), sizes.end());
    sizes.erase(std::unique(sizes.begin(), sizes.end()), sizes.end());
    return sizes;
}

// SDL's video subsystem is shared by every window of the process.
int gVideoUsers = 0;

// Counts one more user of the video subsystem and starts it for the first. The count rises only on
// success, so a caller that got false must not call releaseVideo, and one that got true must call
// it exactly once.
bool acquireVideo(std::string& error) {
    if (gVideoUsers == 0 && SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
        error = std::string("no display is available (") + SDL_GetError() +
                "). Run with --headless to play without a window, or set SDL_VIDEODRIVER=offscreen "
                "to render without a screen.";
        return false;
    }
    ++gVideoUsers;
    return true;
}

void releaseVideo() {
    if (--gVideoUsers == 0) SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
}

// Window sizes in pixels outside this range, both ends included, count as nonsense.
constexpr int kMinimumSize = 64;
constexpr int kMaximumSize = 16384;

// Replaces a size out of range instead of moving it to the nearest bound: 20 with a fallback of
// 1280 gives 1280, not 64. The fallback itself is not checked.
int clampSize(int v, int fallback) { return v < kMinimumSize || v > kMaximumSize ? fallback : v; }

// Vsync where the driver offers it; adaptive first, then plain. False when
// vsync is off or the driver refused both.
bool setVsync(bool on) {
    if (!on) {
        SDL_GL_SetSwapInterval(0);
        return false;
    }
    // Interval -1 asks for adaptive vsync, which SDL refuses with a non-zero result where it is
    // not supported; only then is the plain interval 1 tried.
    return SDL_GL_SetSwapInterval(-1) == 0 || SDL_GL_SetSwapInterval(1) == 0;
}

// A window with a GL context of `api` (Desktop or Es), current; or none,
// and why not in `why`.
struct Opened {
    // Both are set or both are null, so testing the window alone tells whether opening worked.
    SDL_Window* window = nullptr;
    SDL_GLContext context = nullptr;
};

// Makes one attempt with one API and leaves nothing behind when it fails. On success the new
// context is current, which the caller relies on for setting vsync and reading the driver's
// strings.
Opened openWith(GlApi api, const WindowConfig& config, std::string& why) {
    const bool es = api == GlApi::Es;
    // The attributes count when the window is made: SDL picks the GL
    // library (desktop GL, or ES through EGL) and the pixel format then.
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, es ? 0 : 3);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, es ? SDL_GL_CONTEXT_PROFILE_ES : SDL_GL_CONTEXT_PROFILE_CORE);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);

    Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI;
    if (config.resizable) flags |= SDL_WINDOW_RESIZABLE;
    if (config.hidden) flags |= SDL_WINDOW_HIDDEN;
    // Hidden wins over fullscreen, and the Window constructor applies the same rule so that its
    // flag matches the window.
    if (config.fullscreen && !config.hidden) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    Opened o;
    // Without the GL library (no libGL, say, where there is ES) the window
    // itself fails.
    o.window = SDL_CreateWindow(config.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                                clampSize(config.width, 1280), clampSize(config.height, 720), flags);
    if (!o.window) {
        why = std::string("no window with it: ") + SDL_GetError();
        return {};
    }
    o.context = SDL_GL_CreateContext(o.window);
    if (!o.context) {
        why = SDL_GetError();
    } else {
        // The version queries below ask the current context, so it has to be made current first.
        SDL_GL_MakeCurrent(o.window, o.context);
        // Drivers give the newest version that runs what was asked, which
        // must still be of the API asked for.
        const int version = epoxy_gl_version();
        // The first test is true when the API is the wrong one: desktop GL while ES was asked, or
        // the reverse. Versions are ten times the major plus the minor number, so ES 3.0 is 30 and
        // desktop 3.3 is 33; an ES 3.2 context passes with 32, a desktop 3.2 one does not.
        if (epoxy_is_desktop_gl() == es || version < (es ? 30 : 33))
            why = std::string("the driver gave ") + reinterpret_cast<const char*>(glGetString(GL_VERSION));
        else
            return o;
        SDL_GL_DeleteContext(o.context);
    }
    // Destroying the window lets go of its GL library, so that the next
    // try loads the one it needs.
    SDL_DestroyWindow(o.window);
    return {};
}

// The API the renderer runs on, the driver's version and the renderer:
// "OpenGL ES 3.0 on llvmpipe (LLVM 15.0.6, 256 bits), driver OpenGL ES 3.2 Mesa 22.3.6".
std::string describeContext(GlApi api) {
    const auto text = [](GLenum name) {
        const auto* s = reinterpret_cast<const char*>(glGetString(name));
        // glGetString can return null, from which a std::string must not be built.
        return std::string(s ? s : "?");
    };
    std::string version = text(GL_VERSION);
    // A desktop driver's version is bare ("4.5 (Core Profile) Mesa 22.3.6").
    if (api == GlApi::Desktop) version = "OpenGL " + version;
    return std::string(glApiName(api)) + " on " + text(GL_RENDERER) + ", driver " + version;
}

}  // namespace

std::unique_ptr<Window> Window::open(Engine& engine, const WindowConfig& config, std::string& error) {
    // From here on every return without a window has to call releaseVideo, to keep the count of
    // users right.
    if (!acquireVideo(error)) return nullptr;
    const char* driver = SDL_GetCurrentVideoDriver();
    const char* asked = SDL_getenv("SDL_VIDEODRIVER");
    const bool screenless = driver && (std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0);
    // SDL may settle on a driver without a screen by itself. That is refused here, unless the
    // variable is set and not empty, which makes it a deliberate choice.
    if (config.needsScreen && screenless && !(asked && *asked)) {
        error = "no display is available (no X11 or Wayland session was found). Run with --headless to play "
                "without a window, or set SDL_VIDEODRIVER=offscreen to render without a screen.";
        releaseVideo();
        return nullptr;
    }
    std::vector<GlApi> tries;
    // Auto passes both tests and so gives Desktop, then Es; a fixed API passes one of them and is
    // the only try.
    if (config.gl != GlApi::Es) tries.push_back(GlApi::Desktop);
    if (config.gl != GlApi::Desktop) tries.push_back(GlApi::Es);
    std::string failures;
    for (const GlApi api : tries) {
        std::string why;
        const Opened o = openWith(api, config, why);
        if (!o.window) {
            // The reasons are joined with semicolons, so the final message tells why each API
            // failed.
            failures += (failures.empty() ? "" : "; ") + std::string(glApiName(api)) + ": " + why;
            continue;
        }
        // The swap interval belongs to the current context, so this has to follow openWith.
        const bool vsync = setVsync(config.vsync);
        engine.application().setDisplaySizes(displaySizesOf(o.window));
        // The Window now owns the SDL window, the context and this call's use of the video
        // subsystem; its destructor gives back all three.
        auto w = std::unique_ptr<Window>(new Window(engine, o.window, o.context, api, config));
        w->vsync_ = vsync;
        w->description_ = describeContext(api);
        engine.log().info("Window open: " + w->description_);
        return w;
    }
    // Only a fixed API has another one left to suggest; with Auto both have already failed.
    const std::string hint = config.gl == GlApi::Desktop ? ", try --gl es"
                             : config.gl == GlApi::Es    ? ", try --gl desktop"
                                                         : "";
    error = std::string("this display offers ") +
            (config.gl == GlApi::Auto ? "neither an OpenGL 3.3 core context nor an OpenGL ES 3.0 one"
                                      : "no " + std::string(glApiName(config.gl)) + " context") +
            " (" + failures + "). Update the graphics driver" + hint +
            ", or run with --headless to play without a window.";
    releaseVideo();
    return nullptr;
}

Window::Window(Engine& engine, SDL_Window* window, void* context, GlApi api, const WindowConfig& config)
    : engine_(engine),
      window_(window),
      context_(context),
      api_(api),
      fullscreen_(config.fullscreen && !config.hidden),
      follows_(config.followsSettings) {
    updateSize();
    // What the window opened with counts as taken: a flag for this run
    // (--no-vsync, --fullscreen) holds until the player changes the setting.
    followed_ = engine_.settings().get();
}

// Compares the settings with the copy taken last, not with the window's own state. Opened with
// vsync off by a flag while the settings say on, both copies say on, so nothing is called and
// vsync stays off until the setting itself changes.
void Window::followSettings() {
    const PlayerSettings& want = engine_.settings().get();
    PlayerSettings& had = followed_;
    if (want.vsync != had.vsync) vsync_ = setVsync(want.vsync);
    if (want.windowWidth != had.windowWidth || want.windowHeight != had.windowHeight)
        SDL_SetWindowSize(window_, want.windowWidth, want.windowHeight);
    if (want.fullscreen != had.fullscreen) setFullscreen(want.fullscreen);
    // Taken even when the fullscreen change was refused, so a failing request is made once and not
    // again every frame.
    had = want;
    updateSize();
}

void Window::noteInSettings() {
    if (!follows_) return;
    rememberIn(engine_.settings());
    // Without this copy the next followSettings would take the window's own change for a new wish
    // of the player and apply it again.
    followed_ = engine_.settings().get();
}

Window::~Window() {
    if (previousFrameDone_) {
        // Deleting the fence is a GL call and needs this window's context current. The fence goes
        // before its context, the context before its window, and the video subsystem last.
        SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
        glDeleteSync(static_cast<GLsync>(previousFrameDone_));
    }
    SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context_));
    SDL_DestroyWindow(window_);
    releaseVideo();
}

void Window::addLayer(RenderLayer& layer) {
    // Adding a layer twice has no effect, so it is not drawn twice. The order of adding is the
    // order of drawing, and render treats the first layer as the background.
    if (std::find(layers_.begin(), layers_.end(), &layer) == layers_.end()) layers_.push_back(&layer);
}
void Window::removeLayer(RenderLayer& layer) { std::erase(layers_, &layer); }
void Window::addEventHandler(WindowEventHandler& handler) {
    // Handlers are asked in the order they were added, so an earlier one can keep an event from
    // the later ones.
    if (std::find(handlers_.begin(), handlers_.end(), &handler) == handlers_.end()) handlers_.push_back(&handler);
}
void Window::removeEventHandler(WindowEventHandler& handler) { std::erase(handlers_, &handler); }

void Window::updateSize() {
    SDL_GetWindowSize(window_, &width_, &height_);
    SDL_GL_GetDrawableSize(window_, &drawableWidth_, &drawableHeight_);
    const Uint32 flags = SDL_GetWindowFlags(window_);
    minimized_ = (flags & SDL_WINDOW_MINIMIZED) != 0;
    SDL_DisplayMode mode;
    const int display = SDL_GetWindowDisplayIndex(window_);
    // Without a display index or a current mode the rate is 0, and max turns a negative rate into
    // 0 as well.
    refreshRate_ =
        display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 ? std::max(0, mode.refresh_rate) : 0;
}

// Changes the window and the cached flag only; writing the settings is left to the caller, as the
// F11 branch does with noteInSettings. On failure the flag keeps its old value.
void Window::setFullscreen(bool on) {
    if (SDL_SetWindowFullscreen(window_, on ? SDL_WINDOW_FULLSCREEN_DESKTOP : 0) != 0) {
        engine_.log().warning(std::string("Fullscreen could not be changed: ") + SDL_GetError());
        return;
    }
    fullscreen_ = on;
    updateSize();
}

void Window::pollInput() {
    // Settings come before events, so an F11 in this same frame toggles from the state the
    // settings just asked for.
    if (follows_) followSettings();
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        // Whatever came in is answered in the next frame drawn: that one.
        eventsSinceDrawn_ = true;
        if (event.type == SDL_QUIT) quit_ = true;
        // The queue is shared by the whole process, so the window ID keeps another window's resize
        // or close from acting on this one. Such events still go to the handlers below.
        if (event.type == SDL_WINDOWEVENT && SDL_GetWindowFromID(event.window.windowID) == window_) {
            switch (event.window.event) {
                case SDL_WINDOWEVENT_MINIMIZED: minimized_ = true; break;
                case SDL_WINDOWEVENT_RESTORED:
                case SDL_WINDOWEVENT_MAXIMIZED:
                case SDL_WINDOWEVENT_SHOWN:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                    updateSize();
                    noteInSettings();
                    break;
                case SDL_WINDOWEVENT_CLOSE: quit_ = true; break;
                default: break;
            }
        }
        // Key repeats are left out, or holding F11 would keep flipping the mode.
        if (event.type == SDL_KEYDOWN && event.key.repeat == 0 && event.key.keysym.scancode == SDL_SCANCODE_F11) {
            setFullscreen(!fullscreen_);
            noteInSettings();
            // Handlers do not see this key press, though they do get the release of F11.
            continue;
        }
        for (WindowEventHandler* h : handlers_)
            if (h->onEvent(event)) break;
    }
    for (WindowEventHandler* h : handlers_) h->afterEvents();
}

void Window::render() {
    lastFrameDrawn_ = false;
    // Returns before the layers prepare. The event flag is left standing, so whatever came in
    // meanwhile still forces a draw after the window is restored.
    if (minimized_) return;
    const Uint64 started = SDL_GetPerformanceCounter();
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    FrameContext frame;
    frame.scene = engine_.scenes().activeScene();
    frame.width = drawableWidth_;
    frame.height = drawableHeight_;
    frame.alpha = engine_.time().fixedStepAlpha();
    frame.backgroundHeld = keepsUnchanged_ && backgroundRate_ > 0;
    bool front = false, back = false;
    // The compound assignment does not short-circuit, so each layer prepares even after one has
    // reported a change. The first layer's answer goes to back, the others' to front.
    for (std::size_t i = 0; i < layers_.size(); ++i) (i == 0 ? back : front) |= layers_[i]->prepare(frame);
    // At a background rate of 20 a frame is due after 0.0375 s instead of 0.05 s. In a 60 Hz loop
    // the second frame (0.033 s) is too early and the third (0.050 s) is drawn, even if it arrives
    // a moment short of 0.05 s.
    const double now = engine_.time().realtimeSinceStartup();
    // Loops jitter: a background frame is due a little early rather than a
    // whole frame late.
    const bool backgroundDue =
        back && (backgroundRate_ <= 0 || now - lastDrawnAt_ >= 0.75 / static_cast<double>(backgroundRate_));
    // A single reason is enough to draw: keeping is off, a capture is wanted, an event came in, a
    // front layer changed, or a background change is due.
    if (keepsUnchanged_ && !capturing_ && !eventsSinceDrawn_ && !front && !backgroundDue) {
        // A skipped frame presents nothing, but its time spent preparing layers still counts as
        // render time.
        lastPresentSeconds_ = 0.0;
        lastRenderSeconds_ = static_cast<double>(SDL_GetPerformanceCounter() - started) /
                             static_cast<double>(SDL_GetPerformanceFrequency());
        return;
    }
    lastFrameDrawn_ = true;
    eventsSinceDrawn_ = false;
    lastDrawnAt_ = now;
    glViewport(0, 0, drawableWidth_, drawableHeight_);
    // A software GL clears by writing every pixel of the colour and depth
    // buffers: skipped when the first layer covers the frame anyway.
    if (layers_.empty() || !layers_.front()->drawsEveryPixel()) {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
        OT_GL_CHECK(engine_.log(), "clearing the frame");
    }
    for (RenderLayer* layer : layers_) layer->draw(frame);
    OT_GL_CHECK(engine_.log(), "drawing the frame's layers");
    // The back buffer's contents are undefined once presented, so a capture
    // reads the frame before the swap.
    if (finishing_) glFinish();
    if (capturing_) {
        captured_ = readBackBuffer();
        // The size is kept with the pixels because the window may be resized before they are
        // saved.
        capturedWidth_ = drawableWidth_;
        capturedHeight_ = drawableHeight_;
    }
    const Uint64 presenting = SDL_GetPerformanceCounter();
    SDL_GL_SwapWindow(window_);
    lastPresentSeconds_ = static_cast<double>(SDL_GetPerformanceCounter() - presenting) /
                          static_cast<double>(SDL_GetPerformanceFrequency());
    // Runs after the present was timed, so this wait shows in the render time but not in the
    // present time.
    holdBackFrames();
    ++framesDrawn_;
    lastRenderSeconds_ = static_cast<double>(SDL_GetPerformanceCounter() - started) /
                         static_cast<double>(SDL_GetPerformanceFrequency());
}

// Fences the frame just presented, then waits for the fence of the one before: after presenting
// frame 5 it waits for frame 4, so only frame 5 can still be in work.
void Window::holdBackFrames() {
    constexpr GLuint64 kLongestWaitNs = 1'000'000'000;
    GLsync presented = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (previousFrameDone_) {
        auto* before = static_cast<GLsync>(previousFrameDone_);
        // The flush bit sends pending commands to the GL, so the wait is not for work that was
        // never submitted.
        const GLenum waited = glClientWaitSync(before, GL_SYNC_FLUSH_COMMANDS_BIT, kLongestWaitNs);
        // Deleted whatever the wait returned, so after a timeout the fence is dropped and not
        // waited for again.
        glDeleteSync(before);
        if ((waited == GL_TIMEOUT_EXPIRED || waited == GL_WAIT_FAILED) && !slowFrameLogged_) {
            slowFrameLogged_ = true;
            engine_.log().warning(waited == GL_TIMEOUT_EXPIRED
                                      ? "The GL took over a second to draw a frame; the game went on without it"
                                      : "The GL could not say when a frame was drawn; frames may queue up");
        }
    }
    // If no fence could be made this is null, and the next call skips its wait.
    previousFrameDone_ = presented;
    OT_GL_CHECK(engine_.log(), "fencing the frame");
}

std::vector<std::uint8_t> Window::readPixels() const {
    // The capture is still empty before the first frame drawn with capturing on; the back buffer
    // is read then.
    if (capturing_ && !captured_.empty()) return captured_;
    return readBackBuffer();
}

std::vector<std::uint8_t> Window::readBackBuffer() const {
    const int w = drawableWidth_, h = drawableHeight_;
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    // A drawable without area has no last row to flip and no data to read.
    if (pixels.empty()) return pixels;
    SDL_GL_MakeCurrent(window_, static_cast<SDL_GLContext>(context_));
    // The back buffer still holds the last frame under the offscreen and
    // software drivers; reading the front buffer covers the rest.
    glReadBuffer(GL_BACK);
    // Rows must lie without gaps for the flip below. An alignment of 8 left set elsewhere would
    // pad rows of odd width: 3 pixels are 12 bytes and would take 16.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    OT_GL_CHECK(engine_.log(), "reading the frame back");
    // GL's first row is the bottom one.
    const std::size_t row = static_cast<std::size_t>(w) * 4;
    std::vector<std::uint8_t> line(row);
    // Swaps rows from the outside in, up to the middle: with 5 rows, 0 and 4, then 1 and 3, while
    // row 2 stays.
    for (int y = 0; y < h / 2; ++y) {
        std::uint8_t* a = pixels.data() + static_cast<std::size_t>(y) * row;
        std::uint8_t* b = pixels.data() + static_cast<std::size_t>(h - 1 - y) * row;
        std::memcpy(line.data(), a, row);
        std::memcpy(a, b, row);
        std::memcpy(b, line.data(), row);
    }
    for (std::size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    return pixels;
}

bool Window::saveScreenshot(const std::filesystem::path& file) const {
    // A 1280x720 frame is 3.7 MB: the captured one is written where it is.
    const bool fromCapture = capturing_ && !captured_.empty();
    // Width and height must come from the same source as the pixels, since the PNG writer walks
    // the buffer by them.
    const int w = fromCapture ? capturedWidth_ : drawableWidth_;
    const int h = fromCapture ? capturedHeight_ : drawableHeight_;
    std::vector<std::uint8_t> drawnNow;
    if (!fromCapture) drawnNow = readBackBuffer();
    const std::vector<std::uint8_t>& pixels = fromCapture ? captured_ : drawnNow;
    if (pixels.empty() || !stbi_write_png(file.string().c_str(), w, h, 4, pixels.data(), w * 4)) {
        engine_.log().warning("Screenshot could not be written to " + file.string());
        return false;
    }
    return true;
}

void Window::rememberIn(SettingsStore& settings) const {
    // Starts from the current settings, so everything but size and fullscreen is written back as
    // it was.
    PlayerSettings s = settings.get();
    // In fullscreen the cached size is that of the screen; storing it would lose the size to
    // return to in a window.
    if (!fullscreen_ && !minimized_ && width_ > 0 && height_ > 0) {
        s.windowWidth = width_;
        s.windowHeight = height_;
    }
    s.fullscreen = fullscreen_;
    settings.set(s);
}

WindowConfig Window::recalled(const PlayerSettings& settings, WindowConfig config) {
    // The sizes are taken as they are; openWith later replaces one out of range with 1280 or 720.
    config.width = settings.windowWidth;
    config.height = settings.windowHeight;
    config.fullscreen = settings.fullscreen;
    return config;
}

WindowConfig Window::recalled(const PreferenceStore& prefs, WindowConfig config) {
    // The config's width serves twice, for a missing key and for a stored size out of range: a
    // stored 20 leaves 1280 at 1280.
    config.width = clampSize(prefs.getInt(kWidthKey, config.width), config.width);
    config.height = clampSize(prefs.getInt(kHeightKey, config.height), config.height);
    // The flag is stored as a number, and any value but 0 means fullscreen.
    config.fullscreen = prefs.getInt(kFullscreenKey, config.fullscreen ? 1 : 0) != 0;
    return config;
}

}  // namespace ot
