/*
 * Checks a reader for small files that sorts each path into one of four outcomes and reads no more
 * than a given cap. One table runs through the kinds of things a path may lead to, each made just
 * before it is read. The other tests cover a file without read permission and the identity that
 * comes with a read, which later tells whether the file has changed.
 */
#include "platform/fs/safe_read.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "support/files.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// Lets a failed comparison show the outcome as a word. The "?" is reached only for a value that is
// none of the enumerators.
const char* name(ReadOutcome o) {
    switch (o) {
        case ReadOutcome::Read:
            return "Read";
        case ReadOutcome::Missing:
            return "Missing";
        case ReadOutcome::Refused:
            return "Refused";
        case ReadOutcome::Failed:
            return "Failed";
    }
    return "?";
}

// Every kind of thing a data folder may hold where a small file is
// expected: none of them may block, exhaust memory or be read past the cap.
TEST(SafeRead, ReadsRegularFilesWithinTheCapAndRefusesEverythingElseAtOnce) {
    const fs::path dir = test::freshTempDir("safe-read");
    fs::create_directories(dir / "elsewhere");
    test::writeBytes(dir / "elsewhere" / "real.json", "linked");
    // Small enough to test both sides of the limit: 16 bytes are read, 17 are refused.
    constexpr std::size_t kCap = 16;
    struct Case {
        const char* label;
        // Creates the thing to be read and returns its path. It runs inside the loop, so nothing
        // exists before its own case.
        std::function<fs::path()> make;
        ReadOutcome outcome;
        std::string bytesOrProblem;  // the bytes read, else a part of the problem
    };
    const Case cases[] = {
        {"a small file", [&] { test::writeBytes(dir / "a", "{}"); return dir / "a"; }, ReadOutcome::Read, "{}"},
        {"an empty file", [&] { test::writeBytes(dir / "e", ""); return dir / "e"; }, ReadOutcome::Read, ""},
        {"exactly the cap", [&] { test::writeBytes(dir / "c", std::string(kCap, 'x')); return dir / "c"; },
         ReadOutcome::Read, std::string(kCap, 'x')},
        {"one byte over the cap",
         [&] { test::writeBytes(dir / "o", std::string(kCap + 1, 'x')); return dir / "o"; }, ReadOutcome::Refused,
         "larger than the 16 bytes"},
        {"nothing", [&] { return dir / "none"; }, ReadOutcome::Missing, ""},
        {"a FIFO", [&] { ::mkfifo((dir / "f").c_str(), 0600); return dir / "f"; }, ReadOutcome::Refused, "a FIFO"},
        {"a link to /dev/zero", [&] { fs::create_symlink("/dev/zero", dir / "z"); return dir / "z"; },
         ReadOutcome::Refused, "a character device"},
        {"a folder", [&] { fs::create_directory(dir / "d"); return dir / "d"; }, ReadOutcome::Refused, "a folder"},
        {"a link to nothing", [&] { fs::create_symlink("gone.json", dir / "l"); return dir / "l"; },
         ReadOutcome::Missing, "is a link to " + (dir / "gone.json").string() + ", which does not exist"},
        {"a link that loops", [&] { fs::create_symlink("loop", dir / "loop"); return dir / "loop"; },
         ReadOutcome::Refused, "loops"},
        {"a link to a file elsewhere",
         [&] { fs::create_symlink("elsewhere/real.json", dir / "s"); return dir / "s"; }, ReadOutcome::Read,
         "linked"},
        // Its size says 0; the bound still holds.
        {"a file that says it is empty but is not", [] { return fs::path("/proc/self/status"); },
         ReadOutcome::Refused, "larger than"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // A reader that opened the FIFO in the ordinary way would wait here for a writer that
        // never comes, and one without a bound would never finish /dev/zero.
        const FileRead read = readFileSafely(c.make(), kCap);
        EXPECT_STREQ(name(read.outcome), name(c.outcome)) << read.problem;
        if (read.outcome == ReadOutcome::Read) {
            EXPECT_EQ(read.bytes, c.bytesOrProblem);
            EXPECT_TRUE(read.problem.empty());
        } else {
            // Any outcome but Read must hand over no bytes, not even the part that fitted under
            // the cap.
            EXPECT_TRUE(read.bytes.empty());
            EXPECT_NE(read.problem.find(c.bytesOrProblem), std::string::npos) << read.problem;
        }
    }
    // Refusing must not change anything: the FIFO is still a FIFO, and the file that was too large
    // keeps all its 17 bytes.
    EXPECT_TRUE(fs::is_fifo(dir / "f"));
    EXPECT_EQ(test::readBytes(dir / "o"), std::string(kCap + 1, 'x'));
    fs::remove_all(dir);
}

TEST(SafeRead, AFileThisProcessMayNotReadIsRefused) {
    const fs::path dir = test::freshTempDir("safe-read");
    const fs::path file = dir / "private.json";
    test::writeBytes(file, "{}");
    // Mode 0 takes away every permission, but root may read the file all the same, which is why
    // the read below runs in a process without those rights.
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    const int outcome = test::exitCodeUnprivileged([&] {
        const FileRead read = readFileSafely(file, 1024);
        // Only a number comes back from that process, so the message is checked there: 100 stands
        // for a problem text without "Permission denied", and anything else is the outcome itself.
        return read.problem.find("Permission denied") != std::string::npos ? static_cast<int>(read.outcome) : 100;
    });
    // A negative result means the process could not be run, which says nothing about the reader,
    // so the test is skipped and not failed.
    if (outcome < 0) GTEST_SKIP() << "cannot run a process as nobody here";
    EXPECT_EQ(outcome, static_cast<int>(ReadOutcome::Refused));
    fs::remove_all(dir);
}

TEST(SafeRead, TheIdentityTellsAChangedFile) {
    const fs::path dir = test::freshTempDir("safe-read");
    const fs::path file = dir / "a.json";
    test::writeBytes(file, "one");
    const FileRead read = readFileSafely(file, 64);
    ASSERT_EQ(read.outcome, ReadOutcome::Read);
    // An unchanged file must give the same identity again, or every later check would report a
    // change.
    EXPECT_EQ(identityOf(file), read.identity);
    // Four bytes in place of three, so the size differs even if both writes get the same
    // timestamp.
    test::writeBytes(file, "two!");
    EXPECT_NE(identityOf(file), read.identity);
    // A missing file has no identity, and the result then tests as false.
    EXPECT_FALSE(identityOf(dir / "none"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ot
