#pragma once
// The rules a player's name must pass, the same for the game's name panel and
// the leaderboard server (part of the library both link), so the panel never
// accepts a name the server would refuse.
//
// A name is taken as typed (no trimming) and must be:
// - 4 to 14 UTF-16 units long (a character beyond U+FFFF counts two; a byte
//   that is not valid UTF-8 counts one, as the name field counts it);
// - valid UTF-8: no malformed or overlong sequence, no surrogate (a lone
//   surrogate has no UTF-8 form), nothing above U+10FFFF;
// - free of control characters: C0 (U+0000-U+001F), DEL (U+007F) and C1
//   (U+0080-U+009F);
// - free of invisible formatting marks, which reorder, join, hide or break
//   text without showing: the bidirectional controls U+061C, U+200E, U+200F,
//   U+202A-U+202E and U+2066-U+2069; the zero-width and joining characters
//   U+180E, U+200B-U+200D and U+2060-U+2064; the byte-order mark U+FEFF; the
//   soft hyphen U+00AD; the line and paragraph separators U+2028 and U+2029;
//   the deprecated format controls U+206A-U+206F; the interlinear annotation
//   marks U+FFF9-U+FFFB; and the tag characters U+E0000-U+E007F;
// - something visible: a name made only of blanks (the space separators
//   U+0020, U+00A0, U+1680, U+2000-U+200A, U+202F, U+205F, U+3000, the
//   Hangul fillers U+115F, U+1160, U+3164, U+FFA0 and the blank braille
//   pattern U+2800) is refused. Blanks between visible characters are fine.
//
// Everything else is allowed, look-alikes included: a name may mix Latin with
// Cyrillic or Greek letters that look the same ("Аnna" with a Cyrillic А).
// Names are not unique and identify no one: the leaderboard only shows them,
// while the player id carries the identity, so a look-alike name can claim
// nothing that a plain copy of the name could not. Refusing mixed scripts
// would refuse real names and gain nothing.

#include <cstddef>
#include <string_view>

namespace ot::player_name {

inline constexpr std::size_t kMinUnits = 4;
inline constexpr std::size_t kMaxUnits = 14;

// Why a name is refused, in the order the checks run: length first (empty,
// too long, too short), then the characters from the first to the last.
enum class Fault {
    None,              // accepted
    Empty,             // no units at all
    TooLong,           // more than kMaxUnits
    TooShort,          // fewer than kMinUnits
    InvalidUtf8,       // a malformed byte, overlong form or surrogate
    ControlCharacter,  // C0, DEL or C1
    InvisibleMark,     // one of the invisible formatting marks above
    NothingVisible,    // only blanks
};

// The first fault of `name`, or Fault::None when it is accepted.
[[nodiscard]] Fault check(std::string_view name);

// UTF-16 units of a UTF-8 text: one per code point below U+10000, two above;
// a malformed byte counts as one.
[[nodiscard]] std::size_t utf16Units(std::string_view text);

// Whether a code point is a control character or an invisible formatting
// mark, never allowed in a name.
[[nodiscard]] bool isControl(long codePoint);
[[nodiscard]] bool isInvisibleMark(long codePoint);

}  // namespace ot::player_name
