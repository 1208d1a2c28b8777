#pragma once
// The player's identity: the device id the leaderboard knows the player by,
// the generated names offered on the first start, and the warning a chosen
// name gets from the rules it shares with the leaderboard server
// (platform/text/player_name_rules.h).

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

    // The key of the warning a name gets, or nullopt when it is accepted (4
    // to 14 UTF-16 units, taken as typed: no trimming): "WarningEnterPlayerName"
    // when empty, "WarningPlayerNameMaxCharacter" when too long,
    // "WarningPlayerNameMinCharacter" when too short, and
    // "WarningPlayerNameInvalidCharacter" for invalid UTF-8, a control
    // character, an invisible formatting mark or nothing visible.
    static std::optional<std::string> nameRuleWarning(std::string_view name);

    // The stored "regId"; when it is empty a new version-4 UUID is stored
    // and saved first. A stored id that is not empty is kept whatever its
    // form.
    static std::string ensureDeviceId(PreferenceStore& prefs);

private:
    PlayerNameManager() = default;
};

}  // namespace ot
