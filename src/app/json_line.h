#pragma once
// One line of JSON for the console's dumps and the race reports.
//
// Texts in the game (log lines, UI texts, stored keys and texts) may hold
// bytes that are not UTF-8, which JSON cannot carry. Such a byte is written
// as the four characters \xNN (two lower-case hex digits; in the JSON text
// "\\xNN"; utf8::visible), so a dump never fails on what it shows and keeps
// every byte's value. Valid UTF-8 is written as it is.

#include <nlohmann/json_fwd.hpp>
#include <string>

namespace ot {

[[nodiscard]] std::string jsonLine(const nlohmann::json& value);

}  // namespace ot
