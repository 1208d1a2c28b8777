#pragma once
// UTF-8 helpers for the text widgets, the player's name, the leaderboard
// server's checks of what clients send, and the console's dumps and the
// log's copy on stderr (part of the library the game and the server share). Invalid input never throws: a byte that does not start a
// well-formed sequence is skipped.

#include <cstddef>
#include <string>
#include <string_view>

namespace ot::utf8 {

// Decodes the code point starting at `text[pos]`, advances `pos` past it
// and returns it; returns -1 (advancing by one byte) at a malformed
// sequence, overlong form, surrogate or value above U+10FFFF.
[[nodiscard]] long decode(std::string_view text, std::size_t& pos);

// Appends the UTF-8 form of `codePoint` (a valid scalar value) to `out`.
void append(std::string& out, long codePoint);

// Code points in a well-formed string (continuation bytes are not counted).
[[nodiscard]] std::size_t length(std::string_view text);

// `text` with malformed bytes dropped and cut after `limit` code points
// (`limit` 0 or less: no cut).
[[nodiscard]] std::string sanitized(std::string_view text, int limit);

// Removes the last code point of a well-formed string; false when empty.
bool popBack(std::string& text);

// `bytes` as a text that keeps every byte's value: valid UTF-8 as it is,
// each byte that is not part of it as the four characters \xNN (two
// lower-case hex digits). What the console's dumps and the log's copy on
// stderr show of a text that may hold any bytes.
[[nodiscard]] std::string visible(std::string_view bytes);

}  // namespace ot::utf8
