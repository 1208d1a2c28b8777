/*
 * Holds the text keys as one shared list that a test can walk and compare with a loaded language
 * table. The localization tests look up each key in the table built from the shipped English
 * resource and expect a text that isn't empty. The check runs in that direction only, so a new key
 * has to be added here as well as to the resource to be covered. At run time a key without a text
 * is no error: the lookup returns the key itself, and a player would read WrongWay instead of a
 * sentence.
 */
#pragma once
// Every text key the game looks up, in the order of the English resource.

#include <string>
#include <vector>

namespace ot::test {

// Being inline, the vector is one object for the whole test program, however many files include
// this header, and being const it can't be changed by one test for the next. Spelling must match
// the resource to the letter, because keys are case-sensitive: an entry Ok isn't found under ok.
// Order doesn't matter to the check, which finds each key by name. The list is filled during
// static initialisation, so read it inside a test and not from another file's static initialiser.
inline const std::vector<std::string> kLocalizableKeys = {"Play",
                                                          "Garage",
                                                          "Options",
                                                          "Back",
                                                          "Maneuver",
                                                          "Brake",
                                                          "Speed",
                                                          "Purchase",
                                                          "Ok",
                                                          "UnlockFeatureError",
                                                          "PlayerName",
                                                          "WarningEnterPlayerName",
                                                          "WarningPlayerNameMinCharacter",
                                                          "WarningPlayerNameMaxCharacter",
                                                          "WarningPlayerNameInvalidCharacter",
                                                          "Welcome",
                                                          "Music",
                                                          "Sound",
                                                          "ChangePlayerName",
                                                          "EndlessModeLeaderboard",
                                                          "Spring",
                                                          "Snow",
                                                          "Desert",
                                                          "Ocean",
                                                          "GameMode",
                                                          "Location",
                                                          "Career",
                                                          "Level",
                                                          "Endless",
                                                          "Loading",
                                                          "Ready",
                                                          "Start",
                                                          "WrongWay",
                                                          "GameOver",
                                                          "LevelPassed",
                                                          "LevelPassedNewLevels",
                                                          "Score",
                                                          "WatchVideoBonus",
                                                          "ConnectionError",
                                                          "TotalDistance",
                                                          "Crashes",
                                                          "Total",
                                                          "NumberOfSeconds",
                                                          "LeaderboardEmpty",
                                                          "Leaderboard",
                                                          "FreeRide",
                                                          "Quit"};

}  // namespace ot::test
