// What server/deploy/ ships for an operator: the man page names every
// setting and renders cleanly, and the systemd unit passes systemd's own
// checks against the built server.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "server/server_test_support.h"
#include "server_options.h"

namespace ot::server {
namespace {

const std::string kDeploy = std::string(OVERTAKE_SOURCE_DIR) + "/server/deploy/";

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// roff writes a dash as \-.
std::string roff(const std::string& text) {
    std::string out;
    for (const char c : text) out += c == '-' ? std::string("\\-") : std::string(1, c);
    return out;
}

// The command's stdout and stderr together, and its exit status.
std::string run(const std::string& command, int& status) {
    FILE* out = popen((command + " 2>&1").c_str(), "r");
    if (!out) {
        status = -1;
        return "";
    }
    std::string text;
    char buffer[512];
    while (std::fgets(buffer, sizeof buffer, out)) text += buffer;
    status = pclose(out);
    return text;
}

bool haveCommand(const std::string& name) {
    int status = 0;
    run("command -v " + name + " >/dev/null", status);
    return status == 0;
}

TEST(ServerDeployTest, TheManPageNamesEverySettingWithItsVariableAndKey) {
    const std::string page = readFile(kDeploy + "overtake-leaderboard.1");
    ASSERT_FALSE(page.empty());
    for (const ServerSetting& s : serverSettings()) {
        const std::string flag =
            s.value[0] ? ".BI " + roff(std::string("--") + s.name) + " \"" + " " + s.value + "\""
                       : ".B " + roff(std::string("--") + s.name);
        EXPECT_NE(page.find("\n" + flag + "\n"), std::string::npos) << flag;
        EXPECT_NE(page.find(".RB ( " + settingEnv(s) + " ,\n.BR " + roff(s.name) + " )\n"), std::string::npos)
            << s.name << ": its variable and key should follow the flag";
    }
    for (const std::string other : {"\\-\\-config", "\\-\\-help", "\\-\\-version", kConfigVariable})
        EXPECT_NE(page.find(other), std::string::npos) << other;
}

TEST(ServerDeployTest, TheManPageRendersWithoutWarnings) {
    if (!haveCommand("groff")) GTEST_SKIP() << "no groff here (tools/setup installs groff-base)";
    int status = 0;
    const std::string out = run("groff -man -ww -z " + kDeploy + "overtake-leaderboard.1", status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
}

// systemd-analyze checks the unit's directives, that ExecStart's program
// exists and that its Documentation= man page is found. A container without
// systemd has no systemd-analyze: the check is skipped there.
TEST(ServerDeployTest, TheSystemdUnitVerifies) {
    if (!haveCommand("systemd-analyze"))
        GTEST_SKIP() << "no systemd-analyze here (a container without systemd): the unit is not checked";
    std::string unit = readFile(kDeploy + "overtake-leaderboard.service");
    const std::string installed = "/usr/local/bin/overtake-leaderboard";
    const auto at = unit.find("ExecStart=" + installed);
    ASSERT_NE(at, std::string::npos);
    unit.replace(at + 10, installed.size(), OVERTAKE_LEADERBOARD_BINARY);
    EXPECT_NE(unit.find("ExecReload=/bin/kill -HUP $MAINPID"), std::string::npos);

    const auto dir = test::freshServerTempDir("deploy");
    std::filesystem::create_directories(dir / "man" / "man1");
    std::filesystem::copy_file(kDeploy + "overtake-leaderboard.1",
                               dir / "man" / "man1" / "overtake-leaderboard.1");
    std::ofstream(dir / "overtake-leaderboard.service") << unit;
    int status = 0;
    const std::string out = run("MANPATH=" + (dir / "man").string() + " systemd-analyze verify " +
                                    (dir / "overtake-leaderboard.service").string(),
                                status);
    EXPECT_EQ(status, 0) << out;
    EXPECT_EQ(out, "");
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ot::server
