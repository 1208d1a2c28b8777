/*
 * Pins down how player names are generated and judged, and how a device id is kept. The name tests
 * feed fixed inputs to static functions, then take the manager from a running engine and put its
 * random name through the same rules. The device id tests work on a preference file in a directory
 * of their own, emptied beforehand, and open the file a second time to see what reached the disk.
 */
#include "online/player_name_manager.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "platform/engine/log.h"
#include "platform/prefs/preference_store.h"
#include "support/game_fixture.h"
#include "vocabulary/pref_keys.h"

namespace ot {
namespace {

TEST(PlayerNameManager, GeneratedNamesFromRandomValues) {
    EXPECT_EQ(PlayerNameManager::nameFromRandom(42), "Player00000042");
    // Only the last eight decimal digits survive: 4294967295 becomes 94967295, and 100000000
    // becomes eight zeros.
    EXPECT_EQ(PlayerNameManager::nameFromRandom(0xFFFFFFFFu), "Player94967295");
    EXPECT_EQ(PlayerNameManager::nameFromRandom(100000000u), "Player00000000");
    // The first byte is the lowest whatever the machine's own order, so 0x2A in the last place is
    // shifted up by 24 bits.
    const std::uint8_t leastFirst[4] = {0x2A, 0, 0, 0};
    EXPECT_EQ(PlayerNameManager::littleEndian(leastFirst), 42u);
    const std::uint8_t mostFirst[4] = {0, 0, 0, 0x2A};
    EXPECT_EQ(PlayerNameManager::littleEndian(mostFirst), 0x2A000000u);
}

using PlayerNames = test::GameFixture;

TEST_F(PlayerNames, TheEnginesManagerGeneratesNamesThatPassTheRulesUnchanged) {
    PlayerNameManager& names = PlayerNameManager::GetInstance(engine());
    EXPECT_EQ(&PlayerNameManager::GetInstance(engine()), &names);
    const std::string name = names.generateUniquePlayerName();
    // The value is random, so only its form can be checked. Six letters and eight digits make 14
    // units, the longest name the rules accept; a ninth digit would break the next check.
    EXPECT_TRUE(std::regex_match(name, std::regex("Player[0-9]{8}"))) << name;
    EXPECT_EQ(PlayerNameManager::nameRuleWarning(name), std::nullopt);
}

TEST(PlayerNameManager, NameRules) {
    struct Case {
        const char* name;
        const char* warning;  // nullptr: accepted
    };
    // Length is counted in UTF-16 units, from 4 to 14. The four spaces and the zero-width space
    // case are long enough, so only the character rule can turn them down.
    const Case cases[] = {
        {"", "WarningEnterPlayerName"},
        {"abc", "WarningPlayerNameMinCharacter"},
        {"abcd", nullptr},
        {"abcdefghijklmn", nullptr},
        {"abcdefghijklmno", "WarningPlayerNameMaxCharacter"},
        {"    ", "WarningPlayerNameInvalidCharacter"},             // nothing visible
        {"Ann\xE2\x80\x8B", "WarningPlayerNameInvalidCharacter"},  // a zero-width space
        {"Ann\x01", "WarningPlayerNameInvalidCharacter"},
        {"Ann\xFF", "WarningPlayerNameInvalidCharacter"},
        {" ab", "WarningPlayerNameMinCharacter"},                // no trimming either way
        {"Žluťoučký kůň", nullptr},                              // 13 units in 24 bytes
        {"Ярославна-Полина", "WarningPlayerNameMaxCharacter"},   // 16 units
        {"ab\xF0\x9F\x8F\x8E", nullptr},                         // a car emoji is 2 units: 4 in all
        {"a\xF0\x9F\x8F\x8E", "WarningPlayerNameMinCharacter"},  // 3 units
    };
    for (const Case& c : cases) {
        const auto warning = PlayerNameManager::nameRuleWarning(c.name);
        if (c.warning) {
            // The quotes keep empty and blank names visible in a failure message.
            EXPECT_EQ(warning, std::optional<std::string>(c.warning)) << '"' << c.name << '"';
        } else {
            EXPECT_EQ(warning, std::nullopt) << '"' << c.name << '"';
        }
    }
}

class DeviceId : public ::testing::Test {
protected:
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("ot-device-id-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Log log{false};
    void SetUp() override {
        // A run that was cut short can leave a file behind, and an old id in it would be taken for
        // a stored one.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
};

TEST_F(DeviceId, MadeOnceStoredAndSaved) {
    std::string first;
    {
        // The inner scope ends this store before the file is opened again, so the id read below
        // must come from disk.
        PreferenceStore prefs(dir / "prefs.json", log);
        first = PlayerNameManager::ensureDeviceId(prefs);
        EXPECT_EQ(first.size(), 36u);
        EXPECT_EQ(PlayerNameManager::ensureDeviceId(prefs), first);
    }
    PreferenceStore reloaded(dir / "prefs.json", log);
    EXPECT_EQ(reloaded.getString(pref::kRegId), first);
}

TEST_F(DeviceId, StoredIdKeptWhateverItsForm) {
    PreferenceStore prefs(dir / "prefs.json", log);
    // A stored value wins over a fresh one without any check of its form.
    prefs.setString(pref::kRegId, "not a uuid at all");
    EXPECT_EQ(PlayerNameManager::ensureDeviceId(prefs), "not a uuid at all");
}

}  // namespace
}  // namespace ot
