/*
 * Puts the loading and race scenes together from named build steps, and registers them with the
 * menu scene's builder. The race steps pass their results on in two ways: through shared pointers
 * captured by the lambdas, for the maps and car templates, and through lookups in the scene by
 * type or path. Their order therefore matters: the scripts step reads what the map, car and
 * interface steps left behind, and the ads step looks for buttons that the interface step made.
 */
#include "scenes/scenes.h"

#include <array>

#include "hud/ui_manager.h"
#include "loading/load_scene.h"
#include "localization/localization_manager.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/scene_manager.h"
#include "platform/input/touch_controls.h"
#include "platform/vehicle/chase_camera.h"
#include "race/autopilot.h"
#include "race/car_catalogue.h"
#include "race/game_manager.h"
#include "race/level_loader.h"
#include "race/level_manager.h"
#include "race/traffic_generator.h"
#include "scenes/cars.h"
#include "scenes/maps.h"
#include "scenes/menu_scene.h"
#include "scenes/race_hud.h"
#include "scenes/race_popups.h"
#include "scenes/ui_builder.h"
#include "services/google_ads_manager.h"
#include "vocabulary/scene_names.h"

namespace ot {

namespace {

// Both builders below call this before adding steps of their own, so the localization step is
// queued ahead of those that create texts.
void addLocalization(SceneBuild& build) {
    build.step("localization", [](Scene& s) { s.createObject("LocalizationManager").addComponent<LocalizationManager>(); });
}

AudioSource& soundObject(Scene& s, const char* name, const char* clip) {
    return addAudioSource(s.createObject(name), clip);
}

void buildLoadingScene(SceneBuild& build) {
    addLocalization(build);
    build.step("screen", [](Scene& s) {
        GameObject& canvas = ui::canvas(s);
        ui::image(canvas, "Background", {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight}, {0.05f, 0.07f, 0.12f, 1})
            .anchor = Anchor::fill();
        // The three rectangles share a centre line at x = 960: 360 + 1200 / 2, 900 + 120 / 2 and
        // 760 + 400 / 2. Moving or widening one alone breaks the alignment.
        Text& title = ui::text(canvas, "LoadingTitle", {360, 300, 1200, 120}, 96);
        Image& spinner = ui::image(canvas, "RectComponent", {900, 500, 120, 120}, {1, 0.78f, 0.1f, 1}, "spinner");
        Text& percentage = ui::text(canvas, "LoadingPercentage", {760, 660, 400, 90}, 64);
        LoadScene& load = s.createObject("LoadScene").addComponent<LoadScene>();
        load.rectComponent = &spinner;
        load.loadingPercentage = &percentage;
        load.loadingTitle = &title;
    });
}

void buildRaceScene(SceneBuild& build) {
    addLocalization(build);
    // Each map is a step of its own, so a background load advances per map.
    auto maps = std::make_shared<std::array<GameObject*, 5>>();
    for (int n = 1; n <= 5; ++n) {
        // Shared ownership keeps the array alive for as long as a step holds it, even once this
        // function has returned. Level n goes to slot n - 1, so level 5 fills slot 4.
        build.step("map Level" + std::to_string(n), [maps, n](Scene& s) {
            GameObject& root = buildMap(s, n);
            root.setActive(false);
            (*maps)[static_cast<std::size_t>(n - 1)] = &root;
        });
    }
    // The cars step assigns into this shared object and the scripts step reads it, so both must
    // capture the same pointer.
    auto templates = std::make_shared<CarTemplates>();
    build.step("cars", [templates](Scene& s) {
        *templates = buildCarTemplates(s, CarCatalogue::load(s.engine().resources(), s.engine().log()));
    });
    build.step("camera", [](Scene& s) { s.createObject(LevelManager::kMainCameraName).addComponent<ChaseCamera>(); });
    build.step("interface", [](Scene& s) {
        GameObject& canvas = ui::canvas(s);
        GameObject& hud = canvas.createChild("HUD");
        hud.addComponent<Widget>().rect = {0, 0, Widget::kCanvasWidth, Widget::kCanvasHeight};
        // The display has to exist before the two builders below, which take it by reference along
        // with the HUD.
        auto& display = canvas.addComponent<UIManager>();
        buildRaceHud(hud, display);
        buildRacePopups(s, hud, display);
        TouchControls::create(s, /*sortOrder*/ 100);
        soundObject(s, "CriticalTimeTresholdSound", "warning_beep");
        // Switched on by the end-of-race popups; they play as they wake.
        for (AudioSource* jingle : {&soundObject(s, "GameOverSound", "game_over"),
                                    &soundObject(s, "LevelPassedSound", "level_passed")}) {
            jingle->playOnAwake = true;
            jingle->gameObject().setActive(false);
        }
    });
    // All the race components sit on one object and are created first, then wired, because they
    // point at one another: rules to traffic and back, flow to rules and back.
    build.step("scripts", [maps, templates](Scene& s) {
        GameObject& scripts = s.createObject("Scripts");
        auto& loader = scripts.addComponent<LevelLoader>();
        auto& rules = scripts.addComponent<LevelManager>();
        auto& flow = scripts.addComponent<GameManager>();
        auto& traffic = scripts.addComponent<TrafficGenerator>();
        scripts.addComponent<Autopilot>();
        rules.carList = templates->cars;
        rules.trafficGenerator = &traffic;
        traffic.carList = templates->traffic;
        traffic.levelManager = &rules;
        // Going through the array in slot order keeps the loader's list in level order. A null
        // slot is passed over, and the maps after it move up one place.
        for (GameObject* m : *maps)
            if (m) loader.maps.push_back(m);
        auto* ui = s.findObjectOfType<UIManager>();
        rules.gameManager = &flow;
        flow.uiManager = ui;
        flow.levelManager = &rules;
        flow.levelLoader = &loader;
        bindRaceButtons(s, flow);
    });
    build.step("ads", [](Scene& s) {
        auto& ads = s.createObject("GoogleAdsManager").addComponent<GoogleAdsManager>();
        for (const char* popup : {"GameOverPopup", "LevelPassedPopup", "FinalLevelPassedPopup"}) {
            // For example "PopupCanvas/GameOverPopup/Card/WatchVideo". A popup without that
            // object, or whose object has no Button, is skipped. The listeners share one ads
            // component by reference, so it must stay alive while the buttons can be pressed.
            GameObject* o = s.findByPath(std::string("PopupCanvas/") + popup + "/Card/WatchVideo");
            if (auto* button = o ? o->getComponent<Button>() : nullptr)
                button->addListener([&ads] { ads.UserChoseToWatchAd(); });
        }
    });
}

}  // namespace

void registerScenes(SceneManager& scenes) {
    scenes.registerScene(kMenuScene, buildMenuScene);
    scenes.registerScene(kLoadingScene, buildLoadingScene);
    scenes.registerScene(kRaceScene, buildRaceScene);
}

}  // namespace ot
