#pragma once
// A hidden game window on the offscreen video driver, for tests that draw.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/engine/engine.h"
#include "platform/render/window.h"

namespace ot::test {

struct Rgba {
    std::uint8_t r = 0, g = 0, b = 0, a = 0;
};

// The pixel at (x, y) of an RGBA image `width` wide, top row first.
inline Rgba pixelAt(const std::vector<std::uint8_t>& image, int width, int x, int y) {
    // In an image 320 wide, (5, 2) starts at byte (2 * 320 + 5) * 4 = 2580; x and y must lie
    // inside the image.
    const std::size_t i = (static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x)) * 4;
    return {image[i], image[i + 1], image[i + 2], image[i + 3]};
}

class OffscreenWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        // One folder per process: the same test may run in another build at once.
        dataDir_ = std::filesystem::temp_directory_path() /
                   ("overtake-gl-" + std::to_string(::getpid()) + "-" +
                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dataDir_);
        EngineOptions options;
        options.dataDir = dataDir_;
        options.language = language;
        options.seed = 7;
        options.echoLog = false;
        options.deployment = deployment;
        engine_ = std::make_unique<Engine>(options);
        WindowConfig config;
        config.width = width;
        config.height = height;
        config.hidden = true;
        config.vsync = false;
        config.gl = gl;
        std::string error;
        window_ = Window::open(*engine_, config, error);
        ASSERT_TRUE(window_) << error;
        window_->setCapturing(true);
        engine_->addSystem(*window_);
    }
    void TearDown() override {
        if (window_) engine_->removeSystem(*window_);
        window_.reset();
        engine_.reset();
        std::filesystem::remove_all(dataDir_);
    }

    int width = 320;
    int height = 180;
    GlApi gl = GlApi::Auto;
    std::string language = "English";
    DeploymentSettings deployment;
    std::filesystem::path dataDir_;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<Window> window_;
};

}  // namespace ot::test
