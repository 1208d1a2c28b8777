#pragma once
// The automation console: runs the game headless, one command per line,
// and prints one JSON object per line for every dump. CI smoke tests, bug
// reproductions and bots drive the game through it.
//
// Commands ("#" starts a comment; PATH is a bare object name or "A/B/C",
// the first object named A anywhere in the scene that has a child B with a
// child C, inactive objects included):
//   pref set-int KEY N | pref set-float KEY X | pref set-text KEY TEXT
//   pref get KEY                      {"pref": KEY, "type": ..., "value": ...}
//   dump prefs                        {"prefs": {KEY: VALUE, ...}}
//   scene load NAME                   switch as the game does (runs one frame)
//   wait SECONDS                      real time in frames of 1/60 s
//   frames N
//   until scene NAME SECONDS          run frames until NAME is the scene
//   timescale X                       set the game clock's time scale
//   autopilot on|off|ram              the built-in driver takes the controls
//   input steer|throttle|brake X      held until changed
//   dump race                         the race rules' state, the level, the car
//   dump traffic                      every traffic car: position, container, waypoint
//   dump popup                        the open popup and the texts under it
//   press PATH                        press an active, clickable button; on an object
//                                     that is none, the first button inside it
//   type PATH TEXT                    replace an input field's text as a player
//                                     types it (focus, erase, type, leave the field)
//   dump menu                         {"menu": {"screen": S, "overlays": [...],
//                                     "index": N, "car": NAME}}: S one of "PlayerName",
//                                     "Main", "Garage", "GameMode", "Location",
//                                     "Leaderboard"; overlays among "OptionsPopup",
//                                     "WarningPopup", "Busy"
//   turn                              turn the player's car around, at rest
//   place WAYPOINT                    put the player's car on that main-road waypoint, at rest
//   dump text PATH                    {"text": PATH, "value", "active", "color"}
//   dump active PATH                  {"active": PATH, "value": true|false}
//   dump log                          {"log": [lines since the last dump log]}
//   dump state                        {"scene", "time_scale", "game_time", "active_maps"}
//                                     active_maps: the race maps ("Level1"...) switched on
//   leaderboard top LOCATION [LIMIT]  the stored player's view of LOCATION's
//                                     leaderboard (LIMIT rows, default 5), waited
//                                     for in real time: {"leaderboard": {...}} or
//                                     {"leaderboard": null, "error": "..."}
//   leaderboard rename NAME           renames the stored player on the server:
//                                     {"rename": "Success"} or {"rename": "Fail",
//                                     "error": "..."}; nothing is stored locally
//   leaderboard post LOCATION KM      posts an endless result of KM kilometres
//                                     on LOCATION as the stored player (id and
//                                     name): {"post": "Success"} or {"post":
//                                     "Fail", "error": "..."}
//   settle SECONDS                    run frames in real time until no request is
//                                     in flight, at most SECONDS (an error after)
//   expect text PATH TEXT | expect active PATH true|false
//   expect scene NAME | expect pref KEY VALUE | expect log TEXT
//   expect maps NAME... | expect maps none
//   expect race FIELD =|<|> VALUE     FIELD of the race dump, "player/speed" for nested
//                                     stop with an error when it does not hold
// A dump never fails on what it shows: a byte of a text, key or log line
// that is not UTF-8 appears as \xNN (see json_line.h).
// An unknown command, a missing object or a failed precondition prints an
// error and stops the run with a non-zero exit status.

#include <iosfwd>
#include <string>

namespace ot {

class Engine;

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
