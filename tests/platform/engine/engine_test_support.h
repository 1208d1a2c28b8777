#pragma once
// Helpers for driving real scenes through the engine loop in tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"

namespace ot::test {

inline constexpr double kFrame = 1.0 / 60.0;

// A fresh directory under the system temp folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        static std::atomic<int> counter{0};
        path_ = std::filesystem::temp_directory_path() /
                ("overtake-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// What happened, in order: "A.start", "B.update", ...
struct Journal {
    std::vector<std::string> lines;

    void add(std::string line) { lines.push_back(std::move(line)); }
    [[nodiscard]] int count(std::string_view line) const {
        return static_cast<int>(std::count(lines.begin(), lines.end(), line));
    }
    [[nodiscard]] bool has(std::string_view line) const { return count(line) > 0; }
    // Index of the first occurrence, or -1.
    [[nodiscard]] long indexOf(std::string_view line) const {
        const auto it = std::find(lines.begin(), lines.end(), line);
        return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
    }
    // Lines written from now on.
    std::vector<std::string> take() { return std::exchange(lines, {}); }
};

// A component that writes every callback to a journal and runs an optional
// hook after writing it.
class Probe : public Component {
public:
    using Hook = std::function<void(Probe&)>;

    Probe(Journal& journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    Hook awake, start, fixed, update, late, destroyed;

    void onAwake() override { note("awake", awake); }
    void onStart() override { note("start", start); }
    void onFixedUpdate() override { note("fixed", fixed); }
    void onUpdate() override { note("update", update); }
    void onLateUpdate() override { note("late", late); }
    void onDestroy() override { note("destroy", destroyed); }

    [[nodiscard]] const std::string& label() const { return label_; }
    [[nodiscard]] Journal& journal() const { return journal_; }

private:
    void note(const char* what, const Hook& hook) {
        journal_.add(label_ + "." + what);
        if (hook) hook(*this);
    }
    Journal& journal_;
    std::string label_;
};

// An engine with a private data folder and a quiet log.
class EngineTest : public ::testing::Test {
protected:
    EngineTest() : engine_({dir_.path(), "English", 7, {}, /*echoLog*/ false}) {}

    // Registers `name` with a single build step and switches to it: after
    // this the scene is active and its components are awake, none started.
    Scene& loadNow(const std::string& name, std::function<void(Scene&)> build) {
        engine_.scenes().registerScene(
            name, [build = std::move(build)](SceneBuild& b) { b.step("objects", build); });
        engine_.scenes().loadScene(name);
        engine_.frame(kFrame);
        Scene* s = engine_.scenes().activeScene();
        EXPECT_NE(s, nullptr);
        EXPECT_EQ(s->name(), name);
        return *s;
    }

    // True when some warning line contains `text`.
    [[nodiscard]] bool warned(std::string_view text) {
        for (const auto& e : engine_.log().entries())
            if (e.level == LogLevel::Warning && e.message.find(text) != std::string::npos) return true;
        return false;
    }

    // Declared before the engine: components write to the journal until the
    // engine's scene ends.
    TempDir dir_;
    Journal journal_;
    Engine engine_;
};

}  // namespace ot::test
