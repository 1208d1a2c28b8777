// The automation console's script parser: any text as a script, run by a
// headless engine whose one scene is a small panel (a label, a button that
// counts its presses into the preferences, a hidden text).
//
// Lines that would run the engine for long (a wait over one second, more
// than 60 frames, an until over one second, or beyond 300 frames in all)
// are left out, so an input stays quick; every other line runs as written.
//
// Properties: the run ends with 0, or with 1 and an error naming the line;
// no error comes from the JSON library (a dump never fails on what it
// shows); every line printed is one JSON object; and the preferences file
// the console saved loads back to exactly the values the engine holds.

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "app/console.h"
#include "fuzz_support.h"
#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"
#include "platform/ui/widget.h"

namespace {

using ot::PreferenceStore;

constexpr double kMaxWaitSeconds = 1.0;
constexpr long long kMaxFramesPerLine = 60;
constexpr long long kMaxFramesPerScript = 300;

std::vector<std::string> wordsOf(const std::string& line) {
    std::istringstream in(line.substr(0, line.find('#')));
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// How many frames the line would run, when its count reads as a number.
long long framesOf(const std::vector<std::string>& w) {
    const auto seconds = [](const std::string& s) -> double {
        char* end = nullptr;
        const double v = std::strtod(s.c_str(), &end);
        if (end != s.c_str() + s.size() || !std::isfinite(v)) return 0.0;
        return v;
    };
    if (w.empty()) return 0;
    if (w[0] == "wait" && w.size() > 1) {
        const double s = seconds(w[1]);
        return s > kMaxWaitSeconds ? kMaxFramesPerScript + 1 : std::llround(std::max(0.0, s) * 60.0);
    }
    if (w[0] == "until" && w.size() > 3) {
        const double s = seconds(w[3]);
        return s > kMaxWaitSeconds ? kMaxFramesPerScript + 1 : std::llround(std::max(0.0, s) * 60.0);
    }
    if (w[0] == "frames" && w.size() > 1) {
        char* end = nullptr;
        const long long n = std::strtoll(w[1].c_str(), &end, 10);
        if (end != w[1].c_str() + w[1].size()) return 0;
        return n > kMaxFramesPerLine ? kMaxFramesPerScript + 1 : std::max(0LL, n);
    }
    if (w[0] == "scene") return 1;
    return 0;
}

std::string boundedScript(std::string_view input) {
    std::string out;
    long long frames = 0;
    std::istringstream in{std::string(input)};
    for (std::string line; std::getline(in, line);) {
        const long long f = framesOf(wordsOf(line));
        if (frames + f > kMaxFramesPerScript)
            line.clear();
        else
            frames += f;
        out += line + "\n";
    }
    return out;
}

void buildPanel(ot::SceneBuild& b) {
    b.step("panel", [](ot::Scene& s) {
        ot::GameObject& canvas = s.createObject("Canvas");
        ot::GameObject& label = canvas.createChild("Label");
        ot::Text* text = &label.addComponent<ot::Text>();
        text->setText("Ready");
        auto& button = canvas.createChild("Go").addComponent<ot::Button>();
        ot::Engine* engine = &s.engine();
        button.addListener([text, engine] {
            text->setText("Pressed");
            engine->prefs().setInt("presses", engine->prefs().getInt("presses") + 1);
            engine->prefs().save();
        });
        ot::GameObject& hidden = canvas.createChild("Hidden");
        hidden.addComponent<ot::Text>().setText("caf\xc3\xa9 \xff");
        hidden.setActive(false);
    });
}

bool sameValues(const std::map<std::string, PreferenceStore::Value>& a,
                const std::map<std::string, PreferenceStore::Value>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j) {
        if (i->first != j->first || i->second.index() != j->second.index()) return false;
        const auto* f = std::get_if<float>(&i->second);
        if (f ? (std::isnan(*f) ? !std::isnan(std::get<float>(j->second))
                                : std::bit_cast<std::uint32_t>(*f) !=
                                      std::bit_cast<std::uint32_t>(std::get<float>(j->second)))
              : i->second != j->second)
            return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = ot::fuzz::scratchDir("console");
    ot::fuzz::clearDir(dir);
    const std::string script = boundedScript(ot::fuzz::bytesOf(data, size));

    ot::Engine engine(ot::EngineOptions{
        .dataDir = dir, .language = "English", .seed = 1, .assetsDir = {}, .echoLog = false});
    engine.scenes().registerScene("Panel", buildPanel);
    std::ostringstream out, err;
    std::istringstream in(script);
    const int status = ot::Console(engine, out, err).run(in);

    // To see what an input does: OVERTAKE_FUZZ_VERBOSE=1 fuzz-console_script FILE
    if (std::getenv("OVERTAKE_FUZZ_VERBOSE"))
        std::fprintf(stderr, "status %d\n%s%s", status, out.str().c_str(), err.str().c_str());
    ot::fuzz::check(status == 0 || status == 1, "a run ends with 0 or 1");
    ot::fuzz::check(status == 0 ? err.str().empty() : err.str().starts_with("error: line "),
                    "a failed run names its line, a good one says nothing");
    // "error: line N: " and the reason; the JSON library's own start "[json.exception".
    const std::string reason = err.str().substr(std::min(err.str().size(), err.str().find(": ", 6) + 2));
    ot::fuzz::check(!reason.starts_with("[json.exception"), "no error comes from the JSON library");
    std::istringstream printed(out.str());
    for (std::string line; std::getline(printed, line);) {
        const auto j = nlohmann::json::parse(line, nullptr, false);
        ot::fuzz::check(!j.is_discarded() && j.is_object(), "every printed line is one JSON object");
    }

    ot::Log log(false);
    PreferenceStore reloaded(engine.prefs().file(), log);
    ot::fuzz::check(sameValues(reloaded.values(), engine.prefs().values()),
                    "the saved preferences load back to what the engine holds");
    return 0;
}
