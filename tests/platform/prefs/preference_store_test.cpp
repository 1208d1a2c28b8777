/*
 * Tests a store of typed key-value preferences kept in one JSON file, by writing files, opening
 * stores on them and checking values, log warnings and directory contents. Each test gets its own
 * temporary folder from the fixture. What was saved is read back through a second store with its
 * own log, so memory of the first cannot hide a loss. Tests that need a kill, a file size limit or
 * another user's rights run the store in a child process, which reports through its exit status
 * because assertion failures there would not reach the parent.
 */
#include "platform/prefs/preference_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/engine.h"
#include "platform/engine/log.h"
#include "support/files.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

using test::readBytes;
using test::writeBytes;

// Copies only the entries at warning level, so tests can count warnings while other messages are
// ignored. Tests that demand complete silence check log.entries() instead.
std::vector<LogEntry> warnings(const Log& log) {
    std::vector<LogEntry> out;
    for (const auto& e : log.entries())
        if (e.level == LogLevel::Warning) out.push_back(e);
    return out;
}

// Same type and same value; floats compare by their bits.
bool sameValue(const PreferenceStore::Value& a, const PreferenceStore::Value& b) {
    // The alternative held is part of the value: an int 5 and a float 5.0 are not the same here,
    // so a type change during a round trip is caught.
    if (a.index() != b.index()) return false;
    if (const auto* fa = std::get_if<float>(&a)) {
        // Ordinary comparison would call 0.0f and -0.0f equal although their bits are 0x00000000
        // and 0x80000000, so a lost sign would go unseen.
        const float fb = std::get<float>(b);
        // NaN never equals itself, so it needs its own case. Any NaN matches any other; the
        // payload bits are not compared.
        if (std::isnan(*fa)) return std::isnan(fb);
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(fb);
    }
    return a == b;
}

// Adds the bit pattern to floats because two different floats can print alike in short decimal,
// such as 1 and the next float after it.
std::string describe(const PreferenceStore::Value& v) {
    std::ostringstream out;
    if (const auto* i = std::get_if<std::int32_t>(&v)) out << "int " << *i;
    else if (const auto* f = std::get_if<float>(&v))
        out << "float " << *f << " (bits 0x" << std::hex << std::bit_cast<std::uint32_t>(*f) << ")";
    else out << "text \"" << std::get<std::string>(v) << "\"";
    return out.str();
}

// Owns the temporary folder and the paths in it. The constructor of a store is what reads the
// file, so each test prepares the folder first and creates the store afterwards, except where it
// starts from no file at all.
class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the six X characters in place, so the pattern must be a writable
        // string, and dir_ may only be taken from it after the call.
        std::string pattern = (fs::temp_directory_path() / "overtake-prefs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "prefs.json";
    }
    void TearDown() override {
        // The overload taking an error code does not report filesystem errors by exception, so a
        // failed clean-up does not turn a passed test into a failed one.
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    // Gives names without their folder, for comparing the whole content of dir_ at once. That
    // exposes leftovers such as temporary files which a check of single paths would miss.
    // Subfolders appear by name and are not entered.
    std::set<std::string> dirEntries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    // Names of the files the store moved aside as unreadable.
    std::vector<fs::path> corruptFiles() const {
        std::vector<fs::path> out;
        // Only the prefix is fixed; what follows it is left open, so tests find moved-aside files
        // by listing the folder and never build a full name themselves.
        const std::string prefix = file_.filename().string() + ".corrupt-";
        for (const auto& e : fs::directory_iterator(dir_))
            if (e.path().filename().string().starts_with(prefix)) out.push_back(e.path());
        return out;
    }

    fs::path dir_;
    fs::path file_;
    Log log_{false};
};

// ---------------------------------------------------------------------------
// Typed reads and writes in memory.

TEST_F(PreferenceStoreTest, ReadGivesDefaultUnlessKeyHoldsThatType) {
    PreferenceStore store(file_, log_);

    EXPECT_EQ(store.getInt("missing"), 0);
    // Compares bits because -0.0f == 0.0f holds: the default must be positive zero exactly.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store.getFloat("missing")), 0u);
    EXPECT_EQ(store.getString("missing"), "");
    EXPECT_EQ(store.getInt("missing", -7), -7);
    EXPECT_EQ(store.getFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(store.getString("missing", "fallback"), "fallback");

    // With an int stored, reading the key as float or text must give the caller's default, not a
    // converted 42. The same holds for text "7" below, which is not parsed when read as an int.
    store.setInt("k", 42);
    EXPECT_EQ(store.getInt("k", -1), 42);
    EXPECT_EQ(store.getFloat("k", 1.5f), 1.5f);
    EXPECT_EQ(store.getString("k", "d"), "d");

    // A write with another type replaces the type as well as the value.
    store.setFloat("k", 0.25f);
    EXPECT_EQ(store.getInt("k", -1), -1);
    EXPECT_EQ(store.getFloat("k", 1.5f), 0.25f);
    store.setString("k", "7");
    EXPECT_EQ(store.getInt("k", -1), -1);
    EXPECT_EQ(store.getFloat("k", 1.5f), 1.5f);
    EXPECT_EQ(store.getString("k"), "7");
    store.setInt("k", 9);
    EXPECT_EQ(store.getString("k", "d"), "d");
    EXPECT_EQ(store.getInt("k"), 9);
    // One key has one slot whatever its type. Four writes of three types to "k" leave one entry,
    // not one for each type.
    EXPECT_EQ(store.values().size(), 1u);
}

TEST_F(PreferenceStoreTest, WritesReachTheDiskOnlyOnSave) {
    PreferenceStore store(file_, log_);
    store.setInt("coins", 10);
    EXPECT_FALSE(fs::exists(file_));

    ASSERT_TRUE(store.save());
    // These two writes come after the save and stay in memory: the live store answers 20 while the
    // file must still hold 10 and no "name" at all.
    store.setInt("coins", 20);
    store.setString("name", "unsaved");
    EXPECT_EQ(store.getInt("coins"), 20);

    Log log(false);
    // Opened while the first store is still alive, so the result shows what save() wrote and does
    // not depend on anything a destructor might do.
    const PreferenceStore reloaded(file_, log);
    EXPECT_EQ(reloaded.getInt("coins"), 10);
    EXPECT_EQ(reloaded.getString("name", "none"), "none");
    EXPECT_TRUE(log.entries().empty());
}

// ---------------------------------------------------------------------------
// Round trip through the file.

struct StoredCase {
    // Shown through SCOPED_TRACE when a case fails, since several keys are empty, hold line breaks
    // or are not valid UTF-8.
    const char* label;
    std::string key;
    PreferenceStore::Value value;
};

// Built once and shared by the writing and the checking loops. Keys must be distinct, because the
// test compares the number of stored entries with the number of cases.
const std::vector<StoredCase>& roundTripCases() {
    using L = std::numeric_limits<float>;
    // The values sit at edges where text formats lose information: both zeros, denormals,
    // non-finite floats, bytes that are no UTF-8 and digits that must stay text. 16777217 has no
    // exact float and rounds to 16777216 before it is stored, so the file must return that. The
    // key "6bff" spells the bytes of the key "k\xff" in hex; both are present to show that they do
    // not collide.
    static const std::vector<StoredCase> cases = {
        {"int zero", "i0", std::int32_t{0}},
        {"int min", "imin", std::int32_t{std::numeric_limits<std::int32_t>::min()}},
        {"int max", "imax", std::int32_t{std::numeric_limits<std::int32_t>::max()}},
        {"int negative", "ineg", std::int32_t{-123456}},
        {"float zero", "f0", 0.0f},
        {"float negative zero", "f-0", -0.0f},
        {"float smallest denormal", "fden", L::denorm_min()},
        {"float largest denormal", "fden2", std::bit_cast<float>(std::uint32_t{0x007fffff})},
        {"float smallest normal", "fmin", L::min()},
        {"float max", "fmax", L::max()},
        {"float lowest", "flow", L::lowest()},
        {"float not short in decimal", "fthird", 1.0f / 3.0f},
        {"float next after one", "fone+", std::nextafter(1.0f, 2.0f)},
        {"float large integer", "fbig", 16777217.0f},
        {"float infinity", "finf", L::infinity()},
        {"float minus infinity", "f-inf", -L::infinity()},
        {"float nan", "fnan", L::quiet_NaN()},
        {"text empty", "tempty", std::string()},
        {"text newlines", "tnl", std::string("line one\nline two\r\n\n")},
        {"text quotes and backslashes", "tq", std::string(R"(say "hi" \ 'there' \n)")},
        {"text equals signs", "teq", std::string("a=b==c=")},
        {"text unicode", "tuni", std::string("Fahrer ÄÖÜß ✓ 🏎️ 東京")},
        {"text control characters and nul", "tctl", std::string("a\0b\tc\x01\x1f", 8)},
        {"text not valid UTF-8", "tlatin1", std::string("caf\xe9 \xff\xc3")},
        {"text that looks like a float marker", "tnanword", std::string("nan")},
        {"text of digits", "tdigits", std::string("12345")},
        {"text long", "tlong", std::string(100000, 'x')},
        {"key empty", "", std::int32_t{5}},
        {"key with spaces", "  player name  ", std::string("Ana")},
        {"key unicode", "Straße 🚗", 1.5f},
        {"key with quotes and equals", "a\"=b\n", std::int32_t{-1}},
        {"key not valid UTF-8", std::string("k\xff"), std::string("bytes")},
        {"key spelling another key's bytes", "6bff", std::string("letters")},
    };
    return cases;
}

TEST_F(PreferenceStoreTest, ValuesRoundTripExactlyThroughTheFile) {
    {
        PreferenceStore store(file_, log_);
        // Write every key first with another type so the save must keep
        // only the last write.
        for (const auto& c : roundTripCases()) store.setString(c.key, "stale");
        // Picks the setter from the alternative held, which also replaces the type "stale" gave
        // the key. A case that is neither int nor float must be text, or std::get throws.
        for (const auto& c : roundTripCases()) {
            if (const auto* i = std::get_if<std::int32_t>(&c.value)) store.setInt(c.key, *i);
            else if (const auto* f = std::get_if<float>(&c.value)) store.setFloat(c.key, *f);
            else store.setString(c.key, std::get<std::string>(c.value));
        }
        ASSERT_TRUE(store.save());
    }

    Log log(false);
    const PreferenceStore reloaded(file_, log);
    EXPECT_TRUE(log.entries().empty());
    // Catches keys merged or added on the way, which looking up each expected key would not show
    // on its own.
    EXPECT_EQ(reloaded.values().size(), roundTripCases().size());
    for (const auto& c : roundTripCases()) {
        SCOPED_TRACE(c.label);
        // Looks in values() and not through a getter, because a getter's default would hide a
        // missing key or a wrong type.
        const auto it = reloaded.values().find(c.key);
        ASSERT_NE(it, reloaded.values().end());
        EXPECT_TRUE(sameValue(it->second, c.value))
            << "stored " << describe(c.value) << ", read back " << describe(it->second);
    }
}

// ---------------------------------------------------------------------------
// Crash-safe saving.

std::string bulkyText(std::int32_t n) {
    // The text depends on n alone, so the parent can rebuild what the child wrote. For n = 7 the
    // unit has 8 bytes and 32768 copies reach exactly 256 KiB; for n = 12 it has 9 bytes and the
    // text ends slightly above. The size makes each save last long enough for a kill to land
    // inside it.
    const std::string unit = "lap " + std::to_string(n) + " | ";
    std::string out;
    while (out.size() < 256 * 1024) out += unit;
    return out;
}

// A child process that saves over and over, each save writing one
// consistent generation N into every key. It writes one byte to `ready`
// after its first completed save.
[[noreturn]] void saveForever(const fs::path& file, int ready) {
    Log log(false);
    PreferenceStore store(file, log);
    // Continues from the generation on disk, or from 0 without a file. Numbers therefore keep
    // rising over the rounds, which lets the parent recognise an older file by a smaller n.
    std::int32_t n = store.getInt("n");
    bool reported = false;
    for (;;) {
        // The three writes belong together: a file of generation 7 must hold n = 7, f = 3.5 and
        // text made from 7. A mix of generations would show that a save was not atomic.
        ++n;
        store.setInt("n", n);
        store.setFloat("f", static_cast<float>(n) * 0.5f);
        store.setString("t", bulkyText(n));
        // _exit skips exit handlers and stream flushing inherited from the test process. Codes 3
        // and 4 reach the parent as a normal exit, which it tells apart from its own SIGKILL.
        if (!store.save()) ::_exit(3);
        if (!reported) {
            // Sent after save() has returned, so whoever reads this byte knows that a complete
            // file exists. It is sent once; later saves are silent and the pipe cannot fill up.
            const char byte = 1;
            if (::write(ready, &byte, 1) != 1) ::_exit(4);
            reported = true;
        }
    }
}

// Each of the 40 rounds forks a saver, kills it after a random delay and opens the file as a new
// run would. The file left by one round is the starting point of the next, so the checks also
// cover damage that builds up over several kills.
TEST_F(PreferenceStoreTest, SaveKilledAtAnyPointLeavesACompletePreviousFile) {
    std::mt19937 rng(20240611);
    // Up to 20 ms. The fixed seed repeats the same delays in every run, though where in a save the
    // kill lands still depends on scheduling.
    std::uniform_int_distribution<int> delayUs(0, 20000);
    std::int32_t lastN = 0;

    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(pipeFds[0]);
            // Does not return, so the child cannot fall through into the parent's assertions or
            // run the remaining rounds.
            saveForever(file_, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        // Every other round the kill may land before the first save
        // completes; the rest wait for one save so the file keeps moving.
        if (round % 2 == 0) {
            // The parent has closed its own writing end before this. If the child dies early, no
            // writer is left and read returns 0, which fails the assertion instead of blocking for
            // good.
            char byte = 0;
            ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1) << "the saving child died";
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        // Must come before the file is opened: only after the child has been reaped is it certain
        // that nothing still writes there.
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child stopped on its own, status " << status;

        Log log(false);
        const PreferenceStore store(file_, log);
        // The streamed message is evaluated only when the expectation fails, so front() is not
        // called on an empty log.
        EXPECT_TRUE(log.entries().empty()) << log.entries().front().message;
        EXPECT_TRUE(corruptFiles().empty());
        // The killed save's temporary file is cleaned up by the next start.
        for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        // Round 0 waits for a save, so a file exists from then on. Should it vanish later, n would
        // be -1 and fall below lastN, which reports the loss.
        const std::int32_t n = store.getInt("n", -1);
        ASSERT_GE(n, lastN) << "an older generation came back";
        if (round % 2 == 0) {
            ASSERT_GT(n, 0);
        }
        if (n > 0) {
            // Exact comparison is right here because both sides compute the same expression from
            // the same n.
            EXPECT_EQ(store.getFloat("f", -1.0f), static_cast<float>(n) * 0.5f);
            // Compares inside EXPECT_TRUE so that a failure does not print two texts of 256 KiB
            // each.
            EXPECT_TRUE(store.getString("t") == bulkyText(n)) << "text of another generation";
            EXPECT_EQ(store.values().size(), 3u);
        }
        lastN = n;
    }
}

TEST_F(PreferenceStoreTest, SaveOnAFullDiskFailsAndKeepsThePreviousFile) {
    {
        PreferenceStore store(file_, log_);
        store.setInt("coins", 1234);
        store.setString("name", "Ana");
        ASSERT_TRUE(store.save());
    }
    // Kept as raw bytes: the file must stay unchanged byte for byte, which is stricter than still
    // loading with the same values.
    const std::string before = readBytes(file_);
    ASSERT_FALSE(before.empty());

    // The child reports failures as bits of its exit code.
    enum : int { kSaveSucceeded = 1, kNoWarning = 2, kMemoryLost = 4, kSetupFailed = 8 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Log log(false);
        PreferenceStore store(file_, log);
        // 1 MiB against the 16 KiB file size limit set below, so the save is bound to hit the
        // limit while writing.
        store.setString("big", std::string(1 << 20, 'z'));
        ::signal(SIGXFSZ, SIG_IGN);
        // The limit stands in for a full disk. Exceeding it normally raises SIGXFSZ, which would
        // end the process; with that signal ignored, the write fails with an error that save() has
        // to handle.
        const rlimit limit{16 * 1024, 16 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kSetupFailed);
        int result = 0;
        if (store.save()) result |= kSaveSucceeded;
        if (warnings(log).empty()) result |= kNoWarning;
        // After a failed save the store must still hold both the unsaved text and the coins loaded
        // from disk, so that a later attempt can write them.
        if (store.getString("big").size() != (1u << 20) || store.getInt("coins") != 1234)
            result |= kMemoryLost;
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    // Must be checked first, since WEXITSTATUS means something only for a child that exited by
    // itself.
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    const int result = WEXITSTATUS(status);
    EXPECT_FALSE(result & kSetupFailed);
    EXPECT_FALSE(result & kSaveSucceeded) << "save() claimed success on a full disk";
    EXPECT_FALSE(result & kNoWarning) << "the failed save left no warning";
    EXPECT_FALSE(result & kMemoryLost) << "the failed save lost values in memory";

    EXPECT_EQ(readBytes(file_), before);
    // Besides a temporary file, this also rules out a previous copy: the first save replaced
    // nothing, and the failed one must not have started replacing.
    EXPECT_EQ(dirEntries(), std::set<std::string>{file_.filename().string()})
        << "a temporary file was left behind";
    Log log(false);
    const PreferenceStore reloaded(file_, log);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(reloaded.getInt("coins"), 1234);
    EXPECT_EQ(reloaded.getString("name"), "Ana");
    EXPECT_EQ(reloaded.values().size(), 2u);
}

// ---------------------------------------------------------------------------
// Unreadable and missing files.

TEST_F(PreferenceStoreTest, MissingFileIsAnEmptyStoreWithoutWarning) {
    // A first start is normal, so it must not warn, and opening a store must not create anything
    // on disk either.
    const PreferenceStore store(file_, log_);
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(log_.entries().empty());
    EXPECT_TRUE(dirEntries().empty());

    Log log(false);
    // Missing parent folders count as a missing file too, not as an error.
    const PreferenceStore nested(dir_ / "not" / "there" / "prefs.json", log);
    EXPECT_TRUE(nested.values().empty());
    EXPECT_TRUE(log.entries().empty());
}

std::string testName(const char* label) {
    std::string name;
    // The test framework accepts only letters, digits and underscores here, and names must stay
    // distinct. "float holding Infinity" and "float holding -Infinity" still differ, since the
    // minus becomes a second underscore. The cast matters because isalnum is undefined for
    // negative char values.
    for (const char ch : std::string(label)) name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
    return name;
}

struct CorruptCase {
    const char* label;
    std::string bytes;
};

// Found by the framework through the argument's namespace. Without it, failures would print the
// struct's raw content instead of the label.
void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.label; }

// Splices its argument unchecked after "values":, so callers can pass broken JSON or close the
// object early and add more fields, as the "hexKeys" case does.
std::string header(const std::string& values) {
    return R"({"format":"overtake-preferences","version":1,"values":)" + values + "}";
}

class CorruptFileTest : public PreferenceStoreTest, public ::testing::WithParamInterface<CorruptCase> {};

// For files that cannot be used as a whole. It expects one warning with the path, the original
// bytes under a new name, an empty store, and saving to work again afterwards.
TEST_P(CorruptFileTest, IsMovedAsideAndTheStoreStartsFromDefaults) {
    const std::string& bytes = GetParam().bytes;
    writeBytes(file_, bytes);

    PreferenceStore store(file_, log_);
    EXPECT_TRUE(store.values().empty());
    EXPECT_EQ(store.getInt("coins", -1), -1);
    const auto warned = warnings(log_);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].message.find(file_.string()), std::string::npos) << warned[0].message;

    // The file is renamed, not copied: its old name is free and the folder holds exactly one
    // entry, the one moved aside.
    EXPECT_FALSE(fs::exists(file_));
    const auto aside = corruptFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(dirEntries().size(), 1u);
    EXPECT_TRUE(readBytes(aside[0]) == bytes) << "the unreadable bytes were not kept";

    store.setInt("coins", 5);
    ASSERT_TRUE(store.save());
    Log log(false);
    const PreferenceStore reloaded(file_, log);
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(reloaded.getInt("coins"), 5);
    EXPECT_TRUE(readBytes(aside[0]) == bytes) << "saving touched the moved-aside file";
}

// Defined above the suite that cuts pieces from it, because objects at namespace scope in one
// source file are initialised in the order they are defined.
const std::string kGoodFile = header(
    R"({"coins":{"type":"int","value":12},"name":{"type":"text","value":"Ana"},)"
    R"("vol":{"type":"float","value":0.5}})");

// The corrupt inputs below are spoilt copies of this file.
TEST_F(PreferenceStoreTest, WellFormedFileLoads) {
    writeBytes(file_, kGoodFile);
    const PreferenceStore store(file_, log_);
    EXPECT_TRUE(log_.entries().empty());
    EXPECT_EQ(store.getInt("coins"), 12);
    EXPECT_EQ(store.getString("name"), "Ana");
    EXPECT_EQ(store.getFloat("vol"), 0.5f);
    EXPECT_EQ(store.values().size(), 3u);
}

// The cases go from bytes that are no JSON, through JSON of the wrong shape, to a wrong format or
// version. The version must be the integer 1: text "1", 1.5 and a number beyond 64 bits are
// rejected. The bare word lots spoils the whole file, whereas a bare NaN in the damaged-entry
// suite costs only its own entry.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CorruptFileTest,
    ::testing::Values(
        CorruptCase{"empty", ""},
        CorruptCase{"garbage", std::string("\x00\xff\xfe garbage \x01\x02\n\x7f", 16)},
        CorruptCase{"whitespace", " \n\t "},
        CorruptCase{"truncated", kGoodFile.substr(0, kGoodFile.size() / 2)},
        CorruptCase{"missing final brace", kGoodFile.substr(0, kGoodFile.size() - 1)},
        CorruptCase{"trailing garbage", kGoodFile + "xx"},
        CorruptCase{"json array", "[1,2,3]"},
        CorruptCase{"json text", "\"prefs\""},
        CorruptCase{"json null", "null"},
        CorruptCase{"plain object", R"({"coins":12})"},
        CorruptCase{"other format", R"({"format":"savegame","version":1,"values":{}})"},
        CorruptCase{"format not text", R"({"format":7,"version":1,"values":{}})"},
        CorruptCase{"unknown version", R"({"format":"overtake-preferences","version":99,"values":{}})"},
        CorruptCase{"version beyond any integer",
                    R"({"format":"overtake-preferences","version":15555555555555555555550.5,"values":{}})"},
        CorruptCase{"version a fraction", R"({"format":"overtake-preferences","version":1.5,"values":{}})"},
        CorruptCase{"version text", R"({"format":"overtake-preferences","version":"1","values":{}})"},
        CorruptCase{"no values", R"({"format":"overtake-preferences","version":1})"},
        CorruptCase{"values not an object", header("[]")},
        CorruptCase{"hex keys not an object", header(R"({"A":{"type":"int","value":1}},"hexKeys":[])")},
        CorruptCase{"a word that is no JSON", header(R"({"coins":{"type":"int","value":lots}})")},
        CorruptCase{"text not valid UTF-8", header("{\"name\":{\"type\":\"text\",\"value\":\"caf\xe9\"}}")}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) { return testName(info.param.label); });

// ---------------------------------------------------------------------------
// The previous copy.

std::string storeWith(int coins) { return header(R"({"coins":{"type":"int","value":)" + std::to_string(coins) + "}}"); }

// The previous copy trails the file by one save: after saving 1, 2 and 3 it holds 2. It moves on
// only when the file being replaced is one this store knows to be good.
TEST_F(PreferenceStoreTest, EachSaveKeepsTheGoodFileItReplaces) {
    const fs::path previous = dir_ / "prefs.json.previous";
    PreferenceStore store(file_, log_);
    store.setInt("coins", 1);
    ASSERT_TRUE(store.save());
    EXPECT_FALSE(fs::exists(previous)) << "no file was replaced";
    store.setInt("coins", 2);
    ASSERT_TRUE(store.save());
    store.setInt("coins", 3);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(PreferenceStore(previous, log_).getInt("coins"), 2);
    struct stat st {};
    ASSERT_EQ(::stat(previous.c_str(), &st), 0);
    // The previous copy must be readable and writable by its owner alone, like any other file
    // holding the player's data.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"prefs.json", "prefs.json.previous"}));
    EXPECT_TRUE(warnings(log_).empty());

    // A file changed behind the store's back, or read with damage, is no
    // known good store: it is replaced without becoming the previous copy.
    writeBytes(file_, storeWith(40));
    // The file now holds 40, which this store neither wrote nor read. Saving 4 replaces it, and
    // the previous copy stays at 2 rather than becoming 40.
    store.setInt("coins", 4);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(PreferenceStore(previous, log_).getInt("coins"), 2);
    // An int entry of 0.5 damages only that entry, so the store opens, but such a file may not
    // become the previous copy.
    writeBytes(file_, header(R"({"coins":{"type":"int","value":0.5}})"));
    PreferenceStore damaged(file_, log_);
    damaged.setInt("coins", 5);
    ASSERT_TRUE(damaged.save());
    EXPECT_EQ(PreferenceStore(previous, log_).getInt("coins"), 2);
    // The save of 5 made the file good again, so this next save may keep it, and the previous copy
    // moves from 2 to 5.
    damaged.setInt("coins", 6);
    ASSERT_TRUE(damaged.save());
    EXPECT_EQ(PreferenceStore(previous, log_).getInt("coins"), 5);
}

TEST_F(PreferenceStoreTest, AnUnreadableFileBringsBackThePreviousCopyOrNothing) {
    struct Case {
        const char* label;
        std::string previous;  // empty: none
        StoreLoad loaded;
        std::int32_t coins;  // -1: absent
    };
    const Case cases[] = {
        {"a good previous copy", storeWith(2), StoreLoad::Restored, 2},
        {"a previous copy that is no store either", storeWith(2).substr(0, 20), StoreLoad::Reset, -1},
        {"no previous copy", "", StoreLoad::Reset, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        // Index 10 lies just behind the colon of the first field, giving
        // {"format":,"overtake-preferences"..., which no JSON parser accepts. The coins value 3 in
        // it must therefore never be read.
        const std::string typo = storeWith(3).insert(10, ",");
        writeBytes(file_, typo);
        if (!c.previous.empty()) writeBytes(dir_ / "prefs.json.previous", c.previous);
        Log log(false);
        const PreferenceStore store(file_, log);
        EXPECT_EQ(store.loaded(), c.loaded);
        EXPECT_FALSE(store.savesRefused());
        EXPECT_EQ(store.getInt("coins", -1), c.coins);
        // One warning covers both the unreadable file and what was done about it, so its text has
        // to say which of the two outcomes happened.
        ASSERT_EQ(warnings(log).size(), 1u);
        EXPECT_NE(warnings(log)[0].message.find(c.loaded == StoreLoad::Restored ? "loaded the previous copy"
                                                                                 : "started from defaults"),
                  std::string::npos)
            << warnings(log)[0].message;
        const auto aside = corruptFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_EQ(readBytes(aside[0]), typo);
        if (!c.previous.empty()) {
            EXPECT_EQ(readBytes(dir_ / "prefs.json.previous"), c.previous);
        }
        // The copy brought back is the store again at once: a game that
        // ends before it saves finds it next time.
        Log again(false);
        // A second start finds either the restored file or no file. Both are ordinary states, so
        // the same value comes back and nothing is logged.
        EXPECT_EQ(PreferenceStore(file_, again).getInt("coins", -1), c.coins);
        EXPECT_TRUE(again.entries().empty());
    }
}

// ---------------------------------------------------------------------------
// Files that are not to be read, and links.

TEST_F(PreferenceStoreTest, AFileNotToBeReadIsRefusedAtOnceLeftAsItIsAndNeverWrittenOver) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    struct Case {
        const char* label;
        std::function<void()> make;
        const char* why;
    };
    // Reading these could hang or never end: opening a FIFO waits for a writer, and /dev/zero has
    // no end. In the 1 MiB case the padding is spaces, which JSON allows after the object, so size
    // is the only ground for refusing it.
    const Case cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file_.c_str(), 0600), 0); }, "a FIFO"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", file_); }, "a character device"},
        {"a folder", [&] { fs::create_directory(file_); }, "a folder"},
        {"over 1 MiB", [&] { writeBytes(file_, storeWith(1) + std::string(1 << 20, ' ')); }, "larger than"},
        {"a link that loops", [&] { fs::create_symlink("prefs.json", file_); }, "loops"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Clears the previous case, folder included. remove_all deletes a link itself and does not
        // follow it, so /dev/zero is not touched.
        fs::remove_all(file_);
        c.make();
        const auto before = dirEntries();
        // symlink_status looks at the link and not at its target, so a link replaced by a plain
        // file would be noticed after the save.
        const auto kind = fs::symlink_status(file_).type();
        // Asking about a link that loops is an error, which would be thrown without this argument.
        std::error_code ec;
        const std::string bytes = fs::is_regular_file(file_, ec) ? readBytes(file_) : "";
        Log log(false);
        PreferenceStore store(file_, log);
        EXPECT_EQ(store.loaded(), StoreLoad::Refused);
        EXPECT_TRUE(store.savesRefused());
        EXPECT_TRUE(store.values().empty());
        ASSERT_EQ(warnings(log).size(), 1u);
        EXPECT_NE(warnings(log)[0].message.find(c.why), std::string::npos) << warnings(log)[0].message;
        store.setInt("coins", 9);
        EXPECT_FALSE(store.save());
        // The warning given on opening is enough. Repeated saves in a session must fail quietly
        // instead of filling the log.
        EXPECT_EQ(warnings(log).size(), 1u) << "a refused save says nothing more";
        EXPECT_EQ(dirEntries(), before);
        EXPECT_EQ(fs::symlink_status(file_).type(), kind);
        if (!bytes.empty()) {
            EXPECT_TRUE(readBytes(file_) == bytes);
        }
    }
}

TEST_F(PreferenceStoreTest, AFileThePlayerMayNotReadIsNeitherMovedNorWrittenOver) {
    writeBytes(file_, storeWith(7));
    // The folder is the player's, the file is not: a rename over it would work.
    if (::geteuid() == 0) {
        // Gives the folder to the unprivileged user while the file stays with root, so that only
        // the store's own restraint keeps the file from being replaced.
        ASSERT_EQ(::chown(dir_.c_str(), 65534, 65534), 0);
    }
    // As root, mode 0600 shuts out the user the child runs as. Otherwise the test user owns the
    // file, and mode 0 denies reading even to the owner.
    ASSERT_EQ(::chmod(file_.c_str(), ::geteuid() == 0 ? 0600 : 0), 0);
    enum : int { kRefused = 1, kSaved = 2, kWarned = 4 };
    const int result = test::exitCodeUnprivileged([&] {
        Log log(false);
        PreferenceStore store(file_, log);
        store.setInt("coins", 1);
        int r = 0;
        if (store.loaded() == StoreLoad::Refused && store.savesRefused()) r |= kRefused;
        if (store.save()) r |= kSaved;
        for (const auto& w : warnings(log))
            if (w.message.find("Permission denied") != std::string::npos) r |= kWarned;
        return r;
    });
    if (result < 0) GTEST_SKIP() << "cannot run a process as nobody here";
    // kSaved must be absent: the store has to refuse, name the reason and return false from
    // save(), all in the same run.
    EXPECT_EQ(result, kRefused | kWarned);
    EXPECT_EQ(dirEntries(), std::set<std::string>{"prefs.json"});
    EXPECT_EQ(PreferenceStore(file_, log_).getInt("coins"), 7);
}

TEST_F(PreferenceStoreTest, AFolderThatCannotBeWrittenIsReadButNothingInItChanges) {
    writeBytes(file_, storeWith(7));
    // Named like a killed save's temporary file. A start normally removes these, but in a folder
    // without write permission it has to stay and must not stop the file from being read.
    const std::string stale = "prefs.json.tmp-999999999";
    writeBytes(dir_ / stale, "left by a killed run");
    const fs::path other = dir_ / "other";
    fs::create_directory(other);
    writeBytes(other / "prefs.json", "no store");
    // Mode 0555 allows listing and reading but no creating, renaming or deleting, so neither a
    // save nor moving a file aside can work.
    ASSERT_EQ(::chmod(other.c_str(), 0555), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0555), 0);
    enum : int { kRead = 1, kRefused = 2, kSaved = 4, kWarned = 8, kOtherReset = 16 };
    const int result = test::exitCodeUnprivileged([&] {
        Log log(false);
        PreferenceStore store(file_, log);
        int r = 0;
        if (store.getInt("coins") == 7 && store.loaded() == StoreLoad::Read) r |= kRead;
        if (store.savesRefused()) r |= kRefused;
        if (store.save()) r |= kSaved;
        for (const auto& w : warnings(log))
            if (w.message.find("progress will not be saved") != std::string::npos) r |= kWarned;
        Log otherLog(false);
        // This file is no JSON and cannot be moved aside here. The store starts empty but must
        // refuse saves, since a save would destroy the only copy of those bytes.
        const PreferenceStore unreadable(other / "prefs.json", otherLog);
        if (unreadable.loaded() == StoreLoad::Reset && unreadable.savesRefused()) r |= kOtherReset;
        return r;
    });
    ::chmod(other.c_str(), 0700);
    ::chmod(dir_.c_str(), 0700);
    // Permissions have been given back by now, so leaving early still lets TearDown delete the
    // folders.
    if (result < 0) GTEST_SKIP() << "cannot run a process as nobody here";
    EXPECT_EQ(result, kRead | kRefused | kWarned | kOtherReset);
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"prefs.json", stale, "other"}));
    EXPECT_EQ(readBytes(other / "prefs.json"), "no store");
}

// Follows one link through its states: a save through it, damage behind it, and a target that is
// gone. The link itself must survive each of them, and companion files belong beside the target,
// not beside the link.
TEST_F(PreferenceStoreTest, ALinkedStoreIsReadAndWrittenWhereTheLinkPoints) {
    const fs::path elsewhere = dir_ / "elsewhere";
    fs::create_directory(elsewhere);
    const fs::path target = elsewhere / "real.json";
    writeBytes(target, storeWith(7));
    fs::create_symlink("elsewhere/real.json", file_);
    {
        PreferenceStore store(file_, log_);
        EXPECT_EQ(store.getInt("coins"), 7);
        store.setInt("coins", 8);
        ASSERT_TRUE(store.save());
    }
    EXPECT_TRUE(fs::is_symlink(file_));
    // Opens the target directly to show that the 8 went there. The 7 it replaced must be in the
    // previous copy in the same folder.
    EXPECT_EQ(PreferenceStore(target, log_).getInt("coins"), 8);
    EXPECT_EQ(PreferenceStore(elsewhere / "real.json.previous", log_).getInt("coins"), 7);
    EXPECT_EQ(dirEntries(), (std::set<std::string>{"prefs.json", "elsewhere"}));
    EXPECT_TRUE(warnings(log_).empty());

    // Unreadable there: set aside there, and its previous copy comes back.
    writeBytes(target, "{typo");
    {
        Log log(false);
        const PreferenceStore store(file_, log);
        EXPECT_EQ(store.loaded(), StoreLoad::Restored);
        EXPECT_EQ(store.getInt("coins"), 7);
    }
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(PreferenceStore(target, log_).getInt("coins"), 7);

    // A link to nothing reads as no store, with a warning; a save makes
    // the file it names.
    fs::remove(target);
    Log log(false);
    PreferenceStore store(file_, log);
    // A missing target is not an unreadable one, so the previous copy beside it is not brought
    // back and the store opens empty. The warning is what tells this from a plain first start.
    EXPECT_EQ(store.loaded(), StoreLoad::Read);
    EXPECT_TRUE(store.values().empty());
    ASSERT_EQ(warnings(log).size(), 1u);
    EXPECT_NE(warnings(log)[0].message.find("which does not exist"), std::string::npos);
    store.setInt("coins", 1);
    ASSERT_TRUE(store.save());
    EXPECT_TRUE(fs::is_symlink(file_));
    EXPECT_EQ(PreferenceStore(target, log_).getInt("coins"), 1);
}

// Each round leaves a new broken file at the same path, and its bytes must end up under a name of
// their own. If a name were used twice, one of the six distinct texts would be missing from the
// set compared at the end.
TEST_F(PreferenceStoreTest, RepeatedUnreadableFilesAreAllKept) {
    std::set<std::string> written;
    for (int i = 0; i < 6; ++i) {
        const std::string bytes = "broken file number " + std::to_string(i);
        writeBytes(file_, bytes);
        written.insert(bytes);
        const PreferenceStore store(file_, log_);
        EXPECT_TRUE(store.values().empty());
    }
    EXPECT_EQ(warnings(log_).size(), written.size());
    std::set<std::string> kept;
    for (const auto& path : corruptFiles()) kept.insert(readBytes(path));
    EXPECT_EQ(kept, written) << "a moved-aside file was overwritten";
}

// ---------------------------------------------------------------------------
// Damaged entries in a readable file.

// A store file of readable entries with `extra` spliced into "values" after
// the first one; a hex-keyed entry is in "hexKeys" ("6bff" is "k\xff").
std::string storeWith(const std::string& extra, const std::string& extraHex = "") {
    // Entries follow directly after each splice point, so extra and extraHex must each end with a
    // comma or be empty. The motto holds the words NaN and Infinity inside text, where special
    // handling of those literals must not alter them.
    return R"({"format":"overtake-preferences","version":1,"values":{"coins":{"type":"int","value":12},)" + extra +
           R"("name":{"type":"text","value":"Ana"},"vol":{"type":"float","value":0.5},)"
           R"("motto":{"type":"text","value":"NaN or Infinity"}},)"
           R"("hexKeys":{)" + extraHex + R"("6bff":{"type":"text","value":"bytes"}}})";
}

// Reads every entry that storeWith puts around the damage, on both sides of it and in both
// sections, so a reader that stops at the first bad entry fails here.
void expectReadableEntries(const PreferenceStore& store) {
    EXPECT_EQ(store.getInt("coins"), 12);
    EXPECT_EQ(store.getString("name"), "Ana");
    EXPECT_EQ(store.getFloat("vol"), 0.5f);
    EXPECT_EQ(store.getString("motto"), "NaN or Infinity");
    EXPECT_EQ(store.getString("k\xff"), "bytes");
}
constexpr std::size_t kReadableEntries = 5;

bool warningContains(const Log& log, const std::string& part) {
    for (const auto& w : warnings(log))
        if (w.message.find(part) != std::string::npos) return true;
    return false;
}

struct DamagedCase {
    const char* label;
    std::string key;        // as stored
    std::string entry;      // its JSON
    bool hex = false;       // stored under "hexKeys"
};

void PrintTo(const DamagedCase& c, std::ostream* out) { *out << c.label; }

class DamagedEntryTest : public PreferenceStoreTest, public ::testing::WithParamInterface<DamagedCase> {};

// Damage to one entry costs that entry alone. In contrast to a file unusable as a whole, this one
// stays in place, and a copy preserves the damaged entry before a save can drop it.
TEST_P(DamagedEntryTest, ReadsAsAbsentWhileEveryOtherEntryIsKept) {
    const DamagedCase& c = GetParam();
    const std::string entry = "\"" + c.key + "\":" + c.entry + ",";
    const std::string bytes = c.hex ? storeWith("", entry) : storeWith(entry);
    writeBytes(file_, bytes);
    {
        PreferenceStore store(file_, log_);
        expectReadableEntries(store);
        EXPECT_EQ(store.values().size(), kReadableEntries);
        // Skipped for hex entries, because c.key is then the spelling in the file and not the key
        // a caller would use: "6c" stands for "l", and "4x" decodes to nothing.
        if (!c.hex) {
            EXPECT_EQ(store.getInt(c.key, -1), -1);
            EXPECT_EQ(store.getFloat(c.key, 2.5f), 2.5f);
            EXPECT_EQ(store.getString(c.key, "default"), "default");
        }
        EXPECT_TRUE(warningContains(log_, "\"" + c.key + "\"")) << "no warning names the damaged key";

        // The file stays in use, and a copy keeps it as it was.
        EXPECT_TRUE(readBytes(file_) == bytes);
        const auto aside = corruptFiles();
        ASSERT_EQ(aside.size(), 1u);
        EXPECT_TRUE(readBytes(aside[0]) == bytes);

        store.setInt("coins", 13);
        ASSERT_TRUE(store.save());
    }
    Log log(false);
    const PreferenceStore reloaded(file_, log);
    // The save wrote readable entries only, so the next start is silent and makes no second copy.
    EXPECT_TRUE(log.entries().empty()) << log.entries().front().message;
    EXPECT_EQ(reloaded.getInt("coins"), 13);
    EXPECT_EQ(reloaded.values().size(), kReadableEntries);
    const auto aside = corruptFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_TRUE(readBytes(aside[0]) == bytes) << "saving touched the copy";
}

// The limits come from the type named in the entry: 4294967296 is 2^32 and does not fit an int,
// and 1e300 is far above the largest float. Bare NaN and Infinity count as damage even for floats,
// although non-finite floats set through the store do survive a save.
INSTANTIATE_TEST_SUITE_P(
    Entries, DamagedEntryTest,
    ::testing::Values(DamagedCase{"int holding a fraction", "level", R"({"type":"int","value":4.5})"},
                      DamagedCase{"int holding 1e300", "level", R"({"type":"int","value":1e300})"},
                      DamagedCase{"int out of 32 bits", "level", R"({"type":"int","value":4294967296})"},
                      DamagedCase{"int holding text", "level", R"({"type":"int","value":"12"})"},
                      DamagedCase{"int holding a NaN literal", "level", R"({"type":"int","value":NaN})"},
                      DamagedCase{"float holding a word", "volume", R"({"type":"float","value":"loud"})"},
                      DamagedCase{"float out of range", "volume", R"({"type":"float","value":1e300})"},
                      DamagedCase{"float holding a NaN literal", "volume", R"({"type":"float","value":NaN})"},
                      DamagedCase{"float holding Infinity", "volume", R"({"type":"float","value":Infinity})"},
                      DamagedCase{"float holding -Infinity", "volume", R"({"type":"float","value":-Infinity})"},
                      DamagedCase{"unknown type name", "flag", R"({"type":"bool","value":true})"},
                      DamagedCase{"type not a name", "flag", R"({"type":1,"value":true})"},
                      DamagedCase{"entry not an object", "flag", "12"},
                      DamagedCase{"entry without value", "flag", R"({"type":"int"})"},
                      DamagedCase{"entry without type", "flag", R"({"value":1})"},
                      DamagedCase{"text holding a number", "title", R"({"type":"text","value":3})"},
                      DamagedCase{"text with bad hex", "title", R"({"type":"text","hex":"4x"})"},
                      DamagedCase{"hex key that is not hex", "4x", R"({"type":"int","value":1})", true},
                      DamagedCase{"hex-keyed entry unreadable", "6c", R"({"type":"int","value":0.5})", true}),
    [](const ::testing::TestParamInfo<DamagedCase>& info) { return testName(info.param.label); });

TEST_F(PreferenceStoreTest, KeysStoredTwiceAreDamageAndTakeTheFirstReadableEntry) {
    const std::string top = R"({"format":"overtake-preferences","version":1,)";
    struct Case {
        const char* label;
        std::string bytes;
        std::map<std::string, std::int32_t> read;
        std::string named;  // a warning names it
    };
    // The first readable entry wins, not simply the first: of 4.5, 3 and 4 for "level", the 4.5 is
    // no int, so 3 is taken. A plain key beats its hex form even when "hexKeys" comes earlier; 41
    // is the letter A. Of two "values" objects only the first counts, so "more" is not read.
    const Case cases[] = {
        {"a key twice", top + R"("values":{"coins":{"type":"int","value":12},"coins":{"type":"int","value":99}}})",
         {{"coins", 12}}, "\"coins\""},
        {"an unreadable entry, then a readable one",
         top + R"("values":{"level":{"type":"int","value":4.5},"b":{"type":"int","value":1},)"
               R"("level":{"type":"int","value":3},"level":{"type":"int","value":4}}})",
         {{"level", 3}, {"b", 1}}, "\"level\""},
        {"a key plainly and as hex",
         top + R"("hexKeys":{"41":{"type":"int","value":2}},"values":{"A":{"type":"int","value":1}}})",
         {{"A", 1}}, "\"A\""},
        {"values twice",
         top + R"("values":{"coins":{"type":"int","value":12}},"values":{"coins":{"type":"int","value":5},)"
               R"("more":{"type":"int","value":6}}})",
         {{"coins", 12}}, "\"values\""},
        {"a field of an entry twice", top + R"("values":{"coins":{"type":"int","value":12,"value":99}}})",
         {{"coins", 12}}, "\"coins\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
        writeBytes(file_, c.bytes);
        Log log(false);
        const PreferenceStore store(file_, log);
        std::map<std::string, std::int32_t> read;
        for (const auto& [key, value] : store.values())
            if (const auto* i = std::get_if<std::int32_t>(&value)) read[key] = *i;
        EXPECT_EQ(read, c.read);
        // The loop above collects ints only, so this count is what reveals an unexpected entry of
        // another type.
        EXPECT_EQ(store.values().size(), c.read.size());
        EXPECT_TRUE(warningContains(log, c.named)) << "no warning names " << c.named;
        EXPECT_TRUE(readBytes(file_) == c.bytes);
        const auto aside = corruptFiles();
        ASSERT_EQ(aside.size(), 1u);
        // A duplicate is dropped from memory and would be lost with the next save, so the copy
        // must hold the file with both entries.
        EXPECT_TRUE(readBytes(aside[0]) == c.bytes) << "the copy lost an entry";
    }
}

// ---------------------------------------------------------------------------
// What a save keeps and what it reports.

TEST_F(PreferenceStoreTest, SaveKeepsTheFilesPermissionBits) {
    // Each round sets the mode between two saves, so the second save replaces a file with that
    // mode. Mode 0400 denies writing even to an owner who is not root, yet the save must succeed
    // and leave 0400 behind.
    for (const mode_t mode : {0600, 0640, 0604, 0400}) {
        SCOPED_TRACE(testing::Message() << "mode 0" << std::oct << mode);
        PreferenceStore store(file_, log_);
        store.setInt("n", static_cast<std::int32_t>(mode));
        ASSERT_TRUE(store.save());
        ASSERT_EQ(::chmod(file_.c_str(), mode), 0);
        // One more than the first save wrote, for example 385 after 384 for mode 0600, so the
        // final read proves that the second save took effect.
        store.setInt("n", static_cast<std::int32_t>(mode) + 1);
        ASSERT_TRUE(store.save());
        struct stat st {};
        ASSERT_EQ(::stat(file_.c_str(), &st), 0);
        // The mask includes the set-id and sticky bits, so a save that added one of those would
        // fail here as well.
        EXPECT_EQ(st.st_mode & 07777, mode);
        Log log(false);
        EXPECT_EQ(PreferenceStore(file_, log).getInt("n"), static_cast<std::int32_t>(mode) + 1);
    }
    EXPECT_TRUE(warnings(log_).empty());
}

// Flushing a folder to disk needs it open for reading. A folder the saver
// may write into but not read (mode 0300) makes that flush fail for real;
// permissions do not stop root, so as root the saver runs as "nobody".
class FolderFlushTest : public PreferenceStoreTest {
protected:
    static constexpr uid_t kNobody = 65534;

    void SetUp() override {
        PreferenceStoreTest::SetUp();
        locked_ = dir_ / "locked";
        fs::create_directory(locked_);
        // Made before the save, so its own entry in the locked folder is not new. A save in it
        // only has to flush "there" itself, which can be opened for reading.
        fs::create_directory(locked_ / "there");
        if (::geteuid() == 0) {
            // mkdtemp creates the folder for its owner only. Others need the execute bit to pass
            // through it to the locked folder.
            ASSERT_EQ(::chmod(dir_.c_str(), 0711), 0);
            ASSERT_EQ(::chown(locked_.c_str(), kNobody, kNobody), 0);
            ASSERT_EQ(::chown((locked_ / "there").c_str(), kNobody, kNobody), 0);
        }
        ASSERT_EQ(::chmod(locked_.c_str(), 0300), 0);
    }
    // Read permission has to return before the base class cleans up, because removing a folder's
    // content requires listing it.
    void TearDown() override {
        ::chmod(locked_.c_str(), 0700);
        PreferenceStoreTest::TearDown();
    }

    fs::path locked_;
};

TEST_F(FolderFlushTest, ASaveWhoseFolderCannotBeFlushedSaysSo) {
    struct Case {
        const char* label;
        const char* folder;  // under the locked folder; "" is the locked one
        bool throughEngine;  // the game's start makes the data folder, not the store
        bool saves;
    };
    // What decides is whether a new directory entry lands in the locked folder, be it the file or
    // a folder made for it. Then the flush of that folder fails and save() must return false. Who
    // created the folder makes no difference, which is why two cases go through the engine.
    const Case cases[] = {
        {"the file's own folder", "", false, false},
        {"a folder the save makes", "new", false, false},
        {"a folder the game made at start", "made", true, false},
        {"a folder that was there", "there", false, true},
        {"a folder that was there, at the game's start", "there", true, true},
    };
    enum : int { kSaved = 1, kWarned = 2, kSetupFailed = 4 };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path folder = *c.folder ? locked_ / c.folder : locked_;
        const fs::path file = folder / "prefs.json";
        std::error_code ec;
        // Two cases use the same path. Without this, the 7 saved by the earlier one would satisfy
        // the last check even if the later save wrote nothing.
        fs::remove(file, ec);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // The group goes first: once the user id has been dropped, the process may no longer
            // change its group.
            if (::geteuid() == 0 && (::setgid(kNobody) != 0 || ::setuid(kNobody) != 0)) ::_exit(kSetupFailed);
            int result = 0;
            // Shared by both branches, which differ only in who creates the store. The warning
            // must mention a power cut, because the values are written and only their lasting
            // through one is in doubt.
            const auto report = [&](PreferenceStore& store, const Log& log) {
                store.setInt("coins", 7);
                if (store.save()) result |= kSaved;
                if (warningContains(log, "power cut")) result |= kWarned;
            };
            if (c.throughEngine) {
                EngineOptions options;
                options.dataDir = folder;
                options.language = "English";
                options.echoLog = false;
                // Created after the rights were dropped, so a data folder it makes belongs to the
                // unprivileged user. Its preferences are in prefs.json in that folder, the same
                // path the parent reads later.
                Engine engine(options);
                report(engine.prefs(), engine.log());
            } else {
                Log log(false);
                PreferenceStore store(file, log);
                report(store, log);
            }
            ::_exit(result);
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
        const int result = WEXITSTATUS(status);
        if (result & kSetupFailed) GTEST_SKIP() << "cannot run a process as nobody here";
        EXPECT_EQ(bool(result & kSaved), c.saves);
        // The warning and the false result must come together: a save that succeeds says nothing
        // about a power cut, and one that fails here does.
        EXPECT_EQ(bool(result & kWarned), !c.saves);
        // Either way the new values are in place.
        Log log(false);
        // Works for the locked folder too, since mode 0300 still lets its owner open a file by a
        // known name and only forbids listing.
        EXPECT_EQ(PreferenceStore(file, log).getInt("coins"), 7);
    }
}

}  // namespace
}  // namespace ot
