#include "app/game_main.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/autoplay.h"
#include "app/console.h"
#include "app/options.h"
#include "app/real_time.h"
#include "app/scratch_data.h"
#include "app/windowed.h"
#include "online/leaderboard_service.h"
#include "overtake_version.h"
#include "platform/audio/audio_mixer.h"
#include "platform/engine/engine.h"
#include "platform/fs/private_folders.h"
#include "platform/fs/profile_lock.h"
#include "platform/ui/widget.h"
#include "scenes/scenes.h"
#include "vocabulary/scene_names.h"

namespace ot {

namespace {

// How long a headless run waits at its end for requests in flight.
constexpr double kExitSettleSeconds = 15.0;

EngineOptions engineOptions(const Options& o) {
    EngineOptions e;
    e.dataDir = o.dataDir;
    e.language = o.language;
    e.seed = o.seed;
    e.assetsDir = assetsFolder(o);
    e.httpCaFile = o.leaderboardCa;
    e.deployment = {o.leaderboardUrl, o.adUnitId, o.pushAppId};
    const char* quiet = std::getenv("OVERTAKE_QUIET_LOG");
    e.echoLog = !(quiet && *quiet && std::string(quiet) != "0");
    return e;
}

std::string textOf(Engine& engine, const char* name) {
    Scene* s = engine.scenes().activeScene();
    GameObject* o = s ? s->find(name) : nullptr;
    Text* t = o ? o->getComponent<Text>() : nullptr;
    return t ? t->text() : "";
}

// The headless stand-in for the screen: at render time of every frame it
// prints the loading and countdown texts when they change.
class ScreenPrinter : public EngineSystem {
public:
    explicit ScreenPrinter(Engine& engine) : engine_(engine) {}

    void render() override {
        const Scene* scene = engine_.scenes().activeScene();
        if (!scene) return;
        if (scene->name() == kLoadingScene) {
            print(textOf(engine_, "LoadingTitle") + " " + textOf(engine_, "LoadingPercentage"), lastLoading_);
            return;
        }
        if (scene->name() != kRaceScene) return;
        if (raceStart_ < 0) raceStart_ = engine_.time().time();
        const std::string countDown = textOf(engine_, "CountDownText");
        if (!countDown.empty()) {
            seen_ = true;
            char stamp[32];
            std::snprintf(stamp, sizeof stamp, "[%.2f s] ", engine_.time().time() - raceStart_);
            if (countDown != lastCountDown_) std::cout << stamp << countDown << "\n";
            lastCountDown_ = countDown;
        } else if (seen_) {
            finished_ = true;
        }
    }
    [[nodiscard]] bool countDownSeen() const { return seen_; }
    [[nodiscard]] bool countDownFinished() const { return finished_; }

private:
    void print(const std::string& line, std::string& last) {
        if (line != last) std::cout << line << "\n";
        last = line;
    }
    Engine& engine_;
    std::string lastLoading_, lastCountDown_;
    double raceStart_ = -1.0;
    bool seen_ = false;
    bool finished_ = false;
};

// Plays the loading screen and the race countdown headless, printing what
// the screen would show.
int runHeadlessRace(Engine& engine) {
    ScreenPrinter printer(engine);
    engine.addSystem(printer);
    engine.scenes().loadScene(kLoadingScene);
    int frames = 0;
    while (!printer.countDownFinished()) {
        engine.frame(Console::kFrame);
        if (!printer.countDownSeen() && ++frames > 60 * 10) {
            engine.removeSystem(printer);
            std::cerr << "The race did not start; the log above says why.\n";
            return 1;
        }
    }
    engine.removeSystem(printer);
    std::cout << "The car is yours. This run played the loading screen and the countdown headless;\n"
                 "play in the window with: tools/play   Watch a whole race driven by the autopilot\n"
                 "with: tools/play --headless --autoplay career\n";
    return 0;
}

}  // namespace

int gameMain(int argc, char** argv) {
    std::string error;
    const auto options = parseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "overtake: " << error << "\n\n" << usage();
        return 2;
    }
    if (options->help) {
        std::cout << usage();
        return 0;
    }
    if (options->version) {
        std::cout << "overtake " << kOvertakeVersion << "\n";
        return 0;
    }
    if (!checkPaths(*options, error)) {
        std::cerr << "overtake: " << error << "\n";
        return 2;
    }
    std::optional<AutoplayMode> autoplay, mode;
    if (!options->autoplay.empty() && !(autoplay = parseAutoplayMode(options->autoplay, error))) {
        std::cerr << "overtake: --autoplay: " << error << "\n";
        return 2;
    }
    if (!options->mode.empty() && !(mode = parseAutoplayMode(options->mode, error))) {
        std::cerr << "overtake: --mode: " << error << "\n";
        return 2;
    }
    EngineOptions engineOpts = engineOptions(*options);
    const std::filesystem::path dataDir = Application::resolveDataDir(engineOpts.dataDir);
    // The drawing tools play on a copy of the player's data: a screenshot
    // or a benchmark is not the player's race, and stores nothing of it.
    // They run beside a game on the same folder.
    std::unique_ptr<ScratchData> scratch;
    // Every other run is the player's game, one at a time on a folder: it
    // holds the folder's lock from before any store is read until it ends.
    std::unique_ptr<ProfileLock> lock;
    std::string lockWarning;
    if (!options->screenshot.empty() || options->benchmark) {
        scratch = ScratchData::copyOf(dataDir, error);
        if (!scratch) {
            std::cerr << "overtake: " << error << "\n";
            return 1;
        }
        engineOpts.dataDir = scratch->path();
    } else {
        std::error_code ec;
        engineOpts.madeDataFolders = makePrivateFolders(dataDir, ec);
        lock = std::make_unique<ProfileLock>(dataDir);
        if (lock->state() == ProfileLock::State::InUse) {
            std::cerr << "overtake: the data folder " << std::filesystem::absolute(dataDir, ec).string()
                      << " is in use by another game; close that one first, or play this one on another "
                         "folder with --data-dir DIR\n";
            return 2;
        }
        if (!lock->held())
            lockWarning = "The data folder is not locked (" + lock->problem() +
                          "): another game started on it would not be stopped";
        engineOpts.dataDir = dataDir;
    }
    Engine engine(engineOpts);
    // No backend mixes a headless run's sound: its clips keep their lengths
    // (sources play as long) but their samples are never made.
    if (options->headless) engine.audio().clips().leaveUnheard();
    if (!lockWarning.empty()) engine.log().warning(lockWarning);
    // Nor does it post to the leaderboard: a crash in a drawing tool's race
    // is no score of the player's, so posts and renames fail at once. It
    // still reads the board (pictures of the leaderboard screen).
    LeaderboardService::getInstance(engine).configure({.writes = !scratch});
    engine.log().setEchoInfo(options->verbose);
    registerScenes(engine.scenes());
    // A headless run waits for the requests it started (a lost endless
    // race's score post) before the engine ends and abandons them; each has
    // its own time limit of 10 s.
    auto settled = [&engine](int status) {
        if (!settleRequests(engine, kExitSettleSeconds))
            engine.log().warning("Leaving with requests still in flight; they are abandoned");
        return status;
    };
    if (!options->script.empty() && options->headless)
        return settled(runScriptFile(engine, options->script, std::cout, std::cerr));
    if (autoplay) {
        AutoplayOptions ap;
        if (options->raceSeconds > 0.0) ap.maxSeconds = options->raceSeconds;
        ap.progress = !options->quietProgress;
        ap.ram = options->ram;
        return settled(runAutoplay(engine, *autoplay, ap, std::cout));
    }
    if (!options->headless)
        return runWindowed(engine, *options, mode ? &*mode : nullptr, std::cout, std::cerr);
    if (mode) chooseRace(engine.prefs(), *mode);
    return runHeadlessRace(engine);
}

}  // namespace ot
