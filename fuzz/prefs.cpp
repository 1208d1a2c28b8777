// The preference file as the game finds it on disk: any bytes at all.
//
// Property: whatever the file holds, the store that loads it saves a file
// that loads back to exactly the same values with no damage reported, and
// saving that again writes the same bytes.

#include <bit>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <variant>

#include "fuzz_support.h"
#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"

namespace {

using ot::PreferenceStore;

bool sameValue(const PreferenceStore::Value& a, const PreferenceStore::Value& b) {
    if (a.index() != b.index()) return false;
    if (const auto* f = std::get_if<float>(&a)) {
        const float g = std::get<float>(b);
        // Every NaN is stored as "nan"; any other float keeps its bits (-0 included).
        if (std::isnan(*f)) return std::isnan(g);
        return std::bit_cast<std::uint32_t>(*f) == std::bit_cast<std::uint32_t>(g);
    }
    return a == b;
}

bool sameValues(const std::map<std::string, PreferenceStore::Value>& a,
                const std::map<std::string, PreferenceStore::Value>& b) {
    if (a.size() != b.size()) return false;
    for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
        if (i->first != j->first || !sameValue(i->second, j->second)) return false;
    return true;
}

bool hasWarning(const ot::Log& log) {
    for (const auto& e : log.entries())
        if (e.level == ot::LogLevel::Warning) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const std::filesystem::path dir = ot::fuzz::scratchDir("prefs");
    ot::fuzz::clearDir(dir);
    const auto file = dir / "prefs.json";
    ot::fuzz::writeFile(file, ot::fuzz::bytesOf(data, size));

    std::map<std::string, PreferenceStore::Value> loaded;
    {
        ot::Log log(false);
        PreferenceStore store(file, log);
        loaded = store.values();
        ot::fuzz::check(store.save(), "a loaded store saves");
    }
    const std::string saved = ot::fuzz::readFile(file);

    ot::Log log(false);
    PreferenceStore again(file, log);
    ot::fuzz::check(sameValues(loaded, again.values()), "a saved store loads back the same values");
    ot::fuzz::check(!hasWarning(log), "a file the store saved reads without damage");
    ot::fuzz::check(again.save(), "a reloaded store saves");
    ot::fuzz::check(ot::fuzz::readFile(file) == saved, "saving the same values writes the same bytes");
    return 0;
}
