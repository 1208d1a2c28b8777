#pragma once
// The automation console: runs the game headless, one command per line,
// and prints one JSON object per line for every dump. CI smoke tests, bug
// reproductions and bots drive the game through it.
//
// A line is a command and its arguments; "#" starts a comment. A PATH is
// a bare object name or "A/B/C", the first object named A anywhere in the
// scene that has a child B with a child C, inactive objects included.
// The commands are the rows of consoleCommands(); the console's `help`
// prints them and the README's table is written from them.
// A dump never fails on what it shows: a byte of a text, key or log line
// that is not UTF-8 appears as \xNN (see json_line.h).
// An unknown command, a missing object or a failed precondition prints an
// error and stops the run with a non-zero exit status.

#include <cstddef>
#include <iosfwd>
#include <span>
#include <string>
#include <string_view>

namespace ot {

class Engine;
struct ConsoleCall;

// One console command: what runs a line, its usage error, `help` and the
// README's table all come from this row.
struct ConsoleCommand {
    std::string_view name;  // "wait", or a command and its sub-command: "dump race"
    std::string_view args;  // the arguments after the name ("PATH TEXT"); empty: none
    std::string_view help;  // one line: what it does, or the JSON line it prints
    // The fewest words a line of it has, name included; a shorter one fails
    // with "usage: NAME ARGS". 0: the handler checks what it needs.
    std::size_t words;
    void (*run)(ConsoleCall&);  // throws std::runtime_error with a message on failure
};

// Every command, in the order `help` lists them.
std::span<const ConsoleCommand> consoleCommands();

class Console {
public:
    Console(Engine& engine, std::ostream& out, std::ostream& err);

    // Runs every line of `in`; returns 0 when all succeeded, 1 at the first
    // failure (the rest is not run).
    int run(std::istream& in);
    // Runs one line; throws std::runtime_error with a message on failure.
    void execute(const std::string& line);

    static constexpr double kFrame = 1.0 / 60.0;

private:
    Engine& engine_;
    std::ostream& out_;
    std::ostream& err_;
};

// Runs the script at `path` ("-" for standard input) through a console;
// returns what Console::run does, or 1 when the file cannot be opened.
int runScriptFile(Engine& engine, const std::string& path, std::ostream& out, std::ostream& err);

}  // namespace ot
