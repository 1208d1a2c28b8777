#pragma once
// Procedural animations of widgets: an Animator on a widget's object plays
// named states, each a Clip that writes the object's widgets' Presentation
// (offset, scale, alpha) every frame, and enters states when parameters
// take values. Declared in code, e.g. for a popup:
//
//   auto& anim = popup.addComponent<Animator>();
//   anim.addState("open", Clip::scaleIn()).addState("close", Clip::scaleOut());
//   anim.onInteger("state", 1, "open").onInteger("state", 2, "close");
//   ...
//   anim.setInteger("state", 1);  // the popup scales and fades in
//
// Times are seconds of unscaled real time by default (popups animate while
// the game is paused at time scale 0); useGameTime switches to game time.

#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine/component.h"
#include "platform/ui/widget.h"

namespace ot {

// Easing curves on [0, 1] -> [0, 1], with ease(0) = 0 and ease(1) = 1.
// Inputs outside [0, 1] are clamped.
enum class Ease { Linear, InQuad, OutQuad, InOutQuad, InCubic, OutCubic, InOutCubic };
[[nodiscard]] float applyEase(Ease ease, float t);

// The canvas side a slide comes in from or leaves towards.
enum class Side { Left, Right, Top, Bottom };

// One animation: the presentation goes from `from` to `to` over `duration`
// seconds, offset and scale along `motionEase`, alpha along `alphaEase`,
// and holds `to` at the end. With `yoyo` it reaches `to` at half time and
// returns to `from` by the end (a pulse). With `loop` it starts over at
// the end and never finishes.
struct Clip {
    float duration = 0.25f;  // seconds; <= 0 jumps to the end
    Presentation from;
    Presentation to;
    Ease motionEase = Ease::OutCubic;
    Ease alphaEase = Ease::OutCubic;
    bool yoyo = false;
    bool loop = false;
    // Slides: when set, the offset of `from` (slideIn) or of `to` (slideOut)
    // is replaced, when sampled, by the offset that puts the widget's
    // layout rectangle just off the canvas on that side.
    bool slide = false;
    bool slideIn = true;
    Side side = Side::Right;

    // A floating text ("+100", "go_up"): rises `distance` canvas px and
    // fades out over `seconds`.
    [[nodiscard]] static Clip riseAndFade(float distance = 80.0f, float seconds = 1.0f);
    // A popup opening: scale `fromScale` -> 1 and alpha 0 -> 1, easing out.
    [[nodiscard]] static Clip scaleIn(float seconds = 0.25f, float fromScale = 0.85f);
    // The reverse, closing: scale 1 -> `toScale` and alpha 1 -> 0, easing in.
    [[nodiscard]] static Clip scaleOut(float seconds = 0.25f, float toScale = 0.85f);
    // A panel sliding in from off the canvas on `side` to its place, and
    // back out to that side.
    [[nodiscard]] static Clip slideInFrom(Side side, float seconds = 0.35f);
    [[nodiscard]] static Clip slideOutTo(Side side, float seconds = 0.35f);
    // A warning: scale 1 -> `peak` -> 1 over `seconds`; set loop to repeat.
    [[nodiscard]] static Clip pulse(float peak = 1.15f, float seconds = 0.4f);

    // The presentation `seconds` after the clip began, for a widget whose
    // layout rectangle on the canvas is `layout` (used by slides).
    [[nodiscard]] Presentation sample(float seconds, const Rect& layout) const;
    // True once a clip that does not loop has run its duration.
    [[nodiscard]] bool finishedAt(float seconds) const { return !loop && seconds >= duration; }
};

// Plays one state at a time on every widget of its object. It updates every
// frame; while no state plays it leaves the widgets' presentation alone
// (a finished state's last pose stays). States and rules are declared once,
// usually when the object is built; declaring a state again replaces it.
class Animator : public Component {
public:
    // Adds (or replaces) the state `name`; returns this animator for chaining.
    Animator& addState(std::string name, Clip clip);
    // Rules: when the parameter changes to `value` (through setBool or
    // setInteger; setting the value it already has does nothing), `state`
    // plays. When several rules match, the first declared wins.
    Animator& onBool(std::string parameter, bool value, std::string state);
    Animator& onInteger(std::string parameter, int value, std::string state);

    // Plays `state` from its start, also when it is the one playing; its
    // first pose is written at once. An unknown name logs a warning (once per
    // name) and changes nothing.
    void play(std::string_view state);
    // Stops the playing state, leaving the presentation as it is.
    void stop();

    // Parameters; unknown ones read false and 0.
    void setBool(const std::string& name, bool value);
    [[nodiscard]] bool getBool(const std::string& name) const;
    void setInteger(const std::string& name, int value);
    [[nodiscard]] int getInteger(const std::string& name) const;

    // True: advances by game time (stands still at time scale 0). False
    // (default): by unscaled real frame time.
    void useGameTime(bool gameTime) { settings_.gameTime = gameTime; }
    [[nodiscard]] bool usesGameTime() const { return settings_.gameTime; }

    // The state playing, or empty when none is.
    [[nodiscard]] const std::string& currentState() const { return current_; }
    [[nodiscard]] bool isPlaying() const { return !current_.empty(); }
    // Seconds into the playing state.
    [[nodiscard]] float stateTime() const { return time_; }

    void onUpdate() override;
    void onDestroy() override;
    [[nodiscard]] std::unique_ptr<Component> clone() const override;

private:
    struct Rule {
        std::string parameter;
        bool isBool = false;
        int value = 0;
        std::string state;
    };
    void changed(const std::string& parameter, bool isBool, int value);
    void apply(const Clip& clip);

    // What a copy of the animator takes (clone()): the declared states and
    // rules, the parameters' values and the clock.
    struct Settings {
        std::map<std::string, Clip, std::less<>> states;
        std::vector<Rule> rules;
        std::map<std::string, bool, std::less<>> bools;
        std::map<std::string, int, std::less<>> integers;
        bool gameTime = false;
    };
    Settings settings_;
    std::set<std::string, std::less<>> warned_;
    std::string current_;
    float time_ = 0.0f;
    bool warnedNoWidget_ = false;
    bool destroyed_ = false;
};

}  // namespace ot
