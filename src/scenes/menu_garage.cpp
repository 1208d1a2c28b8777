#include "scenes/menu_garage.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "menu/character_select_scene_script.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "race/car_catalogue.h"
#include "race/car_wrapper.h"
#include "race/rotator.h"
#include "scenes/menu_showcase.h"
#include "scenes/menu_style.h"

namespace ot {

namespace {

using namespace menu_style;

constexpr float kW = Widget::kCanvasWidth;
constexpr float kH = Widget::kCanvasHeight;

constexpr Color kSpeedBar{1.0f, 0.62f, 0.12f, 1.0f};
constexpr Color kManeuverBar{0.25f, 0.72f, 1.0f, 1.0f};
constexpr Color kBrakeBar{0.95f, 0.32f, 0.32f, 1.0f};
constexpr Color kTrack{1.0f, 1.0f, 1.0f, 0.12f};
constexpr Color kArrow{0.04f, 0.06f, 0.10f, 0.72f};
// Opaque: the bright turntable rim behind must not show through.
constexpr Color kRatingPill{0.06f, 0.08f, 0.12f, 1.0f};

// The arrows fade at the ends of the list, where they do nothing.
class ArrowFade : public Component {
public:
    CharacterSelectSceneScript* script = nullptr;
    static constexpr float kFaded = 0.3f;

    void onLateUpdate() override {
        if (!script || !script->leftButton || !script->rightButton) return;
        const auto last = static_cast<std::int32_t>(script->sortedCarList.size()) - 1;
        script->leftButton->presentation.alpha = script->index < 1 ? kFaded : 1.0f;
        script->rightButton->presentation.alpha = script->index >= last ? kFaded : 1.0f;
    }
};

// The top of a rating bar: the best rating among the cars, with room to
// spare, so the best car's bar is nearly but not quite full.
float barTop(const std::vector<GameObject*>& cars, float (CarWrapper::*rating)() const) {
    float best = 0.0f;
    for (GameObject* car : cars)
        if (const CarWrapper* w = car ? car->getComponent<CarWrapper>() : nullptr)
            best = std::max(best, (w->*rating)());
    return best > 0.0f ? best * 1.12f : 1.0f;
}

// One rating row, a pill of its own (the menu hides the rows, so nothing
// of them may lie outside): the caption (the row's first text, written by
// the menu) and the bar, which shows the rating. An invisible cover over
// the bar keeps pointers off it, so it keeps its full colours yet cannot
// be dragged.
Slider& ratingRow(GameObject& parent, const std::string& name, const std::string& sliderName, float y,
                  Color fill, float top) {
    Image& pill = card(parent, name, {0, y, 900, 76}, kRatingPill);
    pill.cornerRadius = 24;
    GameObject& row = pill.gameObject();
    ui::text(row, "Caption", {36, 0, 340, 76}, 40, kCaption, TextAlign::Left);
    Slider& bar = ui::slider(row, sliderName, {400, 14, 460, 48}, 0.0f, top, 0.0f);
    bar.fillColor = fill;
    bar.knobColor = fill;
    bar.trackColor = kTrack;
    ui::image(row, "Cover", {0, 0, 900, 76}, {0, 0, 0, 0}).blocksPointer = true;
    return bar;
}

// A padlock drawn from the renderer's shapes: the shackle is a ring whose
// lower half the body covers.
void padlock(GameObject& parent, Rect r) {
    Image& badge = ui::image(parent, "LockBadge", r, kLocked, "circle");
    GameObject& b = badge.gameObject();
    const float s = r.width;
    ui::image(b, "Shackle", {s * 0.29f, s * 0.14f, s * 0.42f, s * 0.42f}, Color::white(), "ring");
    Image& body = ui::image(b, "Body", {s * 0.24f, s * 0.40f, s * 0.52f, s * 0.38f}, Color::white());
    body.cornerRadius = s * 0.06f;
    ui::image(b, "Keyhole", {s * 0.45f, s * 0.50f, s * 0.10f, s * 0.10f}, kLocked, "circle");
    ui::image(b, "KeySlot", {s * 0.48f, s * 0.56f, s * 0.04f, s * 0.12f}, kLocked);
}

}  // namespace

void buildShowcaseCars(Scene& scene, GameObject& turntable, CharacterSelectSceneScript& script) {
    const Rotator* spin = turntable.getComponent<Rotator>();
    script.carList =
        buildShowcase(scene, CarCatalogue::load(scene.engine().resources(), scene.engine().log()),
                      turntable.transform().position(), turntable.transform().rotation().eulerAngles().y,
                      spin ? spin->speed : kShowcaseTurnSpeed);
}

void buildGaragePanel(GameObject& garagePanel, CharacterSelectSceneScript& script) {
    using S = CharacterSelectSceneScript;
    auto bind = [&script](Button& b, void (S::*operation)()) -> Button& {
        b.addListener([&script, operation] { (script.*operation)(); });
        return b;
    };

    // The car's name and price, top centre, between the welcome line and
    // the money.
    Image& namePanel = card(garagePanel, "CarNamePanel", {kW / 2 - 280, kEdge, 560, 190}, kBar);
    namePanel.anchor = Anchor::top();
    GameObject& nameBox = namePanel.gameObject();
    ui::text(nameBox, "CarText", {24, 12, 512, 96}, 72, kTitle);
    ui::image(nameBox, "Coin", {150, 120, 48, 48}, kMoney, "circle");
    script.priceText = &ui::text(nameBox, "PriceText", {210, 104, 320, 80}, 54, kMoney, TextAlign::Left);
    script.carNamePanel = &nameBox;

    // Previous and next car, at the middle of the sides.
    Button& left =
        bind(iconButton(garagePanel, "LeftButton", {kEdge, kH / 2 - 110, 150, 220}, "arrowLeft", kArrow),
             &S::LeftButtonClicked);
    left.anchor = {0.0f, 0.5f, false};
    script.leftButton = &left;
    Button& right = bind(iconButton(garagePanel, "RightButton", {kW - kEdge - 150, kH / 2 - 110, 150, 220},
                                    "arrowRight", kArrow),
                         &S::RightButtonClicked);
    right.anchor = {1.0f, 0.5f, false};
    script.rightButton = &right;
    garagePanel.addComponent<ArrowFade>().script = &script;

    // The three ratings, bottom centre, on bars scaled to the best car.
    GameObject& ratings = garagePanel.createChild("Ratings");
    Widget& area = ratings.addComponent<Widget>();
    area.rect = {kW / 2 - 450, kH - kEdge - 252, 900, 252};
    area.anchor = Anchor::bottom();
    const auto& cars = script.carList;
    script.speedSlider = &ratingRow(ratings, "SpeedPanel", "SpeedSlider", 0, kSpeedBar,
                                    barTop(cars, &CarWrapper::getMaxSpeed));
    script.maneuverSlider = &ratingRow(ratings, "ManeuverPanel", "ManeuverSlider", 88, kManeuverBar,
                                       barTop(cars, &CarWrapper::getManeuver));
    script.brakeSlider =
        &ratingRow(ratings, "BrakePanel", "BrakeSlider", 176, kBrakeBar, barTop(cars, &CarWrapper::getBrake));
    script.speedPanel = ratings.findChild("SpeedPanel");
    script.maneuverPanel = ratings.findChild("ManeuverPanel");
    script.brakePanel = ratings.findChild("BrakePanel");

    // Bottom right: play with an owned car; a locked one shows the padlock
    // with the purchase button in the same place instead.
    constexpr Rect kAction{kW - kEdge - 420, kH - kEdge - 150, 420, 150};
    Button& start = bind(button(garagePanel, "StartButton", kAction, 76, kGo), &S::StartGame);
    start.anchor = Anchor::bottomRight();
    script.startButton = &start;

    GameObject& lock = garagePanel.createChild("LockObject");
    Widget& lockArea = lock.addComponent<Widget>();
    lockArea.rect = {kAction.x, kAction.y - 210, kAction.width, kAction.height + 210};
    lockArea.anchor = Anchor::bottomRight();
    padlock(lock, {kAction.width / 2 - 95, 0, 190, 190});
    Button& purchase = bind(
        button(lock, "PurchaseButton", {0, 210, kAction.width, kAction.height}, 64, kMoney), &S::PurchaseCar);
    purchase.gameObject().findChild("Text")->getComponent<Text>()->color = {0.12f, 0.09f, 0.02f, 1.0f};
    script.purchaseButton = &purchase;
    script.lockObject = &lock;

    // Hidden until the garage arrangement shows them.
    for (GameObject* o : {script.carNamePanel, script.speedPanel, script.maneuverPanel, script.brakePanel,
                          script.lockObject, &left.gameObject(), &right.gameObject(), &start.gameObject()})
        o->setActive(false);
}

}  // namespace ot
