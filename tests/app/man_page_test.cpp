// The game's man page (desktop/overtake.6) against its command line: every
// flag of the table --help prints is in it, with its value and variable,
// and the page renders cleanly.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "app/options.h"

namespace ot {
namespace {

const std::string kPage = std::string(OVERTAKE_TESTS_DIR) + "/../desktop/overtake.6";

// roff writes a dash as \-.
std::string roff(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

TEST(ManPage, NamesEveryFlagWithItsValueAndVariable) {
    std::ifstream in(kPage);
    std::stringstream text;
    text << in.rdbuf();
    const std::string page = text.str();
    ASSERT_FALSE(page.empty()) << kPage;
    for (const CommandLineFlag& flag : commandLineFlags()) {
        const std::string line = flag.value.empty()
                                     ? ".B " + roff(flag.name)
                                     : ".BI " + roff(flag.name) + " \" " + std::string(flag.value) + "\"";
        const std::size_t at = page.find(".TP\n" + line + "\n");
        EXPECT_NE(at, std::string::npos) << line;
        if (at == std::string::npos || flag.env.empty()) continue;
        // The variable is named in the flag's own entry, before the next.
        const std::size_t next = page.find("\n.TP\n", at + 1);
        EXPECT_NE(page.substr(at, next - at).find(".BR " + std::string(flag.env) + " ."), std::string::npos)
            << flag.name << " should name " << flag.env;
    }
}

TEST(ManPage, RendersWithoutWarnings) {
    if (std::system("command -v groff >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "no groff here (tools/setup installs groff-base)";
    FILE* out = popen(("groff -man -ww -z " + kPage + " 2>&1").c_str(), "r");
    ASSERT_NE(out, nullptr);
    std::string said;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) said += buffer;
    EXPECT_EQ(pclose(out), 0);
    EXPECT_EQ(said, "");
}

}  // namespace
}  // namespace ot
