// GL errors in debug builds: a flagged error is logged with the calls that
// came before the check and where it stands, and the game's own frames
// flag none.

#include "platform/render/gl_check.h"

#include <epoxy/gl.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/render/offscreen_window.h"
#include "platform/render/scene_renderer.h"
#include "platform/render/ui_renderer.h"
#include "scenes/scenes.h"
#include "vocabulary/modes.h"
#include "vocabulary/pref_keys.h"

namespace ot {
namespace {

using GlCheck = test::OffscreenWindowTest;

std::vector<std::string> glErrorWarnings(Log& log) {
    std::vector<std::string> out;
    for (const LogEntry& e : log.takeNew())
        if (e.level == LogLevel::Warning && e.message.starts_with("GL error")) out.push_back(e.message);
    return out;
}

TEST_F(GlCheck, AFlaggedErrorIsLoggedWithTheCallsAndThePlaceInDebugBuildsOnly) {
    Log& log = engine_->log();
    (void)glErrorWarnings(log);
    glEnable(0x7FFF);  // no such capability
    [[maybe_unused]] const int line = __LINE__ + 1;
    OT_GL_CHECK(log, "enabling nothing");
#ifdef NDEBUG
    EXPECT_TRUE(glErrorWarnings(log).empty());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "release builds leave the errors flagged";
#else
    EXPECT_EQ(glErrorWarnings(log), std::vector<std::string>{"GL error GL_INVALID_ENUM after enabling nothing "
                                                             "(gl_check_test.cpp:" +
                                                             std::to_string(line) + ")"});
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
#endif
}

// Under either OpenGL: Mesa's ES flags some of what only desktop GL has
// (quads, desktop-only enums), which release builds see only in the GL's
// own error flag.
class GlCheckUnder : public GlCheck, public ::testing::WithParamInterface<GlApi> {
protected:
    GlCheckUnder() { gl = GetParam(); }
};

TEST_P(GlCheckUnder, TheMenuAndARaceDrawWithoutAGlError) {
    ASSERT_EQ(window_->glApi(), GetParam());
    registerScenes(engine_->scenes());
    SceneRenderer scene(*engine_);
    UiRenderer ui(*window_);
    window_->addLayer(scene);
    window_->addLayer(ui);
    engine_->scenes().loadScene("characterSelect");
    engine_->runFrames(10);
    EXPECT_EQ(glErrorWarnings(engine_->log()), std::vector<std::string>{}) << "the menu";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "the menu";
    engine_->prefs().setString(pref::kLevelMode, pref::kModeFreeRide);
    engine_->scenes().loadScene("GameLevel");
    engine_->runFrames(30);
    EXPECT_EQ(glErrorWarnings(engine_->log()), std::vector<std::string>{}) << "a free ride";
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "a free ride";
    window_->removeLayer(ui);
    window_->removeLayer(scene);
}

INSTANTIATE_TEST_SUITE_P(Apis, GlCheckUnder, ::testing::Values(GlApi::Desktop, GlApi::Es),
                         [](const ::testing::TestParamInfo<GlApi>& info) {
                             return info.param == GlApi::Es ? std::string("Es") : std::string("Desktop");
                         });

}  // namespace
}  // namespace ot
