// The operator's guide, server/README.md, against the server: its table of
// settings is the server's own, row for row.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "server_options.h"

namespace ot::server {
namespace {

std::string guide() {
    std::ifstream in(std::string(OVERTAKE_SOURCE_DIR) + "/server/README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The first three cells of every row of the table under `header`.
std::vector<std::string> tableKeys(const std::string& text, const std::string& header) {
    std::vector<std::string> rows;
    const auto at = text.find("\n" + header + "\n");
    if (at == std::string::npos) return rows;
    std::istringstream lines(text.substr(at + 1 + header.size() + 1));
    std::string line;
    std::getline(lines, line);  // |---|
    while (std::getline(lines, line) && line.starts_with("|")) {
        std::size_t end = 0;
        for (int cells = 0; cells < 3 && end != std::string::npos; ++cells) {
            end = line.find(" | ", end + 1);
            while (end != std::string::npos && line[end - 1] == '\\') end = line.find(" | ", end + 1);
        }
        rows.push_back(line.substr(0, end));
    }
    return rows;
}

TEST(ServerGuideTest, TheSettingsTableIsTheServersSettings) {
    std::vector<std::string> want;
    for (const ServerSetting& s : serverSettings()) {
        std::string flag = std::string("--") + s.name + (s.value[0] ? std::string(" ") + s.value : "");
        for (std::size_t bar = flag.find('|'); bar != std::string::npos; bar = flag.find('|', bar + 2))
            flag.insert(bar, "\\");
        want.push_back("| `" + flag + "` | `" + settingEnv(s) + "` | `" + s.name + "`");
    }
    const std::vector<std::string> rows =
        tableKeys(guide(), "| Flag | Environment | Key | Default and meaning |");
    EXPECT_EQ(rows, want) << "server/README.md's settings table should start its rows as above, in this order";
    EXPECT_NE(guide().find(kConfigVariable), std::string::npos);
}

}  // namespace
}  // namespace ot::server
