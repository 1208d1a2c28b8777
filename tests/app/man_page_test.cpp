// The game's man page (desktop/overtake.6) against its command line: every
// flag of the table --help prints is in it, with its value, its variable
// and the words of its help, and the page renders cleanly.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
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

// The text of a man page's lines as a reader sees it: dashes unescaped,
// lines joined by spaces.
std::string plain(const std::string& roffText) {
    std::string out;
    for (std::size_t i = 0; i < roffText.size(); ++i) {
        if (roffText.compare(i, 2, "\\-") == 0) {
            out += '-';
            ++i;
        } else {
            out += roffText[i] == '\n' ? ' ' : roffText[i];
        }
    }
    return out;
}

TEST(ManPage, NamesEveryFlagWithItsValueVariableAndHelp) {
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
        if (at == std::string::npos) continue;
        // The flag's own entry, up to the next one or the next section,
        // says what --help says, and names the variable.
        const std::size_t end = std::min(page.find("\n.TP\n", at + 1), page.find("\n.SH ", at + 1));
        const std::string entry = page.substr(at, end - at);
        std::string help = flag.help;
        help[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(help[0])));
        EXPECT_NE(plain(entry).find(help), std::string::npos) << flag.name << " should say: " << help;
        if (!flag.env.empty()) {
            EXPECT_NE(entry.find(".BR " + std::string(flag.env) + " ."), std::string::npos)
                << flag.name << " should name " << flag.env;
        }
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
