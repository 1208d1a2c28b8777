#pragma once
// The player's identity: the device id the leaderboard knows the player by,
// the generated names offered on the first start, and the rules a chosen
// name must pass. Lengths are counted in UTF-16 units, as the name field and
// the server count them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace ot {

class Engine;
class PreferenceStore;

class PlayerNameManager {
public:
    // The manager of `engine`, made on the first call.
    static PlayerNameManager& GetInstance(Engine& engine);

    // "Player" followed by 8 decimal digits, from 4 strong random bytes.
    // Names are not compared with other players' names.
    std::string generateUniquePlayerName();

    // The generated name for a random value: the value modulo 100000000,
    // zero-padded to 8 digits ("Player00000042").
    static std::string nameFromRandom(std::uint32_t value);
    // 4 bytes read as an unsigned 32-bit integer, least significant first.
    static std::uint32_t littleEndian(const std::uint8_t (&bytes)[4]);

    // The key of the warning a name gets ("WarningEnterPlayerName",
    // "WarningPlayerNameMaxCharacter", "WarningPlayerNameMinCharacter"), or
    // nullopt when it is accepted (4 to 14 units, taken as typed: no
    // trimming).
    static std::optional<std::string> nameRuleWarning(std::string_view name);

    // UTF-16 units of a UTF-8 text: one per code point below U+10000, two
    // above; a malformed byte counts as one.
    static std::size_t utf16Units(std::string_view text);

    // The stored "regId"; when it is empty a new version-4 UUID is stored
    // and saved first. A stored id that is not empty is kept whatever its
    // form.
    static std::string ensureDeviceId(PreferenceStore& prefs);

private:
    PlayerNameManager() = default;
};

}  // namespace ot
