/*
 * Follows localized texts from a language's resource through the table built at start-up and the
 * cache file saved from it to the lookups. The fixture gives a test its own data and assets
 * folders; startUp() makes an engine over them and runs the component that parses and saves, and
 * lookup() asks that engine's store. The first lookup reads the cache and replaces the table with
 * it, so resources must be written before startUp(), and a cache changed by hand must be in place
 * before that lookup. A missing cache leaves the table to answer, whereas an unreadable one makes
 * lookups return the key.
 */
#include "localization/localization_manager.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "localization/localizable_keys.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "localization/localizable_data.h"
#include "platform/engine/engine.h"
#include "platform/engine/fnv1a.h"
#include "platform/resources/resources.h"

namespace {

namespace fs = std::filesystem;
using ot::LocalizableTable;
using ot::LocalizationManager;

// Creates the missing parent folders, so a language folder comes into being with its resource.
// Binary mode keeps CR and LF as given, which the line break cases depend on.
void writeFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A file that can't be opened reads as an empty string, so callers that compare contents first
// assert that they got some.
std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Matches any part of a message, for entries that also carry a path or a reason.
bool logMentions(ot::Engine& engine, const std::string& part) {
    for (const auto& e : engine.log().entries())
        if (e.message.find(part) != std::string::npos) return true;
    return false;
}

// An engine over a fresh data folder and a test assets folder, running a
// scene whose one object carries a LocalizationManager.
class LocalizationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // Names of parameterised tests contain slashes, as in Localization/ResourceLines, which
        // would otherwise become nested folders. The random number keeps repeated or parallel runs
        // of the same test apart.
        std::string name = std::string(info->test_suite_name()) + "-" + info->name();
        for (char& c : name)
            if (c == '/') c = '_';
        root_ = fs::temp_directory_path() /
                ("overtake-loc-" + name + "-" + std::to_string(std::random_device{}()));
        fs::create_directories(root_);
        // Only the root exists at this point. The assets folder appears with the first
        // writeResource(), so a test that writes none runs without any resource.
        dataDir = root_ / "data";
        assetsDir = root_ / "assets";
    }

    // The engine goes first, so that it never outlives the folder it works in. The error code
    // overload keeps a failed clean-up from throwing.
    void TearDown() override {
        engine.reset();
        std::error_code ec;
        fs::remove_all(root_, ec);
    }

    void writeResource(const std::string& language, const std::string& text) {
        writeFile(assetsDir / "Localizables" / language / "localizable.txt", text);
    }

    // An engine over `data` whose scene "T" carries a LocalizationManager.
    [[nodiscard]] std::unique_ptr<ot::Engine> makeEngine(const std::string& language, const fs::path& assets,
                                                         const fs::path& data) const {
        // An empty assets path stands for the fixture's own folder; the shipped resource test
        // passes the real one instead. The scene is only registered here, so no start-up step has
        // run when this returns.
        auto e =
            std::make_unique<ot::Engine>(ot::EngineOptions{.dataDir = data,
                                                           .language = language,
                                                           .seed = 1,
                                                           .assetsDir = assets.empty() ? assetsDir : assets,
                                                           .echoLog = false});
        e->scenes().registerScene("T", [](ot::SceneBuild& b) {
            b.step("x", [](ot::Scene& s) { s.createObject("Loc").addComponent<LocalizationManager>(); });
        });
        return e;
    }
    // Loads scene "T" again: its component runs the start-up step.
    static void runStartUp(ot::Engine& e) {
        e.scenes().loadScene("T");
        e.frame(1.0 / 60);
    }

    // Makes a new engine (dropping the old one) and runs the start-up step.
    ot::Engine& startUp(const std::string& language = "English", const fs::path& assets = {}) {
        // The old engine is destroyed before the new one exists, so two never share the data
        // folder here. References returned by an earlier call dangle from this point on.
        engine.reset();
        engine = makeEngine(language, assets, dataDir);
        runStartUp(*engine);
        return *engine;
    }

    [[nodiscard]] fs::path cachePath() const { return dataDir / "localizable.save"; }

    // The store of the current engine.
    [[nodiscard]] LocalizationManager& store() const { return LocalizationManager::getInstance(*engine); }
    [[nodiscard]] std::string lookup(const std::string& key) const { return store().getLocalizable(key); }

    fs::path dataDir;
    fs::path assetsDir;
    std::unique_ptr<ot::Engine> engine;

private:
    fs::path root_;
};

// --- Resource lines ---------------------------------------------------------

struct LineCase {
    const char* name;
    std::string resource;
    LocalizableTable table;
    // GoogleTest finds this by the argument's type and prints the case's name instead of its raw
    // bytes.
    friend void PrintTo(const LineCase& c, std::ostream* os) { *os << c.name; }
};

class ResourceLines : public LocalizationTest, public ::testing::WithParamInterface<LineCase> {};

TEST_P(ResourceLines, BuildTheTable) {
    writeResource("English", GetParam().resource);
    startUp();
    // No lookup has run yet, so this is the parser's own result and not a table read back from the
    // cache.
    EXPECT_EQ(store().localizables, GetParam().table);
    // The cache holds the same table.
    EXPECT_EQ(ot::decodeLocalizableData(readFile(cachePath())).Localizables, GetParam().table);
}

// Both sides of the first equals sign are trimmed, and a line counts only if a key remains.
// Welcome= therefore stays with an empty text, while the line with only spaces before =orphan is
// dropped.
INSTANTIATE_TEST_SUITE_P(
    Localization, ResourceLines,
    ::testing::Values(
        LineCase{"WhiteSpaceTrimmed", " \tReady  =  Ready \t", {{"Ready", "Ready"}}},
        LineCase{"InnerSpacesKept", "Total Distance = Total  Distance ", {{"Total Distance", "Total  Distance"}}},
        LineCase{"TextEndsAtSecondEquals", "Score=Points=ignored=too", {{"Score", "Points"}}},
        LineCase{"EmptyText", "Welcome=", {{"Welcome", ""}}},
        LineCase{"CrLfIsOneBreak", "A=1\r\nB=2", {{"A", "1"}, {"B", "2"}}},
        LineCase{"CrAlone", "A=1\rB=2", {{"A", "1"}, {"B", "2"}}},
        LineCase{"LfAlone", "A=1\nB=2", {{"A", "1"}, {"B", "2"}}},
        LineCase{"MixedBreaksAndTrailingBreak", "A=1\r\nB=2\rC=3\nD=4\r\n",
                 {{"A", "1"}, {"B", "2"}, {"C", "3"}, {"D", "4"}}},
        LineCase{"KeysAreCaseSensitive", "ok=small\nOk=OK", {{"ok", "small"}, {"Ok", "OK"}}},
        LineCase{"LinesWithoutKeySkipped", "just words\n\n  =orphan\r\n\r\nA=1", {{"A", "1"}}},
        LineCase{"RepeatedKeyLaterWins", "Start=Go\nStart=GO!", {{"Start", "GO!"}}},
        LineCase{"ByteOrderMarkDropped", "\xEF\xBB\xBFPlay=Play", {{"Play", "Play"}}},
        LineCase{"EmptyResource", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Start-up and lookups ---------------------------------------------------

TEST_F(LocalizationTest, StartUpWritesCacheAndLookupsAnswerFromIt) {
    writeResource("English", "Ready=Ready\nStart=GO!");
    ot::Engine& e = startUp();

    EXPECT_TRUE(e.log().contains("FilePath Localizables/English/localizable"));
    EXPECT_TRUE(e.log().contains("Data Saved"));
    EXPECT_EQ(store().savePath, dataDir.string() + "/localizable.save");
    ASSERT_TRUE(fs::is_regular_file(cachePath()));

    // Clearing the log makes the counts of loads below start from zero.
    e.log().clear();
    // The first lookup answers from what the file holds.
    writeFile(cachePath(), ot::encodeLocalizableData({{"Start", "Los!"}}));
    EXPECT_EQ(lookup("Start"), "Los!");
    EXPECT_EQ(lookup("Ready"), "Ready");  // not in the file
    EXPECT_EQ(store().localizables, (LocalizableTable{{"Start", "Los!"}}));

    // Later ones answer from memory until the next start-up step.
    writeFile(cachePath(), ot::encodeLocalizableData({{"Start", "Vamos!"}}));
    EXPECT_EQ(lookup("Start"), "Los!");
    EXPECT_EQ(e.log().count("Data Loaded"), 1);
    // The step parses the resource again and overwrites the Vamos! cache with GO!. It also makes
    // the next lookup read the file once more, which brings the count of loads to two.
    runStartUp(e);
    EXPECT_EQ(lookup("Start"), "GO!");
    EXPECT_EQ(lookup("Ready"), "Ready");
    EXPECT_EQ(e.log().count("Data Loaded"), 2);
}

TEST_F(LocalizationTest, MissingKeyReturnsKeyAndLogsWhy) {
    writeResource("English", "Ready=Ready");
    ot::Engine& e = startUp();
    EXPECT_EQ(lookup("WrongWay"), "WrongWay");
    EXPECT_TRUE(logMentions(e, "WrongWay"));
    // The empty key has no entry either and comes back as itself.
    EXPECT_EQ(lookup(""), "");
}

TEST_F(LocalizationTest, LookupBeforeAnyStartUpReturnsKey) {
    writeResource("English", "WrongWay=Wrong way!");
    // The engine is made without running the start-up step, so there is neither a table nor a
    // cache. The store must still exist when asked for, and be the same object each time.
    engine = makeEngine("English", {}, dataDir);
    EXPECT_EQ(lookup("WrongWay"), "WrongWay");
    EXPECT_TRUE(engine->log().contains("Save file doesn't exist."));
    EXPECT_TRUE(logMentions(*engine, "WrongWay"));
    EXPECT_TRUE(store().savePath.empty());
    EXPECT_EQ(&store(), &LocalizationManager::getInstance(*engine));
}

TEST_F(LocalizationTest, ALanguageWithoutResourceShowsEnglish) {
    writeResource("English", "Ready=Get ready");
    ot::Engine& e = startUp("Japanese");
    EXPECT_TRUE(e.log().contains("No localization resource for the language Japanese; showing English"));
    EXPECT_TRUE(e.log().contains("FilePath Localizables/English/localizable"));
    EXPECT_EQ(lookup("Ready"), "Get ready");
    EXPECT_EQ(lookup("WrongWay"), "WrongWay");
}

TEST_F(LocalizationTest, WithoutEnglishEitherAndNoCacheLookupsReturnKeys) {
    ot::Engine& e = startUp("German");
    EXPECT_TRUE(e.log().contains("FilePath Localizables/English/localizable"));
    EXPECT_FALSE(e.log().contains("Data Saved"));
    EXPECT_FALSE(fs::exists(cachePath()));

    EXPECT_EQ(lookup("Ready"), "Ready");
    EXPECT_EQ(lookup("WrongWay"), "WrongWay");
    // A missing file isn't remembered: each of the two lookups tries again and logs it.
    EXPECT_EQ(e.log().count("Save file doesn't exist."), 2);
}

TEST_F(LocalizationTest, CacheLeftEarlierAnswersWhenNoResourceIsLeft) {
    writeResource("English", "Ready=Ready\nStart=GO!");
    startUp("English");
    fs::remove_all(assetsDir);

    ot::Engine& e = startUp("German");  // same data folder, fresh engine
    // A start-up that finds no resource must not save its empty table, or it would wipe the texts
    // of the earlier run. The table stays empty until the first lookup fills it from the cache.
    EXPECT_TRUE(store().localizables.empty());
    EXPECT_EQ(lookup("Start"), "GO!");
    EXPECT_TRUE(e.log().contains("Data Loaded"));
}

TEST_F(LocalizationTest, LaterStartUpRebuildsTableAndCache) {
    writeResource("English", "Ready=Ready\nStart=GO!");
    startUp();
    writeResource("English", "Ready=Get ready");
    startUp();
    EXPECT_EQ(lookup("Ready"), "Get ready");
    EXPECT_EQ(lookup("Start"), "Start");  // nothing kept from the earlier table
}

TEST_F(LocalizationTest, WithoutCacheFileLookupsUseTheTable) {
    writeResource("English", "Start=GO!");
    ot::Engine& e = startUp();
    // Removed between start-up and the first lookup, so the read fails while the table in memory
    // still holds the text.
    fs::remove(cachePath());
    EXPECT_EQ(lookup("Start"), "GO!");
    EXPECT_TRUE(e.log().contains("Save file doesn't exist."));
}

TEST_F(LocalizationTest, EachEngineHasItsOwnStoreAndEveryInstanceAnswersFromIt) {
    writeResource("English", "Start=GO!");
    writeResource("German", "Start=Los!");
    ot::Engine& english = startUp("English");
    // The second engine gets a data folder of its own, because with a shared one its start-up
    // would replace the English cache before the first English lookup reads it.
    const std::unique_ptr<ot::Engine> german = makeEngine("German", {}, dataDir / "other");
    runStartUp(*german);

    EXPECT_NE(&LocalizationManager::getInstance(*german), &store());
    EXPECT_EQ(LocalizationManager::getInstance(*german).getLocalizable("Start"), "Los!");
    EXPECT_EQ(lookup("Start"), "GO!");
    // The component in the scene and the engine's store are different objects, yet a lookup
    // through either gives the same text.
    auto* placed = english.scenes().activeScene()->find("Loc")->getComponent<LocalizationManager>();
    ASSERT_NE(placed, nullptr);
    EXPECT_NE(placed, &store());
    EXPECT_EQ(placed->getLocalizable("Start"), "GO!");
    EXPECT_EQ(german->log().count("Data Loaded"), 1);
}

TEST_F(LocalizationTest, UnwritableCacheIsLoggedAndKeysReturned) {
    writeResource("English", "Start=GO!");
    // The folder blocks the save and is also refused when read. The lookup then returns the key
    // although the table was built, unlike the case of a cache that is simply absent.
    fs::create_directories(cachePath());  // a folder where the file should go
    ot::Engine& e = startUp();

    EXPECT_FALSE(e.log().contains("Data Saved"));
    EXPECT_TRUE(logMentions(e, "not saved"));
    EXPECT_EQ(lookup("Start"), "Start");
    EXPECT_TRUE(logMentions(e, "not a regular file"));
    for (const auto& entry : fs::directory_iterator(dataDir))
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
}

// --- Failed cache writes ----------------------------------------------------

// Lowers this process's file size limit for its lifetime, so that writes
// past `bytes` fail as on a full disk instead of raising SIGXFSZ.
class FileSizeLimit {
public:
    // A limit of 0 changes nothing and leaves the object inactive. The signal is ignored before
    // the limit drops, so that no write in between can end the process. Only the soft limit is
    // lowered, and the hard one stays, so the destructor may raise it again without special
    // rights.
    explicit FileSizeLimit(rlim_t bytes) {
        if (bytes == 0 || ::getrlimit(RLIMIT_FSIZE, &saved_) != 0) return;
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        const rlimit lowered{bytes, saved_.rlim_max};
        active_ = ::setrlimit(RLIMIT_FSIZE, &lowered) == 0;
    }
    // Undone in reverse: the limit is raised first, while the signal is still ignored.
    ~FileSizeLimit() {
        if (!active_) return;
        ::setrlimit(RLIMIT_FSIZE, &saved_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    // A copy would restore the limit and handler a second time, possibly while the original still
    // needs them lowered.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    [[nodiscard]] bool active() const { return active_; }

private:
    rlimit saved_{};
    sighandler_t previousHandler_ = SIG_DFL;
    bool active_ = false;
};

// The temporary file a cache write of this process goes through.
fs::path temporaryFor(const fs::path& cache) {
    // For process 1234 this gives localizable.save.tmp-1234. It has to match the name the store
    // uses, or the case that puts a folder there would obstruct nothing.
    fs::path temp = cache;
    temp += ".tmp-" + std::to_string(::getpid());
    return temp;
}

struct FailedWriteCase {
    const char* name;
    // Called after one good start-up and before the one that should fail. As a plain function
    // pointer it takes only lambdas without captures, hence the two paths as arguments.
    void (*obstruct)(const fs::path& dataDir, const fs::path& cache);
    rlim_t fileSizeLimit;      // bytes; 0 for none
    bool needsPermissionBits;  // root writes through them
    friend void PrintTo(const FailedWriteCase& c, std::ostream* os) { *os << c.name; }
};

class FailedCacheWrite : public LocalizationTest, public ::testing::WithParamInterface<FailedWriteCase> {
protected:
    // The cache's own files in the data folder: the cache and any temporary.
    [[nodiscard]] std::set<std::string> cacheFiles() const {
        std::set<std::string> names;
        for (const auto& entry : fs::directory_iterator(dataDir)) {
            const std::string name = entry.path().filename().string();
            // The prefix matches the cache and its temporaries alike and leaves out anything else
            // the engine keeps in the folder.
            if (name.starts_with("localizable.save")) names.insert(name);
        }
        return names;
    }
};

TEST_P(FailedCacheWrite, KeepsThePreviousCacheWholeAndItsTextsAnswer) {
    if (GetParam().needsPermissionBits && ::geteuid() == 0)
        GTEST_SKIP() << "permission bits do not stop root";
    const std::string texts = "Loading=Loading...\nStart=GO!";
    writeResource("English", texts);
    startUp();
    const std::string before = readFile(cachePath());
    ASSERT_FALSE(before.empty());

    // The next start-up has more to store, and its write fails.
    writeResource("English", texts + "\nExtra=More");
    GetParam().obstruct(dataDir, cachePath());
    // Taken after the obstruction, which may itself be an entry with a temporary file's name. It
    // has to count as present before, or it would look like a leftover afterwards.
    const std::set<std::string> filesBefore = cacheFiles();
    ot::Engine* e = nullptr;
    {
        // The scope ends right after the start-up, so the limit hits the cache write but not the
        // later writes of the test. The engine belongs to the fixture and outlives the block,
        // hence the pointer declared outside.
        const FileSizeLimit limit(GetParam().fileSizeLimit);
        ASSERT_EQ(limit.active(), GetParam().fileSizeLimit != 0);
        e = &startUp();
    }
    // Gives the owner write access back after the read-only case, so that the next start-up can
    // save and TearDown can empty the folder. It changes nothing that matters in the other cases.
    fs::permissions(dataDir, fs::perms::owner_all, fs::perm_options::add);

    EXPECT_FALSE(e->log().contains("Data Saved"));
    EXPECT_TRUE(logMentions(*e, "Localization cache " + cachePath().string() + " not saved"));
    // Compared inside EXPECT_TRUE so that a failure prints the message and not two binary files.
    EXPECT_TRUE(readFile(cachePath()) == before) << "the previous cache was changed";
    EXPECT_EQ(cacheFiles(), filesBefore) << "a temporary file was left behind";
    EXPECT_EQ(lookup("Loading"), "Loading...");
    EXPECT_EQ(lookup("Start"), "GO!");

    // A later run in a language without a resource still has the texts.
    startUp("German");
    EXPECT_EQ(lookup("Loading"), "Loading...");
    EXPECT_EQ(lookup("Start"), "GO!");
}

// The 16 bytes of the full disk case are fewer than any save here needs: the keys and texts alone
// take 7 + 10 + 5 + 3 + 5 + 4 = 34 bytes. The write therefore breaks off midway, while the other
// two cases already stop the temporary file from being created.
INSTANTIATE_TEST_SUITE_P(
    Localization, FailedCacheWrite,
    ::testing::Values(
        FailedWriteCase{"DirectoryWhereTheTemporaryFileGoes",
                        [](const fs::path&, const fs::path& cache) { fs::create_directory(temporaryFor(cache)); },
                        0, false},
        FailedWriteCase{"FullDisk", [](const fs::path&, const fs::path&) {}, 16, false},
        FailedWriteCase{"ReadOnlyDataFolder",
                        [](const fs::path& dataDir, const fs::path&) {
                            // Without write permission on the folder no new file can be created in
                            // it, while the existing cache stays readable.
                            fs::permissions(dataDir, fs::perms::owner_write | fs::perms::group_write |
                                                         fs::perms::others_write,
                                            fs::perm_options::remove);
                        },
                        0, true}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LocalizationTest, LeftoversOfKilledCacheWritesNeitherStopTheNextNorStay) {
    writeResource("English", "Start=GO!");
    startUp();
    // A child that is gone stands for a killed run; this process's own id
    // for a run before a restart that reused it.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // The child leaves through _exit, so it runs no exit handlers and none of the remaining tests.
    if (gone == 0) ::_exit(0);
    // Waiting also reaps the child. Until then its process id would still exist, and the leftover
    // would seem to belong to a live process.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    fs::path killed = cachePath();
    killed += ".tmp-" + std::to_string(gone);
    for (const fs::path& leftover : {killed, temporaryFor(cachePath())})
        writeFile(leftover, "half a cache");

    writeResource("English", "Start=Go now");
    ot::Engine& e = startUp();
    EXPECT_TRUE(e.log().contains("Data Saved"));
    EXPECT_EQ(lookup("Start"), "Go now");
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dataDir)) names.push_back(entry.path().filename().string());
    EXPECT_EQ(std::count(names.begin(), names.end(), "localizable.save"), 1);
    for (const auto& name : names) EXPECT_EQ(name.find(".tmp-"), std::string::npos) << name;
}

// --- Damaged cache files ----------------------------------------------------

void appendU32(std::string& s, std::uint32_t v) {
    // Lowest byte first, whatever the machine's own order: 14 becomes 0E 00 00 00.
    for (int i = 0; i < 4; ++i) s.push_back(static_cast<char>((v >> (8 * i)) & 0xFFu));
}

// A well-formed record file of another kind, with a valid checksum.
std::string foreignRecord() {
    std::string s(ot::kRecordFileMagic);
    appendU32(s, ot::kLocalizableDataVersion);
    const std::string type = "PlayerScoreDTO";
    appendU32(s, static_cast<std::uint32_t>(type.size()));
    s += type;
    appendU32(s, 0);
    // The checksum covers everything before it, so it has to be added last. Because it is valid,
    // the file can be turned down only for its record type, which is what the case is about.
    appendU32(s, ot::fnv1a::hash32(s));
    return s;
}

std::string validCache() { return ot::encodeLocalizableData({{"Start", "GO!"}, {"Ready", "Ready"}}); }

struct DamagedCase {
    const char* name;
    std::string bytes;
    // Each kind of damage must be logged with its own reason, so a test can't pass on a failure of
    // another kind.
    const char* logged;  // part of the logged failure
    friend void PrintTo(const DamagedCase& c, std::ostream* os) { *os << c.name; }
};

class DamagedCache : public LocalizationTest, public ::testing::WithParamInterface<DamagedCase> {};

TEST_P(DamagedCache, LookupReturnsKeyAndLogsFailure) {
    writeResource("English", "Start=GO!");
    ot::Engine& e = startUp();
    // Replaced after the start-up, which would have overwritten it, and before the first lookup,
    // which reads it. The log is then cleared so that the failure found below comes from that
    // lookup.
    writeFile(cachePath(), GetParam().bytes);
    e.log().clear();

    EXPECT_EQ(lookup("Start"), "Start");
    EXPECT_TRUE(logMentions(e, GetParam().logged)) << "log lacks: " << GetParam().logged;
    EXPECT_FALSE(e.log().contains("Data Loaded"));
    // The table is left as it was.
    EXPECT_EQ(store().localizables, (LocalizableTable{{"Start", "GO!"}}));
}

INSTANTIATE_TEST_SUITE_P(
    Localization, DamagedCache,
    ::testing::Values(
        DamagedCase{"Empty", "", "is empty"},
        DamagedCase{"CutInsideMagic", validCache().substr(0, 5), "truncated"},
        DamagedCase{"CutBeforeChecksum", validCache().substr(0, validCache().size() - 3), "checksum"},
        DamagedCase{"CutMidEntry", validCache().substr(0, 45), "checksum"},
        DamagedCase{"FlippedTextByte",
                    [] {
                        // GO! becomes NO!, still a well-formed text of the same length, so only
                        // the checksum can reveal the change.
                        std::string s = validCache();
                        s[s.find("GO!")] = 'N';
                        return s;
                    }(),
                    "checksum"},
        DamagedCase{"StrayBytesAfterChecksum", validCache() + "x", "checksum"},
        DamagedCase{"OtherFileKind", "{\"PlayerMoney\": 5000}", "not an Overtake record file"},
        DamagedCase{"OtherRecordKind", foreignRecord(), "\"PlayerScoreDTO\" record"},
        DamagedCase{"NewerVersion",
                    [] {
                        std::string s = validCache();
                        // Overwrites the lowest byte of the version, which follows the magic. The
                        // checksum no longer fits either, yet the version is what must be
                        // reported, so it has to be checked first.
                        s[ot::kRecordFileMagic.size()] = 2;
                        return s;
                    }(),
                    "version 2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LocalizableData, RoundTripsAnyBytes) {
    // Unlike a resource line, the cache must hold equals signs, line breaks and bytes that aren't
    // valid UTF-8. The strings with a zero byte are given their length, 7 and 3, because they
    // would otherwise end at that byte.
    const LocalizableTable table{{"Plain", "text"},
                                 {"With=Equals", "a=b"},
                                 {"Breaks", "line\r\nline\rline\n"},
                                 {std::string("nul\0key", 7), std::string("\0\xFF\x80", 3)},
                                 {"Utf8", "\xC3\xBC\xE2\x80\x93"},
                                 {"", ""}};
    EXPECT_EQ(ot::decodeLocalizableData(ot::encodeLocalizableData(table)).Localizables, table);
    EXPECT_TRUE(ot::decodeLocalizableData(ot::encodeLocalizableData({})).Localizables.empty());
}

TEST(LocalizableData, RejectsEveryTruncationAndEveryChangedByte) {
    const std::string good = validCache();
    for (std::size_t n = 0; n < good.size(); ++n)
        EXPECT_THROW((void)ot::decodeLocalizableData(good.substr(0, n)), ot::LocalizableDataError) << n;
    for (std::size_t i = 0; i < good.size(); ++i) {
        std::string bad = good;
        // Flipping the lowest bit always yields a different byte, whatever its value, so each
        // round damages exactly one place, from the magic to the checksum itself.
        bad[i] = static_cast<char>(bad[i] ^ 0x01);
        EXPECT_THROW((void)ot::decodeLocalizableData(bad), ot::LocalizableDataError) << i;
    }
}

// --- The shipped English resource -------------------------------------------

TEST_F(LocalizationTest, ShippedEnglishResourceHasEveryKey) {
    startUp("English", ot::Resources::defaultAssetsDir());
    const std::vector<std::string>& keys = ot::test::kLocalizableKeys;
    for (const auto& key : keys) {
        const auto it = store().localizables.find(key);
        // An assertion, because the next line reads through the iterator.
        ASSERT_NE(it, store().localizables.end()) << key;
        EXPECT_FALSE(it->second.empty()) << key;
    }

    // Authoring rules: one "key=text" per line, no blank line, no repeated
    // key, no break after the last entry.
    const std::string raw =
        readFile(ot::Resources::defaultAssetsDir() / "Localizables" / "English" / "localizable.txt");
    // Must hold before back() is called, which is undefined on an empty string.
    ASSERT_FALSE(raw.empty());
    EXPECT_NE(raw.back(), '\n');
    EXPECT_EQ(raw.find('\r'), std::string::npos);
    std::size_t lines = 0;
    // In A=1, break, B=2, which is 7 bytes long, the lines are 0 to 3 and 4 to 7, and start then
    // becomes 8 and ends the loop. Going on while start equals the size makes a final break count
    // as one more, empty line, which fails the check for one equals sign.
    for (std::size_t start = 0; start <= raw.size();) {
        const std::size_t end = std::min(raw.find('\n', start), raw.size());
        const std::string line = raw.substr(start, end - start);
        EXPECT_EQ(std::count(line.begin(), line.end(), '='), 1) << line;
        ++lines;
        start = end + 1;
    }
    // A repeated key would fill two lines but only one table entry, so equal counts rule it out.
    EXPECT_EQ(lines, store().localizables.size());
}

}  // namespace
