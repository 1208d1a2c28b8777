#pragma once
// A hidden 1280x720 window in one of the shipped languages with the
// interface drawn, for tests that every text fits its box: it notes each
// text of a frame that spills over or shrinks past easy reading.

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "platform/render/offscreen_window.h"
#include "platform/render/ui_renderer.h"

namespace ot::test {

class TextsFitTest : public OffscreenWindowTest, public ::testing::WithParamInterface<const char*> {
protected:
    // Below `readableShrink` a shrunk text is too small to read at a glance.
    explicit TextsFitTest(float readableShrink = 0.6f) : readableShrink_(readableShrink) {
        width = 1280;
        height = 720;
        language = GetParam();
    }
    void TearDown() override {
        if (ui_) window_->removeLayer(*ui_);
        ui_.reset();
        OffscreenWindowTest::TearDown();
    }

    void drawInterface() {
        ui_ = std::make_unique<UiRenderer>(*window_);
        window_->addLayer(*ui_);
    }
    // Notes, under `moment`, every text of the last frame drawn that does
    // not fit or shrank too far.
    void noteMisfits(const std::string& moment) {
        for (const auto& fit : ui_->shrunkTexts())
            if (!fit.fits || fit.shrink < readableShrink_)
                problems_ << moment << ": " << fit.object << " \"" << fit.text << "\" "
                          << (fit.fits ? "shrinks to " + std::to_string(fit.shrink)
                                       : std::string("spills over"))
                          << "\n";
    }

    std::unique_ptr<UiRenderer> ui_;
    std::ostringstream problems_;

private:
    float readableShrink_;
};

}  // namespace ot::test
