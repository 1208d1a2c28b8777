// The text resources shipped in assets/Localizables: every language carries
// the whole key table, follows the authoring rules line by line, and is found
// and answered from when the device locale asks for it.

#include <gtest/gtest.h>

#include "localization/localizable_keys.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "localization/localization_manager.h"
#include "platform/engine/application.h"
#include "platform/engine/engine.h"
#include "platform/resources/resources.h"
#include "vocabulary/languages.h"

namespace {

namespace fs = std::filesystem;
using ot::LocalizableTable;
using ot::LocalizationManager;

// Every key the game looks up.
const std::vector<std::string>& kKeys = ot::test::kLocalizableKeys;

// One row of kShipped and, at the same time, the parameter of ShippedLanguageTest, so both of that
// fixture's tests run once for a row.
struct ShippedLanguage {
    const char* name;                  // folder under Localizables, as Application names it
    std::vector<const char*> locales;  // device locales that must pick this language
    // GoogleTest finds this friend by argument lookup and prints the name in failure messages
    // instead of the raw bytes of the struct.
    friend void PrintTo(const ShippedLanguage& l, std::ostream* os) { *os << l.name; }
};

// EveryFolderIsAKnownLanguageListedHere compares these names with the asset folders and with
// kGameLanguages, so a new language needs a row here as well as its folder. The names also become
// test name suffixes, which GoogleTest limits to letters, digits and underscores. Some locales
// carry an encoding suffix and some do not, so both spellings are tried.
const std::vector<ShippedLanguage> kShipped = {
    {"English", {"en_US.UTF-8", "en_GB"}},  {"German", {"de_DE", "de_AT.UTF-8"}},
    {"French", {"fr_FR", "fr_CA.UTF-8"}},   {"Spanish", {"es_ES", "es_MX"}},
    {"Italian", {"it_IT", "it_CH"}},        {"Portuguese", {"pt_BR", "pt_PT.UTF-8"}},
    {"Turkish", {"tr_TR", "tr_TR.UTF-8"}},  {"Russian", {"ru_RU", "ru_UA.UTF-8"}},
};

// Builds the path without looking at the disk; a missing file shows up later as an empty string
// from readFile.
fs::path resourcePath(const std::string& language) {
    return ot::Resources::defaultAssetsDir() / "Localizables" / language / "localizable.txt";
}

// Binary mode keeps carriage returns and the final line break as they are in the file, because
// problemsOf checks for them. A file that cannot be opened yields an empty string, which is then
// reported as an empty resource.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The code points of `s`, or nothing when it is not well-formed UTF-8
// (overlong forms, surrogates and values past U+10FFFF included).
std::optional<std::vector<char32_t>> decodeUtf8(std::string_view s) {
    std::vector<char32_t> out;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        // The high bits of the lead byte tell how many continuation bytes follow: 0xC3 shifted
        // right by 5 is 0x6, so one follows. A stray continuation byte, or a lead byte of 0xF8 and
        // above, matches no pattern and gives -1.
        const int extra = b < 0x80 ? 0 : (b >> 5) == 0x6 ? 1 : (b >> 4) == 0xE ? 2 : (b >> 3) == 0x1E ? 3 : -1;
        // The last byte of the sequence must still be a valid index, so a sequence cut off by the
        // end of the text is refused before it is read.
        if (extra < 0 || i + static_cast<std::size_t>(extra) >= s.size()) return {};
        // The shifted mask keeps the payload bits of the lead byte: five for a two-byte sequence
        // (0x1F), four for three bytes (0x0F) and three for four bytes (0x07).
        char32_t cp = extra == 0 ? b : (b & (0x3Fu >> extra));
        for (int k = 1; k <= extra; ++k) {
            const auto c = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
            // The BadUtf8 row ends here: its 0xC3 is followed by a line break, 0x0A, whose top two
            // bits are 00 instead of 10.
            if ((c >> 6) != 0x2) return {};
            cp = (cp << 6) | (c & 0x3Fu);
        }
        // The smallest code point that needs 0, 1, 2 or 3 continuation bytes. Anything lower was
        // written too long: C0 A0 decodes to 0x20, below the 0x80 that two bytes require.
        constexpr char32_t kMinOf[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMinOf[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
        out.push_back(cp);
        i += static_cast<std::size_t>(extra) + 1;
    }
    return out;
}

// The glyphs the UI font atlas is built with: Latin, Latin-1, Latin
// Extended-A/B, Greek and Cyrillic. Anything else would show as a box.
bool hasGlyph(char32_t cp) {
    // Control characters are outside these ranges, the line break among them, so problemsOf has to
    // exempt line breaks itself.
    return (cp >= 0x20 && cp <= 0x7E) || (cp >= 0xA0 && cp <= 0x24F) || (cp >= 0x370 && cp <= 0x3FF) ||
           (cp >= 0x400 && cp <= 0x52F);
}

// Joins the ASCII digits in their order and drops what stands between them. "Mindestens 4
// Zeichen." gives "4", while a translation that swaps two different numbers gives another string
// and is reported.
std::string digitsOf(std::string_view s) {
    std::string d;
    std::copy_if(s.begin(), s.end(), std::back_inserter(d), [](char c) { return c >= '0' && c <= '9'; });
    return d;
}

// A fixed ASCII set, so the answer does not depend on the C locale. A no-break space, two bytes in
// UTF-8, does not count.
bool isSpace(char c) { return std::string_view(" \t\v\f\r\n").find(c) != std::string_view::npos; }

// What is wrong with resource bytes `raw` against the reference table
// `english`: one line per problem, empty when the resource is fit to ship.
// The store's parser forgives blank lines, stray spaces, second "=" signs and
// repeated keys by dropping or overwriting text, so these are caught here on
// the raw lines rather than on the parsed table.
std::vector<std::string> problemsOf(const std::string& raw, const LocalizableTable& english) {
    std::vector<std::string> problems;
    // Has to come first: raw.back() below is undefined on an empty string.
    if (raw.empty()) return {"the resource is empty"};
    if (raw.starts_with("\xEF\xBB\xBF")) problems.emplace_back("starts with a byte order mark");
    if (raw.find('\r') != std::string::npos) problems.emplace_back("has a carriage return");
    // The line loop also meets the empty piece behind such a break, so one final line break
    // produces two reports.
    if (raw.back() == '\n') problems.emplace_back("has a break after the last entry");
    const auto codePoints = decodeUtf8(raw);
    if (!codePoints) {
        problems.emplace_back("is not valid UTF-8");
    } else {
        // The walk covers the whole file, keys included. A byte order mark decodes to U+FEFF,
        // outside the font's ranges, and is therefore reported here a second time.
        for (const char32_t cp : *codePoints)
            if (cp != '\n' && cp != '\r' && !hasGlyph(cp)) {
                // The longest result is "U+10FFFF", eight characters and the terminator, since
                // decodeUtf8 lets nothing higher through.
                char code[16];
                std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
                problems.push_back("has " + std::string(code) + ", which the UI font cannot draw");
                // Stops at the first such character; a text in an unsupported script would
                // otherwise add a report for a long run of letters.
                break;
            }
    }

    LocalizableTable lines;
    std::size_t start = 0;
    // The bound is inclusive so that an empty last line is still seen. Without a further break,
    // end becomes raw.size() and start one more, which ends the loop: for "a=b", end is 3 and
    // start 4.
    for (std::size_t n = 1; start <= raw.size(); ++n) {
        const std::size_t end = std::min(raw.find('\n', start), raw.size());
        const std::string line = raw.substr(start, end - start);
        start = end + 1;
        const std::string at = "line " + std::to_string(n) + " \"" + line + "\" ";
        if (std::count(line.begin(), line.end(), '=') != 1) {
            problems.push_back(at + "does not hold exactly one \"=\"");
            // A line that cannot be split is not recorded, so its key is reported as lacking too.
            // "Start LOS!" gives both reports.
            continue;
        }
        const std::string key = line.substr(0, line.find('='));
        const std::string text = line.substr(line.find('=') + 1);
        if (key.empty()) problems.push_back(at + "has no key");
        if (text.empty()) problems.push_back(at + "has an empty text");
        // Key and text are judged separately: "Play = Spielen" splits into "Play " and " Spielen"
        // and is reported twice.
        for (const std::string& part : {key, text})
            if (!part.empty() && (isSpace(part.front()) || isSpace(part.back())))
                problems.push_back(at + "has white space around its key or text");
        // emplace leaves the first text in place when the key is already there, so the comparison
        // with English below uses the first of two repeated lines.
        if (!lines.emplace(key, text).second) problems.push_back(at + "repeats key " + key);
    }

    // Compares in this direction for missing keys and changed numbers; the loop after it goes the
    // other way and finds keys English does not have.
    for (const auto& [key, text] : english) {
        const auto it = lines.find(key);
        if (it == lines.end()) {
            problems.push_back("lacks key " + key);
        } else if (digitsOf(it->second) != digitsOf(text)) {
            problems.push_back("key " + key + " has other numbers than \"" + text + "\"");
        }
    }
    for (const auto& [key, text] : lines)
        if (!english.contains(key)) problems.push_back("has extra key " + key);

    // What the game will read must be what the lines say.
    if (problems.empty() && LocalizationManager::parseResource(raw) != lines)
        problems.emplace_back("is read by the store differently from its lines");
    return problems;
}

// Puts a line break before each problem and returns "" for none. Tests compare the result with "",
// so a failure prints the whole list of problems.
std::string joined(const std::vector<std::string>& problems) {
    std::string s;
    for (const auto& p : problems) s += "\n  " + p;
    return s;
}

// Reads and parses the file again at each call, so a test that looks up several texts keeps the
// result in a local.
LocalizableTable englishTable() {
    return LocalizationManager::parseResource(readFile(resourcePath("English")));
}

// --- The checker itself -----------------------------------------------------

struct BrokenCase {
    const char* name;
    // Owns its bytes because many rows are built by adding to kGood.
    std::string resource;
    const char* problem;  // part of the reported problem
    friend void PrintTo(const BrokenCase& c, std::ostream* os) { *os << c.name; }
};

class BrokenResource : public ::testing::TestWithParam<BrokenCase> {};

// One text holds a number, which gives the ChangedNumber row something to differ from.
const LocalizableTable kReference = {{"Play", "Play"}, {"Start", "GO!"}, {"Min", "At least 4 letters."}};
// Ends without a line break, so rows can append "\n" and one more entry and break a single rule.
const std::string kGood = "Play=Spielen\nStart=LOS!\nMin=Mindestens 4 Zeichen.";

TEST(ResourceCheck, AGoodOneHasNoProblems) { EXPECT_EQ(joined(problemsOf(kGood, kReference)), ""); }

// Looks for a fragment in the whole list, since one fault may raise several reports: the EmptyText
// row passes even if other problems are named beside it.
TEST_P(BrokenResource, IsReported) {
    const std::string all = joined(problemsOf(GetParam().resource, kReference));
    EXPECT_NE(all.find(GetParam().problem), std::string::npos) << "reported:" << all;
}

// The final lambda turns the row's name into the test's suffix, so names must be unique within the
// list. The GlyphOutsideTheFont row is well-formed UTF-8, U+2026, and so gets past the decoder to
// the glyph check.
INSTANTIATE_TEST_SUITE_P(
    Localization, BrokenResource,
    ::testing::Values(
        BrokenCase{"MissingKey", "Play=Spielen\nMin=Mindestens 4 Zeichen.", "lacks key Start"},
        BrokenCase{"ExtraKey", kGood + "\nStop=Halt", "has extra key Stop"},
        BrokenCase{"RepeatedKey", kGood + "\nPlay=Los", "repeats key Play"},
        BrokenCase{"EmptyText", "Play=\nStart=LOS!\nMin=Mindestens 4 Zeichen.", "empty text"},
        BrokenCase{"NoKey", kGood + "\n=Halt", "has no key"},
        BrokenCase{"SecondEquals", "Play=Spielen=Los\nStart=LOS!\nMin=Mindestens 4 Zeichen.", "exactly one"},
        BrokenCase{"LineWithoutEquals", "Play=Spielen\nStart LOS!\nMin=Mindestens 4 Zeichen.", "exactly one"},
        BrokenCase{"BlankLine", "Play=Spielen\n\nStart=LOS!\nMin=Mindestens 4 Zeichen.", "exactly one"},
        BrokenCase{"BreakAfterLastEntry", kGood + "\n", "break after the last"},
        BrokenCase{"CrLfBreaks", "Play=Spielen\r\nStart=LOS!\r\nMin=Mindestens 4 Zeichen.", "carriage return"},
        BrokenCase{"SpaceAroundEquals", "Play = Spielen\nStart=LOS!\nMin=Mindestens 4 Zeichen.", "white space"},
        BrokenCase{"TrailingTab", "Play=Spielen\t\nStart=LOS!\nMin=Mindestens 4 Zeichen.", "white space"},
        BrokenCase{"ByteOrderMark", "\xEF\xBB\xBF" + kGood, "byte order mark"},
        BrokenCase{"BadUtf8", "Play=Spiel\xC3\nStart=LOS!\nMin=Mindestens 4 Zeichen.", "not valid UTF-8"},
        BrokenCase{"OverlongUtf8", "Play=Spiel\xC0\xA0\nStart=LOS!\nMin=Mindestens 4 Zeichen.",
                   "not valid UTF-8"},
        BrokenCase{"GlyphOutsideTheFont", "Play=Spielen \xE2\x80\xA6\nStart=LOS!\nMin=Mindestens 4 Zeichen.",
                   "cannot draw"},
        BrokenCase{"ChangedNumber", "Play=Spielen\nStart=LOS!\nMin=Mindestens 3 Zeichen.", "other numbers"},
        BrokenCase{"Empty", "", "is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- The shipped resources --------------------------------------------------

TEST(ShippedLanguages, EnglishHoldsExactlyTheKeysInUse) {
    std::set<std::string> keys;
    for (const auto& [key, text] : englishTable()) keys.insert(key);
    // Comparing sets ignores the order of the entries but catches a difference in either
    // direction: a key without a text and a text nobody looks up.
    EXPECT_EQ(keys, std::set<std::string>(kKeys.begin(), kKeys.end()));
}

TEST(ShippedLanguages, EveryFolderIsAKnownLanguageListedHere) {
    std::set<std::string> folders;
    // Loose files beside the folders are ignored. If Localizables itself is missing, the iterator
    // throws and the test fails.
    for (const auto& entry : fs::directory_iterator(ot::Resources::defaultAssetsDir() / "Localizables"))
        if (entry.is_directory()) folders.insert(entry.path().filename().string());
    std::set<std::string> listed;
    for (const auto& l : kShipped) listed.insert(l.name);
    EXPECT_EQ(folders, listed);
    EXPECT_EQ(folders, std::set<std::string>(ot::kGameLanguages.begin(), ot::kGameLanguages.end()))
        << "vocabulary/languages.h lists the game's languages";
    for (const auto& name : folders) EXPECT_TRUE(ot::Application::isLanguageName(name)) << name;
}

class ShippedLanguageTest : public ::testing::TestWithParam<ShippedLanguage> {
protected:
    void SetUp() override {
        // The random suffix keeps test processes that run at the same time out of each other's
        // data. The folder is only named here, not made.
        dataDir_ = fs::temp_directory_path() /
                   ("overtake-lang-" + std::string(GetParam().name) + "-" + std::to_string(std::random_device{}()));
    }
    void TearDown() override {
        // The engine goes before its data folder is removed, so it cannot lose files it still
        // uses.
        engine_.reset();
        // With an error code, remove_all does not throw when the clean-up fails.
        std::error_code ec;
        fs::remove_all(dataDir_, ec);
    }

    // A fresh engine over the shipped assets whose device language is
    // `language`, with the store's start-up step run.
    ot::Engine& startUp(const std::string& language) {
        // Destroys the old engine before the new one is built; assignment alone would have both
        // alive over one data folder. The folder itself stays between calls, so the second locale
        // of a test starts on what the first one left.
        engine_.reset();
        engine_ = std::make_unique<ot::Engine>(ot::EngineOptions{.dataDir = dataDir_,
                                                                 .language = language,
                                                                 .seed = 1,
                                                                 .assetsDir = ot::Resources::defaultAssetsDir(),
                                                                 .echoLog = false});
        engine_->scenes().registerScene("T", [](ot::SceneBuild& b) {
            b.step("x", [](ot::Scene& s) { s.createObject("Loc").addComponent<LocalizationManager>(); });
        });
        engine_->scenes().loadScene("T");
        engine_->frame(1.0 / 60);
        // The reference is good until the next startUp or TearDown destroys the engine.
        return *engine_;
    }

private:
    fs::path dataDir_;
    std::unique_ptr<ot::Engine> engine_;
};

// English is checked against its own table as well; for it the rules on raw lines are what
// matters.
TEST_P(ShippedLanguageTest, FollowsTheResourceRules) {
    const std::string raw = readFile(resourcePath(GetParam().name));
    EXPECT_EQ(joined(problemsOf(raw, englishTable())), "");
}

TEST_P(ShippedLanguageTest, ItsLocalesLoadItAndLookupsAnswerInItsOwnWords) {
    const LocalizableTable own = LocalizationManager::parseResource(readFile(resourcePath(GetParam().name)));
    const LocalizableTable english = englishTable();
    for (const char* locale : GetParam().locales) {
        SCOPED_TRACE(locale);
        EXPECT_EQ(ot::Application::languageFromLocale(locale), GetParam().name);
        ot::Engine& e = startUp(locale);
        // The log names the file the store opened, which tells the language apart even if two
        // files held equal texts.
        EXPECT_TRUE(e.log().contains("FilePath Localizables/" + std::string(GetParam().name) + "/localizable"));
        LocalizationManager& store = LocalizationManager::getInstance(e);
        EXPECT_EQ(store.localizables.size(), kKeys.size());
        // These three keys need texts that differ from the key itself and, outside English, from
        // the English text. A translation that keeps the English word for one of them fails here.
        for (const std::string key : {"Start", "Loading", "GameOver"}) {
            const std::string text = store.getLocalizable(key);
            EXPECT_NE(text, key);
            EXPECT_EQ(text, own.at(key)) << key;
            if (std::string_view(GetParam().name) != "English") {
                EXPECT_NE(text, english.at(key)) << key;
            }
        }
        // The store must not have fallen back on another language's cache.
        EXPECT_FALSE(e.log().contains("No localization resource"));
    }
}

// Eight rows and two tests make sixteen runs, each named after its language.
INSTANTIATE_TEST_SUITE_P(Localization, ShippedLanguageTest, ::testing::ValuesIn(kShipped),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
