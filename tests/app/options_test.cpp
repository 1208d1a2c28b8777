// The command line: the window's flags and the combinations that make no
// sense are refused with a message naming the flag.

#include "app/options.h"

#include <gtest/gtest.h>

namespace ot {
namespace {

TEST(Options, WindowFlagsAreReadAndNonsenseIsRefused) {
    std::string error;
    const auto o = parseOptions({"--width", "1600", "--height", "900", "--fps", "30", "--fullscreen", "--mode",
                                 "endless:snow", "--autopilot", "--no-vsync"},
                                error);
    ASSERT_TRUE(o) << error;
    EXPECT_EQ(o->width, 1600);
    EXPECT_EQ(o->height, 900);
    EXPECT_EQ(o->fpsCap, 30);
    EXPECT_TRUE(o->fullscreen);
    EXPECT_TRUE(o->autopilot);
    EXPECT_FALSE(o->vsync);
    EXPECT_EQ(o->mode, "endless:snow");

    const auto shot = parseOptions({"--screenshot", "a.png", "--frames", "12"}, error);
    ASSERT_TRUE(shot) << error;
    EXPECT_EQ(shot->frames, 12);
    const auto staged = parseOptions({"--screenshot", "a.png", "--script", "a.script"}, error);
    ASSERT_TRUE(staged) << error;
    EXPECT_EQ(staged->script, "a.script");

    struct Case {
        std::vector<std::string> args;
        const char* message;
    };
    const Case refused[] = {
        {{"--width", "0"}, "--width needs a positive whole number, not '0'"},
        {{"--height", "12abc"}, "--height needs a positive whole number, not '12abc'"},
        {{"--fps", "99999999999"}, "--fps needs a positive whole number, not '99999999999'"},
        {{"--width"}, "--width needs a value"},
        {{"--fullscreen", "--windowed"}, "--fullscreen and --windowed cannot be combined"},
        {{"--headless", "--screenshot", "a.png"}, "--screenshot and --benchmark draw frames; leave out --headless"},
        {{"--benchmark", "--screenshot", "a.png"}, "--screenshot and --benchmark cannot be combined"},
        {{"--frames", "3"}, "--frames goes with --screenshot"},
        {{"--ram"}, "--ram goes with --autopilot"},
        {{"--autoplay", "career"}, "--autoplay runs headless; add --headless"},
        {{"--script", "a.script"}, "--script runs headless or sets up a --screenshot; add --headless"},
        {{"--screenshot", "a.png", "--script", "a.script", "--mode", "career"},
         "a --screenshot --script sets up the race itself; leave out --frames, --mode and --autopilot"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.args.front());
        error.clear();
        EXPECT_FALSE(parseOptions(c.args, error));
        EXPECT_EQ(error, c.message);
    }
}

}  // namespace
}  // namespace ot
