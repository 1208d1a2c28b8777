/*
 * Starts the background load of the race scene once, then on each update turns the icon by elapsed
 * time and rewrites the percentage from that operation's progress.
 */
#include "loading/load_scene.h"

#include <algorithm>
#include <cmath>

#include "localization/localization_manager.h"
#include "platform/engine/engine.h"
#include "platform/ui/widget.h"
#include "vocabulary/scene_names.h"

namespace ot {

// The exact half is settled by the parity of the floor: 2.5 stays at 2, while 3.5 goes to 4.
float LoadScene::roundHalfToEven(float value) {
    const float floor = std::floor(value);
    const float diff = value - floor;
    if (diff > 0.5f) return floor + 1.0f;
    if (diff < 0.5f) return floor;
    return std::fmod(floor, 2.0f) == 0.0f ? floor : floor + 1.0f;
}

// A progress of 0.45 gives 50, and 0.9 or more gives 100 because of the clamp.
int LoadScene::percentageFor(float progress) {
    const float pct = std::clamp(progress / 0.9f, 0.0f, 1.0f) * 100.0f;
    return static_cast<int>(roundHalfToEven(pct));
}

void LoadScene::onStart() {
    if (!isNotRedirectToLevel) loadingOperation = engine().scenes().loadSceneAsync(kRaceScene);
    if (loadingTitle)
        loadingTitle->setText(LocalizationManager::getInstance(engine()).getLocalizable("Loading"));
}

void LoadScene::onUpdate() {
    if (rectComponent) rectComponent->transform().rotate({0.0f, 0.0f, -(rotateSpeed * engine().time().deltaTime())});
    if (isNotRedirectToLevel || !loadingOperation) return;
    if (loadingPercentage)
        loadingPercentage->setText(std::to_string(percentageFor(loadingOperation->progress())) + "%");
}

}  // namespace ot
