/*
 * Plays timed poses on the widgets of a game object. A changed parameter goes through changed to
 * the first matching rule, whose state play starts; play and onUpdate both hand the clip to apply,
 * which samples it and writes the pose to the widgets. `current_` names the playing state and is
 * empty when none plays, and `time_` is the position in it. States need to be added before a rule
 * or a call plays them, because the name is looked up only then.
 */
#include "platform/ui/animator.h"

#include <algorithm>
#include <cmath>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"

namespace ot {

float applyEase(Ease ease, float t) {
    if (!(t > 0.0f)) return 0.0f;  // NaN too
    if (t >= 1.0f) return 1.0f;
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1.0f - (1.0f - t) * (1.0f - t);
        case Ease::InOutQuad:
            // Two half curves that meet at 0.5: t = 0.25 gives 0.125 and t = 0.75 gives 0.875.
            return t < 0.5f ? 2.0f * t * t : 1.0f - 2.0f * (1.0f - t) * (1.0f - t);
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic: {
            const float u = 1.0f - t;
            return 1.0f - u * u * u;
        }
        case Ease::InOutCubic: {
            const float u = 1.0f - t;
            return t < 0.5f ? 4.0f * t * t * t : 1.0f - 4.0f * u * u * u;
        }
    }
    return t;
}

namespace {

float lerp(float a, float b, float t) { return a + (b - a) * t; }

// Just far enough that no part of the layout rectangle stays on the canvas.
void offCanvas(Side side, const Rect& layout, Presentation& p) {
    // Both axes are cleared first, so a slide ignores offsets set in the clip and moves along one
    // axis only.
    p.offsetX = 0.0f;
    p.offsetY = 0.0f;
    switch (side) {
        case Side::Left:
            // Brings the right edge to x = 0: a layout at x 100 with width 300 gets -400.
            p.offsetX = -(layout.x + layout.width);
            break;
        case Side::Right:
            p.offsetX = Widget::kCanvasWidth - layout.x;
            break;
        case Side::Top:
            p.offsetY = -(layout.y + layout.height);
            break;
        case Side::Bottom:
            p.offsetY = Widget::kCanvasHeight - layout.y;
            break;
    }
}

}  // namespace

Clip Clip::riseAndFade(float distance, float seconds) {
    Clip c;
    c.duration = seconds;
    c.to.offsetY = -distance;
    c.to.alpha = 0.0f;
    // Rising fast then settling, while staying readable until late.
    c.motionEase = Ease::OutCubic;
    c.alphaEase = Ease::InQuad;
    return c;
}

Clip Clip::scaleIn(float seconds, float fromScale) {
    Clip c;
    c.duration = seconds;
    c.from.scale = fromScale;
    c.from.alpha = 0.0f;
    c.motionEase = c.alphaEase = Ease::OutCubic;
    return c;
}

Clip Clip::scaleOut(float seconds, float toScale) {
    Clip c;
    c.duration = seconds;
    c.to.scale = toScale;
    c.to.alpha = 0.0f;
    c.motionEase = c.alphaEase = Ease::InCubic;
    return c;
}

Clip Clip::slideInFrom(Side side, float seconds) {
    Clip c;
    c.duration = seconds;
    // Only the flags are set here; the starting offset depends on the widget's layout, so sample
    // works it out.
    c.slide = true;
    c.slideIn = true;
    c.side = side;
    c.motionEase = c.alphaEase = Ease::OutCubic;
    return c;
}

Clip Clip::slideOutTo(Side side, float seconds) {
    Clip c = slideInFrom(side, seconds);
    c.slideIn = false;
    c.motionEase = c.alphaEase = Ease::InCubic;
    return c;
}

Clip Clip::pulse(float peak, float seconds) {
    Clip c;
    c.duration = seconds;
    c.to.scale = peak;
    c.yoyo = true;
    c.motionEase = c.alphaEase = Ease::InOutQuad;
    return c;
}

// Works on copies of `from` and `to`, so one clip can be sampled with different layouts.
Presentation Clip::sample(float seconds, const Rect& layout) const {
    Presentation a = from, b = to;
    if (slide) offCanvas(side, layout, slideIn ? a : b);
    // Avoids dividing by zero. A clip without length shows its end pose, which for a yoyo is
    // `from`.
    if (!(duration > 0.0f)) return yoyo ? a : b;
    float u = seconds / duration;
    // Keeps the fraction of the current round: 1.25 becomes 0.25.
    if (loop) u -= std::floor(u);
    u = std::clamp(u, 0.0f, 1.0f);
    // Folds time at the middle, so 0.75 reads as 0.5 on the way back.
    if (yoyo) u = u < 0.5f ? 2.0f * u : 2.0f * (1.0f - u);
    const float m = applyEase(motionEase, u), f = applyEase(alphaEase, u);
    return {lerp(a.offsetX, b.offsetX, m), lerp(a.offsetY, b.offsetY, m), lerp(a.scale, b.scale, m),
            lerp(a.alpha, b.alpha, f)};
}

Animator& Animator::addState(std::string name, Clip clip) {
    // Replacing the state that is playing does not restart it: the next update looks it up by name
    // and goes on from the current time.
    settings_.states[std::move(name)] = clip;
    return *this;
}

Animator& Animator::onBool(std::string parameter, bool value, std::string state) {
    settings_.rules.push_back({std::move(parameter), true, value ? 1 : 0, std::move(state)});
    return *this;
}

Animator& Animator::onInteger(std::string parameter, int value, std::string state) {
    settings_.rules.push_back({std::move(parameter), false, value, std::move(state)});
    return *this;
}


void Animator::play(std::string_view state) {
    if (destroyed_) return;
    const auto it = settings_.states.find(state);
    if (it == settings_.states.end()) {
        // insert reports true only the first time a name is added, which limits the warning to
        // once per name.
        if (warned_.insert(std::string(state)).second)
            engine().log().warning("Animator on " + gameObject().path() + " has no state \"" +
                                   std::string(state) + "\"; nothing plays");
        return;
    }
    current_ = it->first;
    time_ = 0.0f;
    // Writes the first pose now, so the widgets do not keep the old one until the next update.
    apply(it->second);
}

void Animator::stop() { current_.clear(); }

void Animator::setBool(const std::string& name, bool value) {
    // A new parameter starts as false, so setting it to false first is no change and triggers no
    // rule.
    bool& slot = settings_.bools[name];
    if (slot == value) return;
    slot = value;
    changed(name, true, value ? 1 : 0);
}

bool Animator::getBool(const std::string& name) const {
    const auto it = settings_.bools.find(name);
    return it != settings_.bools.end() && it->second;
}

void Animator::setInteger(const std::string& name, int value) {
    int& slot = settings_.integers[name];
    if (slot == value) return;
    slot = value;
    // The value is stored before the rules run, and an integer never matches a bool rule of the
    // same name.
    changed(name, false, value);
}

int Animator::getInteger(const std::string& name) const {
    const auto it = settings_.integers.find(name);
    return it != settings_.integers.end() ? it->second : 0;
}

void Animator::changed(const std::string& parameter, bool isBool, int value) {
    for (const Rule& r : settings_.rules) {
        if (r.isBool != isBool || r.value != value || r.parameter != parameter) continue;
        play(r.state);
        // Stops at the first match, so declaration order is the priority.
        return;
    }
}

void Animator::apply(const Clip& clip) {
    Widget* first = nullptr;
    // The first widget supplies the layout for a slide; the resulting pose then goes to all
    // widgets of the object, so they move together.
    for (const auto& c : gameObject().components())
        if ((first = dynamic_cast<Widget*>(c.get()))) break;
    if (!first) {
        if (!warnedNoWidget_)
            engine().log().warning("Animator on " + gameObject().path() + " has no widget to animate");
        warnedNoWidget_ = true;
        return;
    }
    // Only a slide needs the layout, to know how far off the canvas is.
    const Presentation pose = clip.sample(time_, clip.slide ? first->canvasRect() : Rect{});
    for (const auto& c : gameObject().components())
        if (auto* w = dynamic_cast<Widget*>(c.get())) w->presentation = pose;
}

void Animator::onUpdate() {
    if (current_.empty() || destroyed_) return;
    const auto it = settings_.states.find(current_);
    if (it == settings_.states.end()) {
        current_.clear();
        return;
    }
    const Time& t = engine().time();
    time_ += settings_.gameTime ? t.deltaTime() : t.unscaledDeltaTime();
    const Clip& clip = it->second;
    // A looping clip keeps its time small so float precision holds up.
    if (clip.loop && clip.duration > 0.0f) time_ = std::fmod(time_, clip.duration);
    apply(clip);
    // Comes after apply, so the end pose is written before the state is cleared, even when a long
    // frame overshoots the duration.
    if (clip.finishedAt(time_)) current_.clear();
}

void Animator::onDestroy() {
    // From here on play and onUpdate return early, so a late call cannot start a state again.
    destroyed_ = true;
    current_.clear();
}

std::unique_ptr<Component> Animator::clone() const {
    auto copy = std::make_unique<Animator>();
    // The copy starts with nothing playing, but keeps the parameter values; setting one to the
    // value it already holds plays nothing.
    copy->settings_ = settings_;
    return copy;
}

}  // namespace ot
