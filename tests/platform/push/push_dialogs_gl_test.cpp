// The push service's dialogs read well in every language the game ships:
// the permission question and a notification's alert, drawn in a real
// window, fit their boxes without shrinking past easy reading.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/engine/game_object.h"
#include "platform/engine/scene.h"
#include "platform/push/desktop_push.h"
#include "platform/render/offscreen_window.h"
#include "platform/render/ui_renderer.h"
#include "platform/ui/widget.h"

namespace ot {
namespace {

constexpr float kReadableShrink = 0.7f;
constexpr const char* kAppId = "0f3e6c1a-9b2d-4c5e-8f7a-1b2c3d4e5f60";

class PushDialogsFit : public test::OffscreenWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    PushDialogsFit() {
        width = 1280;
        height = 720;
        language = GetParam();
    }
    void TearDown() override {
        if (ui_) window_->removeLayer(*ui_);
        ui_.reset();
        OffscreenWindowTest::TearDown();
    }
    void look(const std::string& moment) {
        engine_->pushService().waitIdle();
        engine_->runFrames(3, 1.0 / 60.0);
        for (const auto& fit : ui_->shrunkTexts())
            if (!fit.fits || fit.shrink < kReadableShrink)
                problems_ << moment << ": " << fit.object << " \"" << fit.text << "\" "
                          << (fit.fits ? "shrinks to " + std::to_string(fit.shrink)
                                       : std::string("spills over"))
                          << "\n";
    }

    std::unique_ptr<UiRenderer> ui_;
    std::ostringstream problems_;
};

TEST_P(PushDialogsFit, TheQuestionAndTheAlert) {
    ui_ = std::make_unique<UiRenderer>(*window_);
    window_->addLayer(*ui_);
    engine_->scenes().registerScene("Host", [](SceneBuild& b) {
        b.step("canvas", [](Scene& s) { s.createObject("Canvas").addComponent<Canvas>(); });
    });
    engine_->scenes().loadScene("Host");
    engine_->frame(1.0 / 60.0);
    DesktopPush& push = engine_->pushService();
    push.setDialogsShown(true);
    push.startInit(kAppId).settings({{kOSSettingsAutoPrompt, false}}).endInit();
    push.setInFocusDisplaying(InFocusDisplayOption::InAppAlert);
    push.promptForPushNotificationsWithUserResponse({});
    look("question");
    Scene& scene = *engine_->scenes().activeScene();
    ASSERT_NE(scene.findByPath(std::string(kPermissionDialogName) + "/Backdrop/Card/Question"), nullptr);
    push.answerPermission(true);
    push.receive(
        {"n-1", "A new location is open", "Race the Desert road at sunset and beat your best distance", {}});
    look("alert");
    ASSERT_NE(
        engine_->scenes().activeScene()->findByPath(std::string(kPushAlertName) + "/Backdrop/Card/Body"),
        nullptr);
    EXPECT_EQ(problems_.str(), "");
}

INSTANTIATE_TEST_SUITE_P(Languages, PushDialogsFit,
                         ::testing::Values("English", "German", "French", "Spanish", "Italian", "Portuguese",
                                           "Turkish", "Russian"));

}  // namespace
}  // namespace ot
