#include "platform/prefs/preference_store.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <bit>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/engine/log.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

std::string readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    ASSERT_TRUE(out.good()) << path;
}

std::vector<LogEntry> warnings(const Log& log) {
    std::vector<LogEntry> out;
    for (const auto& e : log.entries())
        if (e.level == LogLevel::Warning) out.push_back(e);
    return out;
}

// Same type and same value; floats compare by their bits.
bool sameValue(const PreferenceStore::Value& a, const PreferenceStore::Value& b) {
    if (a.index() != b.index()) return false;
    if (const auto* fa = std::get_if<float>(&a)) {
        const float fb = std::get<float>(b);
        if (std::isnan(*fa)) return std::isnan(fb);
        return std::bit_cast<std::uint32_t>(*fa) == std::bit_cast<std::uint32_t>(fb);
    }
    return a == b;
}

std::string describe(const PreferenceStore::Value& v) {
    std::ostringstream out;
    if (const auto* i = std::get_if<std::int32_t>(&v)) out << "int " << *i;
    else if (const auto* f = std::get_if<float>(&v))
        out << "float " << *f << " (bits 0x" << std::hex << std::bit_cast<std::uint32_t>(*f) << ")";
    else out << "text \"" << std::get<std::string>(v) << "\"";
    return out.str();
}

class PreferenceStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "overtake-prefs-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        dir_ = pattern;
        file_ = dir_ / "prefs.json";
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }

    std::set<std::string> dirEntries() const {
        std::set<std::string> names;
        for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
        return names;
    }

    // Names of the files the store moved aside as unreadable.
    std::vector<fs::path> corruptFiles() const {
        std::vector<fs::path> out;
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
    EXPECT_EQ(std::bit_cast<std::uint32_t>(store.getFloat("missing")), 0u);
    EXPECT_EQ(store.getString("missing"), "");
    EXPECT_EQ(store.getInt("missing", -7), -7);
    EXPECT_EQ(store.getFloat("missing", 2.5f), 2.5f);
    EXPECT_EQ(store.getString("missing", "fallback"), "fallback");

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
    EXPECT_EQ(store.values().size(), 1u);
}

TEST_F(PreferenceStoreTest, WritesReachTheDiskOnlyOnSave) {
    PreferenceStore store(file_, log_);
    store.setInt("coins", 10);
    EXPECT_FALSE(fs::exists(file_));

    ASSERT_TRUE(store.save());
    store.setInt("coins", 20);
    store.setString("name", "unsaved");
    EXPECT_EQ(store.getInt("coins"), 20);

    Log log(false);
    const PreferenceStore reloaded(file_, log);
    EXPECT_EQ(reloaded.getInt("coins"), 10);
    EXPECT_EQ(reloaded.getString("name", "none"), "none");
    EXPECT_TRUE(log.entries().empty());
}

// ---------------------------------------------------------------------------
// Round trip through the file.

struct StoredCase {
    const char* label;
    std::string key;
    PreferenceStore::Value value;
};

const std::vector<StoredCase>& roundTripCases() {
    using L = std::numeric_limits<float>;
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
    EXPECT_EQ(reloaded.values().size(), roundTripCases().size());
    for (const auto& c : roundTripCases()) {
        SCOPED_TRACE(c.label);
        const auto it = reloaded.values().find(c.key);
        ASSERT_NE(it, reloaded.values().end());
        EXPECT_TRUE(sameValue(it->second, c.value))
            << "stored " << describe(c.value) << ", read back " << describe(it->second);
    }
}

// ---------------------------------------------------------------------------
// Crash-safe saving.

std::string bulkyText(std::int32_t n) {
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
    std::int32_t n = store.getInt("n");
    bool reported = false;
    for (;;) {
        ++n;
        store.setInt("n", n);
        store.setFloat("f", static_cast<float>(n) * 0.5f);
        store.setString("t", bulkyText(n));
        if (!store.save()) ::_exit(3);
        if (!reported) {
            const char byte = 1;
            if (::write(ready, &byte, 1) != 1) ::_exit(4);
            reported = true;
        }
    }
}

TEST_F(PreferenceStoreTest, SaveKilledAtAnyPointLeavesACompletePreviousFile) {
    std::mt19937 rng(20240611);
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
            saveForever(file_, pipeFds[1]);
        }
        ::close(pipeFds[1]);
        // Every other round the kill may land before the first save
        // completes; the rest wait for one save so the file keeps moving.
        if (round % 2 == 0) {
            char byte = 0;
            ASSERT_EQ(::read(pipeFds[0], &byte, 1), 1) << "the saving child died";
        }
        ::usleep(static_cast<useconds_t>(delayUs(rng)));
        ASSERT_EQ(::kill(child, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ::close(pipeFds[0]);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the saving child stopped on its own, status " << status;

        Log log(false);
        const PreferenceStore store(file_, log);
        EXPECT_TRUE(log.entries().empty()) << log.entries().front().message;
        EXPECT_TRUE(corruptFiles().empty());
        // The killed save's temporary file is cleaned up by the next start.
        for (const auto& entry : std::filesystem::directory_iterator(file_.parent_path()))
            EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
        const std::int32_t n = store.getInt("n", -1);
        ASSERT_GE(n, lastN) << "an older generation came back";
        if (round % 2 == 0) {
            ASSERT_GT(n, 0);
        }
        if (n > 0) {
            EXPECT_EQ(store.getFloat("f", -1.0f), static_cast<float>(n) * 0.5f);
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
    const std::string before = readBytes(file_);
    ASSERT_FALSE(before.empty());

    // The child reports failures as bits of its exit code.
    enum : int { kSaveSucceeded = 1, kNoWarning = 2, kMemoryLost = 4, kSetupFailed = 8 };
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        Log log(false);
        PreferenceStore store(file_, log);
        store.setString("big", std::string(1 << 20, 'z'));
        ::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{16 * 1024, 16 * 1024};
        if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(kSetupFailed);
        int result = 0;
        if (store.save()) result |= kSaveSucceeded;
        if (warnings(log).empty()) result |= kNoWarning;
        if (store.getString("big").size() != (1u << 20) || store.getInt("coins") != 1234)
            result |= kMemoryLost;
        ::_exit(result);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child status " << status;
    const int result = WEXITSTATUS(status);
    EXPECT_FALSE(result & kSetupFailed);
    EXPECT_FALSE(result & kSaveSucceeded) << "save() claimed success on a full disk";
    EXPECT_FALSE(result & kNoWarning) << "the failed save left no warning";
    EXPECT_FALSE(result & kMemoryLost) << "the failed save lost values in memory";

    EXPECT_EQ(readBytes(file_), before);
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
    const PreferenceStore store(file_, log_);
    EXPECT_TRUE(store.values().empty());
    EXPECT_TRUE(log_.entries().empty());
    EXPECT_TRUE(dirEntries().empty());

    Log log(false);
    const PreferenceStore nested(dir_ / "not" / "there" / "prefs.json", log);
    EXPECT_TRUE(nested.values().empty());
    EXPECT_TRUE(log.entries().empty());
}

struct CorruptCase {
    const char* label;
    std::string bytes;
};

void PrintTo(const CorruptCase& c, std::ostream* out) { *out << c.label; }

std::string header(const std::string& values) {
    return R"({"format":"overtake-preferences","version":1,"values":)" + values + "}";
}

class CorruptFileTest : public PreferenceStoreTest, public ::testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptFileTest, IsMovedAsideAndTheStoreStartsFromDefaults) {
    const std::string& bytes = GetParam().bytes;
    writeBytes(file_, bytes);

    PreferenceStore store(file_, log_);
    EXPECT_TRUE(store.values().empty());
    EXPECT_EQ(store.getInt("coins", -1), -1);
    const auto warned = warnings(log_);
    ASSERT_EQ(warned.size(), 1u);
    EXPECT_NE(warned[0].message.find(file_.string()), std::string::npos) << warned[0].message;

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
        CorruptCase{"no values", R"({"format":"overtake-preferences","version":1})"},
        CorruptCase{"values not an object", header("[]")},
        CorruptCase{"entry not an object", header(R"({"coins":12})")},
        CorruptCase{"unknown type",
                    header(R"({"coins":{"type":"int","value":1},"x":{"type":"bool","value":true}})")},
        CorruptCase{"entry without value", header(R"({"coins":{"type":"int"}})")},
        CorruptCase{"int holding text", header(R"({"coins":{"type":"int","value":"12"}})")},
        CorruptCase{"int holding a fraction", header(R"({"coins":{"type":"int","value":1.5}})")},
        CorruptCase{"int out of range", header(R"({"coins":{"type":"int","value":4294967296}})")},
        CorruptCase{"float holding a word", header(R"({"vol":{"type":"float","value":"loud"}})")},
        CorruptCase{"float out of range", header(R"({"vol":{"type":"float","value":1e300}})")},
        CorruptCase{"text holding a number", header(R"({"name":{"type":"text","value":3}})")},
        CorruptCase{"text with bad hex", header(R"({"name":{"type":"text","hex":"4x"}})")},
        CorruptCase{"hex key twice",
                    header(R"({"A":{"type":"int","value":1}},"hexKeys":{"41":{"type":"int","value":2}})")}),
    [](const ::testing::TestParamInfo<CorruptCase>& info) {
        std::string name;
        for (const char ch : std::string(info.param.label))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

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

}  // namespace
}  // namespace ot
