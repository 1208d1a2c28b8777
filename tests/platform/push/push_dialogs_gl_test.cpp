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
#include "platform/render/ui_renderer.h"
#include "platform/ui/widget.h"
#include "support/texts_fit.h"

namespace ot {
namespace {

constexpr const char* kAppId = "0f3e6c1a-9b2d-4c5e-8f7a-1b2c3d4e5f60";

class PushDialogsFit : public test::TextsFitTest {
protected:
    // A dialog's few lines are held to a higher standard than a screen's.
    PushDialogsFit() : TextsFitTest(0.7f) {}
    void look(const std::string& moment) {
        engine_->pushService().waitIdle();
        engine_->runFrames(3, 1.0 / 60.0);
        noteMisfits(moment);
    }
};

TEST_P(PushDialogsFit, TheQuestionAndTheAlert) {
    drawInterface();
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
