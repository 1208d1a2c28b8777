// Where the game keeps its data and which language the system asks for.

#include "platform/engine/application.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "engine_test_support.h"

namespace ot::test {
namespace {

// Sets (or, with nullopt, unsets) environment variables for one test and
// puts the old values back afterwards.
class ScopedEnv {
public:
    // Each old value is read before its variable is changed, so the destructor can put it back. If
    // a name were listed twice, emplace would keep the first saved value, which is the one from
    // before the test.
    ScopedEnv(std::initializer_list<std::pair<const char*, std::optional<std::string>>> vars) {
        for (const auto& [name, value] : vars) {
            const char* old = std::getenv(name);
            // The text is copied into a string because the pointer from getenv may no longer be
            // valid once setenv or unsetenv runs.
            saved_.emplace(name, old ? std::optional<std::string>(old) : std::nullopt);
            if (value) {
                ::setenv(name, value->c_str(), 1);
            } else {
                ::unsetenv(name);
            }
        }
    }
    // A copy would restore the same variables a second time, perhaps after another test had set
    // them.
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;
    // Runs on every way out of the scope, including a failed ASSERT that returns early, so no
    // test's settings reach the next one.
    ~ScopedEnv() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

private:
    // By variable name; nullopt records that the variable did not exist, which is not the same as
    // existing with empty text, and makes the destructor unset it.
    std::map<std::string, std::optional<std::string>> saved_;
};

// Keeps the tables readable: unset means the variable is absent, while "" means it is present but
// empty.
constexpr std::nullopt_t unset = std::nullopt;

TEST(Application, DataDirComesFromTheFlagThenAnAbsoluteXdgThenHome) {
    struct Case {
        const char* name;
        const char* flag;
        std::optional<std::string> xdg;
        std::optional<std::string> home;
        std::filesystem::path expected;
    };
    // A flag is taken exactly as given, even when relative, as "data" in the last row shows. The
    // environment values are only a base: /xdg becomes /xdg/overtake, and /home/ana becomes
    // /home/ana/.local/share/overtake.
    const Case cases[] = {
        {"flag wins", "/tmp/flagged", "/xdg", "/home/ana", "/tmp/flagged"},
        {"xdg", "", "/xdg", "/home/ana", "/xdg/overtake"},
        {"empty xdg is ignored", "", "", "/home/ana", "/home/ana/.local/share/overtake"},
        {"home", "", unset, "/home/ana", "/home/ana/.local/share/overtake"},
        {"relative xdg is ignored", "", "data", "/home/ana", "/home/ana/.local/share/overtake"},
        // No folder of the player's own: none at all, never a shared one.
        {"neither", "", unset, unset, ""},
        {"both empty", "", "", "", ""},
        {"relative xdg and no home", "", "./data", unset, ""},
        {"flag without either", "data", unset, unset, "data"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case sets or unsets both variables, so the HOME of whoever runs the tests cannot
        // decide a result. The guard ends with the loop body, before the next case saves its own
        // values.
        ScopedEnv env{{"XDG_DATA_HOME", c.xdg}, {"HOME", c.home}};
        EXPECT_EQ(Application::resolveDataDir(c.flag), c.expected);
    }
}

TEST(Application, TheDataDirIsCreated) {
    TempDir dir;
    // Neither "profiles" nor "player one" exists yet, so the constructor has to make the parent as
    // well as the last folder, and cope with a space in the name.
    const auto nested = dir.path() / "profiles" / "player one";
    const Application app(nested, "English");
    EXPECT_EQ(app.persistentDataPath(), nested);
    EXPECT_TRUE(std::filesystem::is_directory(nested));

    // HOME can stay as it is here, because an absolute XDG_DATA_HOME is preferred to it. The
    // folder made is inside the TempDir and goes away with it.
    ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}};
    const Application fromEnv("", "English");
    EXPECT_EQ(fromEnv.persistentDataPath(), dir.path() / "overtake");
    EXPECT_TRUE(std::filesystem::is_directory(dir.path() / "overtake"));
}

TEST(Application, LocaleCodesMapToLanguageNames) {
    // The rows cover what may follow the language code: a region, an encoding after the dot, a
    // modifier after the @. For de_AT.UTF-8@euro only "de" decides, giving German. Chinese is the
    // exception, where the region picks the script: TW and HK give traditional, CN and SG
    // simplified, and a bare zh plain Chinese. Letter case and a hyphen for the underscore make no
    // difference.
    const std::pair<const char*, const char*> cases[] = {
        {"en_US.UTF-8", "English"},
        {"en_GB", "English"},
        {"de_DE", "German"},
        {"de_AT.UTF-8@euro", "German"},
        {"fr_CA.ISO-8859-1", "French"},
        {"pt_BR.UTF-8", "Portuguese"},
        {"zh_TW", "ChineseTraditional"},
        {"zh_Hant_TW", "ChineseTraditional"},
        {"zh_HK.UTF-8", "ChineseTraditional"},
        {"zh_CN", "ChineseSimplified"},
        {"zh_SG.GB2312", "ChineseSimplified"},
        {"zh", "Chinese"},
        {"nb_NO", "Norwegian"},
        {"nn_NO.UTF-8", "Norwegian"},
        {"sr_RS", "SerboCroatian"},
        {"hr_HR", "SerboCroatian"},
        {"he_IL", "Hebrew"},
        {"ja_JP.eucJP", "Japanese"},
        {"EN_us", "English"},
        {"es-ES", "Spanish"},
        {"xx_YY", "Unknown"},
        {"", "Unknown"},
        {"C", "English"},
        {"C.UTF-8", "English"},
        {"POSIX", "English"},
    };
    // The quotes around the locale keep an empty one visible in a failure message.
    for (const auto& [locale, language] : cases)
        EXPECT_EQ(Application::languageFromLocale(locale), language) << '"' << locale << '"';
}

TEST(Application, TheLanguageComesFromTheFlagThenLcAllThenLcMessagesThenLang) {
    struct Case {
        const char* name;
        const char* flag;
        std::optional<std::string> lcAll;
        std::optional<std::string> lcMessages;
        std::optional<std::string> lang;
        const char* expected;
    };
    TempDir dir;
    // The flag ends the search even when it cannot be mapped: xx_YY gives Unknown although LC_ALL
    // says de_DE. With no variable set the answer is English, not Unknown.
    const Case cases[] = {
        {"a language name flag stays", "French", "de_DE", "it_IT", "es_ES", "French"},
        {"a locale code flag is mapped", "pt_BR.UTF-8", "de_DE", "it_IT", "es_ES", "Portuguese"},
        {"an unknown flag", "xx_YY", "de_DE", unset, unset, "Unknown"},
        {"LC_ALL first", "", "de_DE.UTF-8", "it_IT", "es_ES", "German"},
        {"empty LC_ALL is skipped", "", "", "it_IT", "es_ES", "Italian"},
        {"LC_MESSAGES before LANG", "", unset, "it_IT", "es_ES", "Italian"},
        {"LANG last", "", unset, unset, "es_ES.UTF-8", "Spanish"},
        {"nothing set", "", unset, unset, unset, "English"},
        {"C locale", "", unset, unset, "C", "English"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedEnv env{{"LC_ALL", c.lcAll}, {"LC_MESSAGES", c.lcMessages}, {"LANG", c.lang}};
        EXPECT_EQ(Application::resolveLanguage(c.flag), c.expected);
        // The constructor must reach the same answer as the static function. It gets an explicit
        // folder, so the data folder does not depend on the environment.
        EXPECT_EQ(Application(dir.path(), c.flag).systemLanguage(), c.expected);
    }
}

}  // namespace
}  // namespace ot::test
