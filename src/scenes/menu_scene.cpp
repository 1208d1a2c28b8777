/*
 * Builds the menu as a sequence of named steps on a SceneBuild: localization, camera, music,
 * scripts, showroom, interface, then the binding of named children. The steps pass each other the
 * script, settings, camera and back handler through one shared Built record, so each step relies
 * on the ones before it having filled their pointers. The interface helpers create widgets, store
 * them in the script's fields and bind button presses to the script's operations. At run time the
 * camera and the back handler ask the script for its current screen, while the widgets act on the
 * script through their listeners.
 */
#include "scenes/menu_scene.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "localization/localization_manager.h"
#include "menu/character_select_scene_script.h"
#include "menu/settings_screen.h"
#include "platform/audio/audio_source.h"
#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/mesh.h"
#include "platform/engine/scene_manager.h"
#include "platform/engine/transform.h"
#include "platform/ui/ui_navigation.h"
#include "race/rotator.h"
#include "scenes/menu_garage.h"
#include "scenes/menu_leaderboard.h"
#include "scenes/menu_settings.h"
#include "scenes/menu_showcase.h"
#include "scenes/menu_style.h"
#include "services/one_signal_notification_manager.h"
#include "vocabulary/locations.h"

namespace ot {

namespace {

using namespace menu_style;

constexpr float kW = Widget::kCanvasWidth;
constexpr float kH = Widget::kCanvasHeight;

// Turns the busy overlay's spinner (the renderer turns a "spinner" image
// by its object's z rotation), in real time.
class Spin : public Component {
public:
    float speed = -360.0f;  // degrees per second
    void onUpdate() override {
        // Scaling by the frame's time keeps the rate the same at every frame rate: at 60 frames a
        // second this is -360 / 60 = -6 degrees a frame, one full turn a second.
        transform().rotate({0.0f, 0.0f, speed * engine().time().unscaledDeltaTime()});
    }
};

// The showroom around the turntable: a dark floor, the turntable with a
// glowing rim, and a half ring of tall wall panels behind the car with
// light strips between them, closing off the sky behind the car.
void buildShowroom(Scene& scene, GameObject& turntable) {
    // The position is local to the object's parent and the heading turns about the vertical axis
    // alone, so a part is placed upright.
    auto place = [](GameObject& o, Vector3 at, float headingDeg = 0.0f) {
        o.transform().setLocalPosition(at);
        o.transform().setLocalRotation(Quaternion::euler(0.0f, headingDeg, 0.0f));
    };
    // Only the disc hangs under the turntable and follows its transform. The rest belongs to this
    // object, which stays at its default place, so the rim surrounds the disc only while the
    // turntable stands at the origin.
    GameObject& room = scene.createObject("Showroom");
    GameObject& floor = room.createChild("Floor");
    floor.addComponent<MeshRenderer>(std::make_shared<Mesh>(makeCylinder(34.0f, 34.0f, 0.02f, 72)),
                                     Material{"showroom_floor", {0.09f, 0.10f, 0.13f, 1.0f}});
    place(floor, {0.0f, -0.19f, 0.0f});

    // The cars stand on the turntable's top, at its origin.
    GameObject& disc = turntable.createChild("Disc");
    disc.addComponent<MeshRenderer>(std::make_shared<Mesh>(makeCylinder(3.3f, 3.4f, 0.16f, 72)),
                                    Material{"turntable", {0.22f, 0.24f, 0.29f, 1.0f}});
    // Lowered by its own thickness of 0.16, which brings the top to the turntable's height 0,
    // where the cars stand. A thicker disc needs the same change here, or the cars sink into it.
    place(disc, {0.0f, -0.16f, 0.0f});
    GameObject& rim = room.createChild("TurntableRim");
    // The radius of 3.44 is 0.04 more than the disc's wider end of 3.4, so a thin glowing edge
    // shows around it.
    rim.addComponent<MeshRenderer>(std::make_shared<Mesh>(makeCylinder(3.44f, 3.44f, 0.03f, 72)),
                                   Material{std::string(material::kGlow), {1.0f, 0.78f, 0.22f, 1.0f}});
    place(rim, {0.0f, -0.17f, 0.0f});

    // Twenty panels stand 18 degrees apart, so neighbouring centres are 2 * 15 * sin(9 degrees),
    // about 4.7, from each other. The panels are 6 wide and therefore overlap, leaving no gap.
    // Fewer panels or a larger radius must keep that distance below the width.
    constexpr float kRadius = 15.0f, kHeight = 11.0f;
    constexpr int kPanels = 20;
    // One mesh serves all the panels and one all the strips. The renderers share it through the
    // pointer, so a change to it would show on every panel.
    auto panelMesh = std::make_shared<Mesh>(makeBox({6.0f, kHeight, 0.4f}));
    auto stripMesh = std::make_shared<Mesh>(makeBox({0.18f, kHeight - 2.0f, 0.2f}));
    for (int i = 0; i < kPanels; ++i) {
        // A full ring: every camera stands inside it.
        const float heading = 360.0f * static_cast<float>(i) / kPanels;
        const float rad = heading * kDegToRad;
        // Heading 0 points along +z and 90 degrees along +x, the same sense as the rotation given
        // to place, so each panel's broad side faces the centre.
        const Vector3 out{std::sin(rad), 0.0f, std::cos(rad)};
        GameObject& panel = room.createChild("WallPanel");
        // Alternating shades keep neighbouring panels apart to the eye. The count of panels must
        // be even, or the last and the first would have the same shade side by side.
        const float shade = (i % 2 == 0) ? 0.15f : 0.13f;
        panel.addComponent<MeshRenderer>(
            panelMesh, Material{"showroom_wall", {shade, shade + 0.02f, shade + 0.06f, 1.0f}});
        // Half the height less 0.2 is 5.3, so a panel centred on its origin reaches from -0.2,
        // just below the floor, up to 10.8.
        place(panel, out * kRadius + Vector3{0.0f, kHeight / 2 - 0.2f, 0.0f}, heading);
        // Half a step further round, at the seam between this panel and the next: 9 degrees for
        // the first strip, 27 for the second. It is kept in radians for the sine and cosine, and
        // turned back into degrees for place.
        const float between = (heading + 180.0f / kPanels) * kDegToRad;
        const Vector3 side{std::sin(between), 0.0f, std::cos(between)};
        GameObject& strip = room.createChild("LightStrip");
        strip.addComponent<MeshRenderer>(stripMesh,
                                         Material{std::string(material::kGlow), {0.45f, 0.70f, 1.0f, 1.0f}});
        // The panels' inner faces are 14.8 from the centre and meet at the seam at about 14.98. At
        // 14.6, with a depth of 0.2, the strip ends at 14.7 and so stands clear in front of them.
        place(strip, side * (kRadius - 0.4f) + Vector3{0.0f, kHeight / 2 - 0.2f, 0.0f}, between / kDegToRad);
    }

    // A dark ceiling with a ring of lamps over the turntable.
    GameObject& ceiling = room.createChild("Ceiling");
    ceiling.addComponent<MeshRenderer>(std::make_shared<Mesh>(makeCylinder(16.0f, 16.0f, 0.3f, 72)),
                                       Material{"showroom_ceiling", {0.07f, 0.08f, 0.10f, 1.0f}});
    // The underside is at 10.7, a little below the panels' tops at 10.8, and the radius of 16
    // reaches past the panels' outer corners at about 15.5, so no sky shows along the edge.
    place(ceiling, {0.0f, kHeight - 0.3f, 0.0f});
    auto lampMesh = std::make_shared<Mesh>(makeCylinder(0.7f, 0.7f, 0.05f, 24));
    for (int i = 0; i < 8; ++i) {
        const float rad = 45.0f * static_cast<float>(i) * kDegToRad;
        GameObject& lamp = room.createChild("Lamp");
        lamp.addComponent<MeshRenderer>(lampMesh,
                                        Material{std::string(material::kGlow), {1.0f, 0.96f, 0.88f, 1.0f}});
        // Eight lamps, 45 degrees apart, on a circle of radius 5.5. At 10.64 and 0.05 thick, a
        // lamp ends at 10.69, just under the ceiling at 10.7, so the two surfaces do not coincide
        // and flicker.
        place(lamp,
              Vector3{std::sin(rad), 0.0f, std::cos(rad)} * 5.5f + Vector3{0.0f, kHeight - 0.36f, 0.0f});
    }
}

// The camera's place for each screen of the menu, eased towards when the
// screen changes (in real time, so it moves while the clock stands).
class MenuCamera : public Component {
public:
    // May be null: the camera then takes the main screen's shot.
    CharacterSelectSceneScript* script = nullptr;

    void onLateUpdate() override {
        const Shot shot = shotFor(script ? script->screen() : MenuScreen::Main);
        const Vector3 target = shot.position;
        const Quaternion look = Quaternion::lookRotation((shot.lookAt - shot.position).normalized());
        Transform& t = transform();
        // The first update jumps straight to the shot. Easing from wherever the object was created
        // would open the menu with an unwanted camera flight.
        if (!placed_) {
            placed_ = true;
            t.setPosition(target);
            t.setRotation(look);
            return;
        }
        // The share of the remaining way covered in this frame. The exponential makes the movement
        // independent of the frame rate: two frames of half the length cover as much as one whole
        // frame. At 60 frames a second it is about 0.064, and after one second some 98 percent of
        // the way is done. It is 0 for a frame without time and stays below 1, so the camera
        // cannot overshoot.
        const float k = 1.0f - std::exp(-4.0f * engine().time().unscaledDeltaTime());
        t.setPosition(Vector3::lerp(t.position(), target, k));
        t.setRotation(Quaternion::slerp(t.rotation(), look, k));
    }

private:
    struct Shot {
        Vector3 position;
        Vector3 lookAt;
    };
    // Mode and location share one shot, so the camera rests while the player goes from one to the
    // other. There is no default case, which lets a compiler warn when a new screen is not
    // handled; main and settings leave the switch for the shot at the end.
    static Shot shotFor(MenuScreen screen) {
        switch (screen) {
            case MenuScreen::Garage:
                return {{3.2f, 1.5f, 4.8f}, {0.0f, 0.4f, 0.0f}};
            case MenuScreen::PlayerName:
                return {{6.5f, 2.6f, 8.5f}, {0.0f, 0.9f, 0.0f}};
            case MenuScreen::GameMode:
            case MenuScreen::Location:
                return {{-5.0f, 2.1f, 6.8f}, {0.0f, 0.9f, 0.0f}};
            case MenuScreen::Leaderboard:
                return {{-3.8f, 3.2f, 7.8f}, {0.0f, 1.2f, 0.0f}};
            case MenuScreen::Main:
            case MenuScreen::Settings:
                break;
        }
        return {{3.6f, 1.75f, 5.3f}, {0.0f, 0.3f, 0.0f}};
    }
    // False until the first late update has put the camera in place; it is not reset, so later
    // screen changes are eased.
    bool placed_ = false;
};

// Esc, or a pad's B, Start or Back: the open popup closes, or the screen
// goes back where it has a back button, as a press on it would.
class MenuBack : public Component {
public:
    // Set while the scene is built. Without it no back press is taken.
    CharacterSelectSceneScript* script = nullptr;
    // Set in the scene: the ways back the script holds no field for.
    Button* optionsClose = nullptr;
    // This and the location screen's button lie in the same panel, so the script's screen, and not
    // the panel, tells which of them is meant.
    Button* modesBack = nullptr;
    Button* locationsBack = nullptr;
    Button* leaderboardBack = nullptr;
    Button* settingsBack = nullptr;

    // Pressing the button itself, instead of calling an operation, sends Esc and a click through
    // the same listeners. A button that is switched off, or lies under a parent that is, gets no
    // press, so a hidden way back cannot be triggered.
    void onUpdate() override {
        if (!script || !engine().backPresses().take()) return;
        Button* b = backButtonNow();
        if (b && b->gameObject().activeInHierarchy()) b->press();
    }

private:
    // Picks the button by what lies on top. The order of the tests matters: the notice may cover
    // the name panel, and the options popup stays open under the name panel during a rename. If
    // the options were tested before the name screen, Esc would close the popup underneath and
    // leave the rename standing. Null means that there is no way back.
    [[nodiscard]] Button* backButtonNow() const {
        if (script->shows(MenuOverlay::NoticePopup)) return script->noticePopupButton;
        // The first name has no way back; a rename goes back to the options.
        if (script->screen() == MenuScreen::PlayerName) return script->playerNameCancel();
        if (script->shows(MenuOverlay::WarningPopup)) return script->warningPopupButton;
        if (script->shows(MenuOverlay::OptionsPopup)) return optionsClose;
        switch (script->screen()) {
            case MenuScreen::Leaderboard:
                return leaderboardBack;
            case MenuScreen::Location:
                return locationsBack;
            case MenuScreen::GameMode:
                return modesBack;
            case MenuScreen::Garage:
                return script->backButton;
            case MenuScreen::Settings:
                return settingsBack;
            case MenuScreen::PlayerName:
            case MenuScreen::Main:
                break;
        }
        return nullptr;
    }
};

// Carries the pointers from one build step to the next. It owns none of the components; they
// belong to their scene objects.
struct Built {
    CharacterSelectSceneScript* script = nullptr;
    SettingsScreen* settings = nullptr;
    MenuCamera* camera = nullptr;
    MenuBack* back = nullptr;
};

// The listener copies the operation but keeps a reference to the script, so the script must live
// as long as the button can be pressed. The same button is returned, so a call can wrap its
// creation.
Button& bind(Button& button, CharacterSelectSceneScript& script,
             void (CharacterSelectSceneScript::*operation)()) {
    button.addListener([&script, operation] { (script.*operation)(); });
    return button;
}

// Puts the main screen's widgets into the panel that buildGaragePanel fills afterwards with the
// garage's. Both arrangements share corners and edges there, so their visibility is switched
// widget by widget through the script's fields and not by the panel.
void buildMainArrangement(GameObject& garagePanel, CharacterSelectSceneScript& script) {
    // The full-screen name entry under the canvas has an object of this name too. A search by name
    // must start at the right parent to tell them apart.
    Image& welcome = card(garagePanel, "PlayerNamePanel", {kEdge, kEdge, 620, 150}, kBar);
    welcome.anchor = Anchor::topLeft();
    ui::text(welcome.gameObject(), "MoneyText", {36, 10, 560, 130}, 44, kFigure, TextAlign::Left);

    Image& moneyPanel = card(garagePanel, "MoneyPanel", {kW - kEdge - 460, kEdge, 460, 110}, kBar);
    moneyPanel.anchor = Anchor::topRight();
    ui::image(moneyPanel.gameObject(), "Coin", {24, 27, 56, 56}, kMoney, "circle");
    script.money =
        &ui::text(moneyPanel.gameObject(), "Money", {96, 10, 336, 90}, 56, kMoney, TextAlign::Right);

    // Starts the game through the same operation as the garage's own start button; the script
    // holds the two in separate fields.
    Button& play =
        bind(button(garagePanel, "PlayButton", {kW / 2 - 230, kH - kEdge - 150, 460, 150}, 76, kGo), script,
             &CharacterSelectSceneScript::StartGame);
    play.anchor = Anchor::bottom();
    script.startButton2 = &play;

    Button& garage = bind(button(garagePanel, "GarageButton", {kEdge, kH - kEdge - 120, 380, 120}, 52),
                          script, &CharacterSelectSceneScript::GarageButtonClicked);
    garage.anchor = Anchor::bottomLeft();
    script.garageButton = &garage;

    // Its top is 140 above the garage button's: 120 for the button's height and 20 for the gap.
    // The quit button stands above the options button in the same way.
    Button& leaderboard =
        bind(button(garagePanel, "LeaderboardButton", {kEdge, kH - kEdge - 260, 380, 120}, 44, kQuiet),
             script, &CharacterSelectSceneScript::LeaderboardButtonClicked);
    leaderboard.anchor = Anchor::bottomLeft();
    // No text is set here; the script receives the caption together with its key.
    script.sceneLabels.emplace_back(leaderboard.gameObject().getComponentInChildren<Text>(), "Leaderboard");

    Button& options =
        bind(button(garagePanel, "OptionsButton", {kW - kEdge - 380, kH - kEdge - 120, 380, 120}, 52), script,
             &CharacterSelectSceneScript::showOptionsPopup);
    options.anchor = Anchor::bottomRight();
    script.optionsButton = &options;

    // A desktop game is left from its menu; a phone's by the system.
    Button& quit =
        bind(button(garagePanel, "QuitButton", {kW - kEdge - 380, kH - kEdge - 260, 380, 120}, 44, kQuiet),
             script, &CharacterSelectSceneScript::QuitButtonClicked);
    quit.anchor = Anchor::bottomRight();
    script.sceneLabels.emplace_back(quit.gameObject().getComponentInChildren<Text>(), "Quit");

    // The garage's way back takes the garage button's place.
    Button& back = bind(backButton(garagePanel, "BackButton", {kEdge, kH - kEdge - 120, 380, 120}), script,
                        &CharacterSelectSceneScript::BackButtonClicked);
    back.anchor = Anchor::bottomLeft();
    script.backButton = &back;
    // The game's name over the car, on the main screen only (the garage
    // shows the car's name there).
    Text& logo = ui::text(garagePanel, "Logo", {kW / 2 - 400, kEdge, 800, 130}, 104, kTitle);
    logo.setText("OVERTAKE");
    logo.anchor = Anchor::top();
    ui::image(logo.gameObject(), "Underline", {250, 122, 300, 8}, kTitle).cornerRadius = 4;
    // The main screen's objects that have no field of their own in the script. The underline is a
    // child of the logo and is shown or hidden with it.
    script.mainArrangementExtras = {&leaderboard.gameObject(), &logo.gameObject(), &quit.gameObject()};
}

// Builds the name entry, used both for the first name and for a rename, switched off. The backdrop
// is the panel's root, so switching that one object covers the logo, the card and the field.
void buildPlayerNamePanel(GameObject& canvas, CharacterSelectSceneScript& script) {
    Image& backdrop = ui::panel(canvas, "PlayerNamePanel", {0, 0, kW, kH}, kBackdrop, 0);
    backdrop.anchor = Anchor::fill();
    GameObject& panel = backdrop.gameObject();
    panel.setActive(false);
    script.playerNamePanel = &panel;
    Text& logo = ui::text(panel, "Logo", {kW / 2 - 400, 50, 800, 130}, 104, kTitle);
    logo.setText("OVERTAKE");
    logo.anchor = Anchor::top();
    Image& c = ui::panel(panel, "Card", {kW / 2 - 480, 230, 960, 620}, kCard, kCardCorner);
    GameObject& cardObject = c.gameObject();
    ui::text(cardObject, "Title", {40, 40, 880, 110}, 76, kTitle);
    InputField& field = ui::inputField(cardObject, "PlayerNameInputField", {110, 190, 740, 120}, "", 0, 60);
    field.color = {0.12f, 0.14f, 0.19f, 1.0f};
    // Enter in the field confirms the name, as OK does.
    field.addSubmitListener([&script](const std::string&) { script.PlayerNameOkClicked(); });
    ui::text(cardObject, "Warning", {60, 330, 840, 110}, 38, kWarning).gameObject().setActive(false);
    bind(button(cardObject, "OkButton", {280, 460, 400, 120}, 60, kGo), script,
         &CharacterSelectSceneScript::PlayerNameOkClicked);
    // Shown for a rename only: the first name has no way back.
    Button& cancel = button(cardObject, "CancelButton", {60, 460, 380, 120}, 60);
    cancel.gameObject().setActive(false);
    bind(cancel, script, &CharacterSelectSceneScript::PlayerNameCancelClicked);
}

// A big choice tile of the mode or location screen: a panel holding a
// button that fills it, the button's picture, and the tile's text at the
// bottom of the button.
using Decoration = void (*)(GameObject& button, float width, float height);

// Creates "<x>Button" inside "<x>Panel". The name must end in the five letters of "Panel", which
// are cut off: "CareerPanel" gives "CareerButton". The panel itself is transparent, and the colour
// and the rounded corners are the button's.
void choiceTile(GameObject& parent, const std::string& name, const std::string& textName, Rect rect,
                Color color, Decoration decorate, CharacterSelectSceneScript& script,
                void (CharacterSelectSceneScript::*operation)()) {
    Image& tile = card(parent, name, rect, {0, 0, 0, 0});
    GameObject& o = tile.gameObject().createChild(name.substr(0, name.size() - 5) + "Button");
    Button& b = o.addComponent<Button>();
    b.rect = {0, 0, rect.width, rect.height};
    b.color = color;
    b.cornerRadius = kCardCorner;
    bind(b, script, operation);
    // The picture comes before the band and the text, since later children lie over earlier ones;
    // the other way round it would cover the caption.
    decorate(o, rect.width, rect.height);
    // The darkened band takes the lower 42 percent, so the picture has the upper 58 percent to
    // itself. On a tile 580 high it starts at 336.
    Image& band =
        ui::image(o, "Band", {0, rect.height * 0.58f, rect.width, rect.height * 0.42f}, {0, 0, 0, 0.28f});
    band.cornerRadius = kCardCorner;
    ui::text(o, textName, {24, rect.height * 0.58f, rect.width - 48, rect.height * 0.42f}, 50, kFigure);
}

// Centres the icon at 29 percent of the height, the middle of the 58 percent above the band. On a
// tile of 480 by 580 the size is 144, at x 168 and y 96.
void icon(GameObject& button, float width, float height, const char* sprite) {
    const float size = std::min(width, height) * 0.3f;
    ui::image(button, "Icon", {(width - size) / 2, height * 0.29f - size / 2, size, size}, Color::white(),
              sprite);
}

// A location's picture: its sky, its ground and the sun.
void landscape(GameObject& button, float width, float height, Color sky, Color ground, Color sun) {
    // The sky runs to 60 percent of the height and the ground from 42 to 62, so the ground hides
    // the sky's rounded lower corners and itself runs on under the band, which begins at 58
    // percent.
    Image& s = ui::image(button, "Sky", {0, 0, width, height * 0.6f}, sky);
    s.cornerRadius = kCardCorner;
    // Both sides are taken from the width, which keeps the sun round whatever the tile's
    // proportions.
    ui::image(button, "Sun", {width * 0.62f, height * 0.1f, width * 0.2f, width * 0.2f}, sun, "circle");
    ui::image(button, "Ground", {0, height * 0.42f, width, height * 0.2f}, ground);
}

// Builds two screens in one panel: the mode tiles and the location tiles, each with a title and a
// back button. They occupy the same area, down to identical title rectangles, so only one set may
// be visible at a time.
void buildLevelSelectPanel(GameObject& canvas, CharacterSelectSceneScript& script,
                           MenuBack& back) {
    GameObject& panel = screen(canvas, "LevelSelectPanel");
    panel.setActive(false);
    script.levelSelectPanel = &panel;
    Image& dim = ui::image(panel, "Dim", {0, 0, kW, kH}, {0, 0, 0, 0.35f});
    dim.anchor = Anchor::fill();

    using S = CharacterSelectSceneScript;
    ui::text(panel, "Title", {360, 110, 1200, 130}, 88, kTitle);
    constexpr float kTileW = 480, kTileH = 580, kGap = 60, kTop = 300;
    // Centres the row of three tiles and two gaps. On a canvas 1920 wide that leaves (1920 - 1440
    // - 120) / 2 = 180 on either side.
    constexpr float kLeft = (kW - 3 * kTileW - 2 * kGap) / 2;
    choiceTile(
        panel, "CareerPanel", "CareerText", {kLeft, kTop, kTileW, kTileH}, kGo,
        [](GameObject& b, float w, float h) { icon(b, w, h, "star"); }, script, &S::CareerButtonClicked);
    choiceTile(
        panel, "EndlessPanel", "EndlessText", {kLeft + kTileW + kGap, kTop, kTileW, kTileH},
        {0.86f, 0.36f, 0.22f, 1}, [](GameObject& b, float w, float h) { icon(b, w, h, "retry"); }, script,
        &S::EndlessButtonClicked);
    choiceTile(
        panel, "FreeRidePanel", "FreeRideText", {kLeft + 2 * (kTileW + kGap), kTop, kTileW, kTileH}, kNeutral,
        [](GameObject& b, float w, float h) { icon(b, w, h, "arrowUp"); }, script, &S::FreeRideButtonClicked);
    // The lookup is used without a null test, so it must come after the tile above has been
    // created, and the name must match the one given there.
    script.sceneLabels.emplace_back(panel.findDescendant("FreeRideText")->getComponent<Text>(), "FreeRide");
    back.modesBack = &bind(backButton(panel, "BackButton"), script, &S::BackButton1Clicked);

    ui::text(panel, "Title2", {360, 110, 1200, 130}, 88, kTitle);
    constexpr float kLocW = 390, kLocH = 580, kLocGap = 40;
    // The same centring for four tiles and three gaps: (1920 - 1560 - 120) / 2 = 120 on a canvas
    // 1920 wide. A fifth location would need narrower tiles.
    constexpr float kLocLeft = (kW - 4 * kLocW - 3 * kLocGap) / 2;
    // The picture is a plain function pointer, so the lambdas below must not capture anything.
    struct Place {
        Location location;
        Decoration picture;
        void (S::*operation)();
    };
    const Place places[] = {
        {Location::Spring,
         [](GameObject& b, float w, float h) {
             landscape(b, w, h, {0.52f, 0.74f, 0.95f, 1}, {0.33f, 0.62f, 0.26f, 1}, {1.0f, 0.93f, 0.55f, 1});
         },
         &S::SpringButtonClicked},
        {Location::Ocean,
         [](GameObject& b, float w, float h) {
             landscape(b, w, h, {0.45f, 0.75f, 0.96f, 1}, {0.10f, 0.45f, 0.72f, 1}, {1.0f, 0.95f, 0.7f, 1});
         },
         &S::OceanButtonClicked},
        {Location::Snow,
         [](GameObject& b, float w, float h) {
             landscape(b, w, h, {0.62f, 0.70f, 0.80f, 1}, {0.93f, 0.95f, 0.98f, 1}, {1.0f, 1.0f, 0.95f, 1});
         },
         &S::SnowButtonClicked},
        {Location::Desert,
         [](GameObject& b, float w, float h) {
             landscape(b, w, h, {0.95f, 0.72f, 0.45f, 1}, {0.88f, 0.74f, 0.47f, 1}, {1.0f, 0.97f, 0.8f, 1});
         },
         &S::DesertButtonClicked},
    };
    // "<location>Panel" with its "<location>Text", in the locations' stored order.
    for (const Place& place : places) {
        const std::string name = locationEntry(place.location).name;
        // The column comes from the location's numeric value and not from its place in the array,
        // so reordering the entries moves no tile. Value 2, for example, lands 2 * (390 + 40) =
        // 860 to the right of the first column.
        const float i = static_cast<float>(place.location);
        const Rect rect{kLocLeft + i * (kLocW + kLocGap), kTop, kLocW, kLocH};
        choiceTile(panel, name + "Panel", name + "Text", rect, kCard, place.picture, script, place.operation);
    }
    back.locationsBack = &bind(backButton(panel, "BackButton2"), script, &S::BackButton2Clicked);
}

void buildOptionsPopup(GameObject& canvas, CharacterSelectSceneScript& script,
                       MenuBack& back) {
    GameObject& c = popup(canvas, "OptionsPopup", 900, 810);
    // popup returns the card, while the script gets the card's parent, the root, so that the
    // backdrop is switched together with the card.
    script.optionsPopup = c.parent();
    ui::text(c, "SettingsText", {40, 36, 820, 110}, 76, kTitle);
    // The row is only a background: its text and toggle are its siblings and use the popup card's
    // coordinates. The toggle's y of 200 centres its 80 in the row's 120, and moving the row means
    // moving all three.
    Image& row = card(c, "MusicRow", {80, 180, 740, 120}, {1, 1, 1, 0.06f});
    row.cornerRadius = 24;
    ui::text(c, "MusicText", {120, 180, 480, 120}, 46, kFigure, TextAlign::Left);
    ui::toggle(c, "MusicToggle", {620, 200, 160, 80}, true);
    bind(button(c, "SettingsButton", {80, 330, 740, 120}, 46, kNeutral), script,
         &CharacterSelectSceneScript::openSettings);
    bind(button(c, "ChangePlayerButton", {80, 480, 740, 120}, 46, kNeutral), script,
         &CharacterSelectSceneScript::openPlayerNamePanel);
    Button& close = bind(button(c, "CloseButton", {250, 650, 400, 120}, 56, kGo), script,
                         &CharacterSelectSceneScript::dismissOptionsPopup);
    script.sceneLabels.emplace_back(close.gameObject().getComponentInChildren<Text>(), "Ok");
    back.optionsClose = &close;
}

// A popup with one message, `textName`, and an OK button.
struct MessagePopup {
    GameObject* popup;
    Button* ok;
};
// Returns the popup's root and its OK button. No listener is added here, so the caller decides
// what the button does.
MessagePopup buildMessagePopup(GameObject& canvas, const std::string& name, const std::string& textName) {
    GameObject& c = popup(canvas, name, 900, 480);
    ui::text(c, textName, {60, 60, 780, 220}, 52, kFigure);
    return {c.parent(), &button(c, "OkButton", {250, 320, 400, 110}, 56, kNeutral)};
}

void buildLoadingPanel(GameObject& canvas, CharacterSelectSceneScript& script) {
    // It dims the screen but lets pointers through: a slow answer must not
    // keep the player from the way back or another tab.
    Image& busy = ui::image(canvas, "LoadingPanel", {0, 0, kW, kH}, {0, 0, 0, 0.45f});
    busy.anchor = Anchor::fill();
    busy.gameObject().setActive(false);
    ui::image(busy.gameObject(), "Spinner", {kW / 2 - 70, kH / 2 - 70, 140, 140}, kMoney, "spinner")
        .gameObject()
        .addComponent<Spin>();
    script.loadingPanel = &busy.gameObject();
}

}  // namespace

void buildMenuScene(SceneBuild& build) {
    build.step("localization",
               [](Scene& s) { s.createObject("LocalizationManager").addComponent<LocalizationManager>(); });
    // Each step that needs the record captures the shared pointer by value, so it stays alive
    // after this function returns, for as long as a step still holds it.
    auto built = std::make_shared<Built>();
    build.step("camera", [built](Scene& s) {
        built->camera = &s.createObject("Main Camera").addComponent<MenuCamera>();
    });
    build.step("music", [](Scene& s) {
        AudioSource& music = addAudioSource(s.createObject("Music"), "menu_music");
        music.loop = true;
        music.playOnAwake = true;
        music.volume = 0.6f;
        music.channel = AudioChannel::Music;
    });
    build.step("scripts", [built](Scene& s) {
        GameObject& scripts = s.createObject("Scripts");
        built->script = &scripts.addComponent<CharacterSelectSceneScript>();
        built->settings = &scripts.addComponent<SettingsScreen>();
        // Needs the camera step to have run, since the camera pointer is used without a test.
        built->camera->script = built->script;
        built->back = &scripts.addComponent<MenuBack>();
        built->back->script = built->script;
    });
    // The rotator must be on the turntable before the cars are built, because they take their
    // turning speed from it. The step itself must come before the interface, whose rating bars are
    // scaled to the best values in the script's car list.
    build.step("showroom", [built](Scene& s) {
        GameObject& turntable = s.createObject("Turntable");
        turntable.addComponent<Rotator>().speed = kShowcaseTurnSpeed;
        buildShowroom(s, turntable);
        buildShowcaseCars(s, turntable, *built->script);
    });
    // The order of creation is the order of stacking: what is built later under the canvas lies
    // over what was built earlier. Moving a call can therefore put a popup behind the screen it
    // should cover. The back handler gets its buttons here as well, from the builders that create
    // them.
    build.step("interface", [built](Scene& s) {
        CharacterSelectSceneScript& script = *built->script;
        GameObject& canvas = ui::canvas(s);
        canvas.addComponent<UiNavigation>();
        GameObject& garagePanel = screen(canvas, "GaragePanel");
        script.garagePanel = &garagePanel;
        buildMainArrangement(garagePanel, script);
        buildGaragePanel(garagePanel, script);
        buildLevelSelectPanel(canvas, script, *built->back);
        built->back->leaderboardBack = &buildLeaderboardPanel(canvas, script);
        buildOptionsPopup(canvas, script, *built->back);
        built->back->settingsBack = &buildSettingsPanel(canvas, script, *built->settings);
        const MessagePopup warning = buildMessagePopup(canvas, "WarningPopup", "WarningText");
        script.warningPopup = warning.popup;
        script.warningPopupButton = warning.ok;
        // Above the options popup, which stays open under it during a rename.
        buildPlayerNamePanel(canvas, script);
        buildLoadingPanel(canvas, script);
        // Above everything: it may come over the name panel of a reset.
        const MessagePopup notice = buildMessagePopup(canvas, "NoticePopup", "NoticeText");
        script.noticePopup = notice.popup;
        script.noticePopupButton = &bind(*notice.ok, script, &CharacterSelectSceneScript::dismissNoticePopup);
    });
    // Comes after the interface step, so that the widgets and the script's fields exist when the
    // script binds itself to the scene.
    build.step("named children", [built](Scene&) { built->script->bindToScene(); });
    build.step("push",
               [](Scene& s) { s.createObject("OneSignal").addComponent<OneSignalNotificationManager>(); });
}

}  // namespace ot
