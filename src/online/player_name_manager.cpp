/*
 * Supplies the player's generated name, name warnings and device id. A generated name goes from
 * random bytes through littleEndian to nameFromRandom; the last two are static and give the same
 * result for the same input.
 */
#include "online/player_name_manager.h"

#include <cstdio>

#include "platform/crypto/secure_random.h"
#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/text/player_name_rules.h"
#include "vocabulary/pref_keys.h"

namespace ot {

PlayerNameManager& PlayerNameManager::GetInstance(Engine& engine) {
    return engine.services().findOrPut<PlayerNameManager>(
        [] { return std::unique_ptr<PlayerNameManager>(new PlayerNameManager()); });
}

std::string PlayerNameManager::generateUniquePlayerName() {
    std::uint8_t bytes[4];
    crypto::randomBytes(bytes);
    return nameFromRandom(littleEndian(bytes));
}

std::string PlayerNameManager::nameFromRandom(std::uint32_t value) {
    char digits[16];
    // The modulo keeps the number within 8 digits: 4294967295 becomes 94967295. With "Player" that
    // makes 14 characters, exactly the longest name the rules accept.
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(value % 100000000u));
    return std::string("Player") + digits;
}

std::uint32_t PlayerNameManager::littleEndian(const std::uint8_t (&bytes)[4]) {
    // Each byte is widened before its shift; as a promoted int, a top byte of 0x80 or more would
    // reach the sign bit. Bytes 0, 1, 0, 0 give 256.
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::optional<std::string> PlayerNameManager::nameRuleWarning(std::string_view name) {
    switch (player_name::check(name)) {
        case player_name::Fault::None:
            return std::nullopt;
        case player_name::Fault::Empty:
            return "WarningEnterPlayerName";
        case player_name::Fault::TooLong:
            return "WarningPlayerNameMaxCharacter";
        case player_name::Fault::TooShort:
            return "WarningPlayerNameMinCharacter";
        case player_name::Fault::InvalidUtf8:
        case player_name::Fault::ControlCharacter:
        case player_name::Fault::InvisibleMark:
        case player_name::Fault::NothingVisible:
            return "WarningPlayerNameInvalidCharacter";
    }
    // Reached only by a value that no case above matches, which is treated as an invalid name.
    return "WarningPlayerNameInvalidCharacter";
}

std::string PlayerNameManager::ensureDeviceId(PreferenceStore& prefs) {
    std::string id = prefs.getString(pref::kRegId);
    if (!id.empty()) return id;
    id = crypto::uuidV4();
    prefs.setString(pref::kRegId, id);
    // Saved before the id is handed out, so that the next start finds the same one instead of
    // generating another.
    prefs.save();
    return id;
}

}  // namespace ot
