/*
 * Checks a container that owns at most one service per type, first by itself and then as part of
 * an engine. For the second part, services write to a journal from their destructors, so the
 * journal shows both the order in which they ended and which parts of the engine they could still
 * use.
 */
#include "platform/engine/service_slots.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "engine_test_support.h"
#include "platform/net/http_client.h"

namespace ot::test {
namespace {

// A service that notes, when it ends, what of its engine was still there.
template <int N>
class Noting {
public:
    // Both references are used in the destructor, so the engine's parts and the journal must still
    // be there when the service ends. N makes each number a type of its own, which lets two of
    // them share one container.
    Noting(Engine& engine, Journal& journal) : engine_(engine), journal_(journal) {}
    Noting(const Noting&) = delete;
    Noting& operator=(const Noting&) = delete;
    ~Noting() {
        const bool sceneGone = engine_.scenes().activeScene() == nullptr;
        // Reaches the HTTP client: the sanitizer build catches a client that
        // ended first.
        const bool httpIdle = engine_.http().inFlight() == 0;
        journal_.add("service" + std::to_string(N) + (sceneGone ? " after the scene" : " before the scene") +
                     (httpIdle ? ", client there" : ""));
    }

private:
    Engine& engine_;
    Journal& journal_;
};

TEST(ServiceSlots, HoldOneServiceOfEachTypeAndFindItByType) {
    ServiceSlots slots;
    EXPECT_EQ(slots.find<std::string>(), nullptr);
    std::string& held = slots.put(std::make_unique<std::string>("texts"));
    EXPECT_EQ(slots.find<std::string>(), &held);
    // A string is already held, so the factory's "other" must not take its place.
    EXPECT_EQ(&slots.findOrPut<std::string>([] { return std::make_unique<std::string>("other"); }), &held);
    EXPECT_EQ(held, "texts");
    EXPECT_THROW(slots.put(std::make_unique<std::string>("again")), std::logic_error);
    EXPECT_EQ(slots.find<int>(), nullptr);
}

TEST(ServiceSlots, EndWithTheirEngineAfterTheScenesLastInFirstWhileThePlatformIsStillThere) {
    const TempDir dir;
    // Declared before the engine so that it outlives it; the services write to it while the engine
    // is being destroyed.
    Journal ends;
    std::optional<Engine> engine;
    engine.emplace(EngineOptions{dir.path(), "English", 7, {}, false});
    engine->services().put(std::make_unique<Noting<1>>(*engine, ends));
    engine->services().put(std::make_unique<Noting<2>>(*engine, ends));
    engine->scenes().registerScene("S",
                                   [](SceneBuild& b) { b.step("x", [](Scene& s) { s.createObject("O"); }); });
    engine->scenes().loadScene("S");
    engine->frame(kFrame);
    // Without an active scene at this point, "after the scene" would be true for a service however
    // the engine ended.
    ASSERT_NE(engine->scenes().activeScene(), nullptr);
    engine.reset();
    EXPECT_EQ(ends.lines, (std::vector<std::string>{"service2 after the scene, client there",
                                                    "service1 after the scene, client there"}));
}

}  // namespace
}  // namespace ot::test
