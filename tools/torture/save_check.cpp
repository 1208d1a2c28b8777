// Checks the preference store a killed game left behind.
//
//   overtake-save-check DATA_DIR REFERENCE TRACE
//
// REFERENCE is the standard output of the torture script played to its end
// without a kill, TRACE that of the run that was killed: every `dump prefs`
// line is one state the game had saved (each action of the script saves
// before the dump that follows it). The run is seeded and driven by the
// frame clock, so the killed run dumped the first states of the reference,
// and the kill came during the action after its last dump. The store on
// disk must then
//  - load without a warning, through the game's own store, and leave no
//    copy of a damaged file behind;
//  - keep every key of the last state dumped;
//  - hold, for each key, the value of the last state dumped or of the next
//    one in the reference (the action that was cut short), and no key that
//    neither has; "PlayerMoney" is reported on its own.
// Prints one line, "ok ..." or "FAIL ...", and exits 0 or 1 (2 for a usage
// or input error).
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"

namespace {

using nlohmann::json;

// Every complete `{"prefs":{...}}` line of a script's output, in order. The
// last line of a killed run may be cut short; it does not parse and counts
// as not dumped.
std::vector<json> dumpedStates(const std::filesystem::path& file) {
    std::ifstream in(file);
    if (!in) throw std::runtime_error("cannot read " + file.string());
    std::vector<json> states;
    for (std::string line; std::getline(in, line);) {
        json j = json::parse(line, nullptr, false);
        if (j.is_object() && j.contains("prefs") && j["prefs"].is_object()) states.push_back(j["prefs"]);
    }
    return states;
}

json valueJson(const ot::PreferenceStore::Value& v) {
    if (const auto* i = std::get_if<std::int32_t>(&v)) return *i;
    if (const auto* f = std::get_if<float>(&v)) return static_cast<double>(*f);
    return std::get<std::string>(v);
}

std::string show(const json& j) { return j.is_null() ? "(none)" : j.dump(); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: overtake-save-check DATA_DIR REFERENCE TRACE\n";
        return 2;
    }
    const std::filesystem::path dir = argv[1];
    std::vector<json> reference, trace;
    try {
        reference = dumpedStates(argv[2]);
        trace = dumpedStates(argv[3]);
    } catch (const std::exception& e) {
        std::cerr << "overtake-save-check: " << e.what() << "\n";
        return 2;
    }
    if (reference.empty()) {
        std::cerr << "overtake-save-check: the reference run dumped no state\n";
        return 2;
    }

    std::vector<std::string> faults;
    // The run must have followed the reference; otherwise the states it
    // could have saved are not known.
    if (trace.size() > reference.size())
        faults.push_back("the killed run dumped more states than the reference");
    for (std::size_t i = 0; i < trace.size() && i < reference.size(); ++i)
        if (trace[i] != reference[i]) {
            faults.push_back("the killed run's state " + std::to_string(i) + " differs from the reference's");
            break;
        }

    ot::Log log(false);
    const std::filesystem::path file = dir / "prefs.json";
    json stored = json::object();
    if (!std::filesystem::exists(file)) {
        faults.push_back("prefs.json is missing");
    } else {
        ot::PreferenceStore store(file, log);
        for (const auto& [key, value] : store.values()) stored[key] = valueJson(value);
    }
    for (const auto& e : log.entries())
        if (e.level == ot::LogLevel::Warning)
            faults.push_back("the store did not load cleanly: " + e.message);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
        if (entry.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0)
            faults.push_back("a damaged store was set aside: " + entry.path().filename().string());

    // The kill came after the last state dumped (the seeded start when none
    // was) and before the next.
    const std::size_t done = trace.empty() ? 0 : trace.size() - 1;
    const json& last = reference[std::min(done, reference.size() - 1)];
    const json next = done + 1 < reference.size() ? reference[done + 1] : last;
    for (const auto& [key, value] : last.items())
        if (!stored.contains(key)) faults.push_back("key " + key + " was lost");
    for (const auto& [key, value] : stored.items()) {
        const json was = last.value(key, json());
        const json comes = next.value(key, json());
        if (value != was && value != comes)
            faults.push_back("key " + key + " holds " + value.dump() + ", neither " + show(was) +
                             " (saved) nor " + show(comes) + " (being saved)");
    }

    const std::string money = " money " + show(stored.value("PlayerMoney", json())) + " after state " +
                              std::to_string(done) + " of " + std::to_string(reference.size() - 1);
    if (faults.empty()) {
        std::cout << "ok" << money << (stored == last ? "" : ", the action cut short was saved") << "\n";
        return 0;
    }
    std::cout << "FAIL" << money << ":";
    for (const auto& f : faults) std::cout << "\n  " << f;
    std::cout << "\n";
    return 1;
}
