// The README's tables of command-line flags and console commands are the
// registries themselves, row for row: a flag or command added, renamed or
// explained anew shows up here until the README says the same.

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "app/console.h"
#include "app/options.h"

namespace ot {
namespace {

std::string readme() {
    std::ifstream in(std::string(OVERTAKE_TESTS_DIR) + "/../README.md");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The table under the header line `header`: every line from it up to the
// first that is no table row.
std::string tableAt(const std::string& text, const std::string& header) {
    const auto at = text.find("\n" + header + "\n");
    if (at == std::string::npos) return "";
    std::istringstream lines(text.substr(at + 1));
    std::string table;
    for (std::string line; std::getline(lines, line) && line.starts_with("|");) table += line + "\n";
    return table;
}

// A cell's text: a "|" would end the cell, even in code.
std::string cell(std::string_view text) {
    std::string out;
    for (const char c : text) out += c == '|' ? std::string("\\|") : std::string(1, c);
    return out;
}

std::string code(std::string_view name, std::string_view args) {
    return "`" + cell(std::string(name) + (args.empty() ? "" : " " + std::string(args))) + "`";
}

TEST(ReadmeTables, TheFlagTableIsTheFlagRegistry) {
    std::string want = "| Flag | Meaning |\n|---|---|\n";
    for (const CommandLineFlag& flag : commandLineFlags())
        want += "| " + code(flag.name, flag.value) + " | " + cell(flagHelp(flag)) + " |\n";
    EXPECT_EQ(tableAt(readme(), "| Flag | Meaning |"), want) << "README.md's flag table should read:\n"
                                                             << want;
}

TEST(ReadmeTables, TheConsoleTableIsTheCommandRegistry) {
    std::string want = "| Command | What it does |\n|---|---|\n";
    for (const ConsoleCommand& command : consoleCommands())
        want += "| " + code(command.name, command.args) + " | " + cell(command.help) + " |\n";
    EXPECT_EQ(tableAt(readme(), "| Command | What it does |"), want)
        << "README.md's console table should read:\n"
        << want;
}

}  // namespace
}  // namespace ot
