#include "online/player_name_manager.h"

#include <cstdio>

#include "platform/crypto/secure_random.h"
#include "platform/engine/engine.h"
#include "platform/prefs/preference_store.h"
#include "platform/text/utf8.h"
#include "vocabulary/pref_keys.h"

namespace ot {

namespace {

constexpr std::size_t kMinNameUnits = 4;
constexpr std::size_t kMaxNameUnits = 14;

}  // namespace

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
    std::snprintf(digits, sizeof digits, "%08u", static_cast<unsigned>(value % 100000000u));
    return std::string("Player") + digits;
}

std::uint32_t PlayerNameManager::littleEndian(const std::uint8_t (&bytes)[4]) {
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

std::optional<std::string> PlayerNameManager::nameRuleWarning(std::string_view name) {
    const std::size_t units = utf16Units(name);
    if (units == 0) return "WarningEnterPlayerName";
    if (units > kMaxNameUnits) return "WarningPlayerNameMaxCharacter";
    if (units < kMinNameUnits) return "WarningPlayerNameMinCharacter";
    return std::nullopt;
}

std::size_t PlayerNameManager::utf16Units(std::string_view text) {
    std::size_t units = 0;
    for (std::size_t pos = 0; pos < text.size();) {
        const long codePoint = utf8::decode(text, pos);
        units += codePoint >= 0x10000 ? 2 : 1;
    }
    return units;
}

std::string PlayerNameManager::ensureDeviceId(PreferenceStore& prefs) {
    std::string id = prefs.getString(pref::kRegId);
    if (!id.empty()) return id;
    id = crypto::uuidV4();
    prefs.setString(pref::kRegId, id);
    prefs.save();
    return id;
}

}  // namespace ot
