/*
 * Checks the replacing of a whole file by way of a temporary beside it, and the clean-up of
 * temporaries that killed processes left behind. Most tests compare the full list of names in a
 * folder, so a leftover temporary fails them just as a missing file does. The tests build the
 * temporary's name themselves, to put something in its way or to plant stale ones.
 */
#include "platform/fs/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <utility>

#include "support/files.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

using test::readBytes;
using test::writeBytes;

// A set, because directory_iterator gives the entries in no particular order.
std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

// For cache.save and process 42 this gives cache.save.tmp-42 in the same folder. The += adds to
// the file name, where / would start a new path component.
fs::path temporaryOf(const fs::path& file, long pid) {
    fs::path temp = file;
    temp += ".tmp-" + std::to_string(pid);
    return temp;
}

TEST(AtomicFile, ReplacesWithExactlyTheBytesAndLeavesNothingElse) {
    const fs::path dir = test::freshTempDir("atomic-file");
    const fs::path file = dir / "cache.save";
    // Each replaces the one before: longer, shorter, empty, and bytes a
    // text-mode write would change.
    for (const std::string& bytes : {std::string(1 << 20, 'x'), std::string("short"), std::string(),
                                     std::string("nul\0\r\n\x1A\xFF end", 13)}) {
        const FileReplaceResult result = replaceFileAtomically(file, bytes);
        ASSERT_TRUE(result) << result.error;
        EXPECT_TRUE(result.error.empty());
        // Compared inside EXPECT_TRUE so that a failure prints the size and not a megabyte of
        // text.
        EXPECT_TRUE(readBytes(file) == bytes) << bytes.size() << " bytes";
        EXPECT_EQ(names(dir), std::set<std::string>{"cache.save"});
    }
    fs::remove_all(dir);
}

TEST(AtomicFile, FailureNamesWhyAndKeepsTheOldFile) {
    const fs::path dir = test::freshTempDir("atomic-file");
    const fs::path file = dir / "cache.save";
    writeBytes(file, "old");
    // A folder under the temporary's name stops the temporary from being created. Unlike taking
    // away write permission, this also works when the tests run as root.
    fs::create_directory(temporaryOf(file, ::getpid()));
    const FileReplaceResult result = replaceFileAtomically(file, "new");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("cache.save.tmp-"), std::string::npos) << result.error;
    EXPECT_EQ(readBytes(file), "old");

    // A target that is no regular file, or a link that loops, is refused
    // before anything is written, and stays as it was.
    const fs::path folder = dir / "folder.save";
    // The inner folder shows afterwards that the refused target was not emptied or swapped for
    // another.
    fs::create_directories(folder / "inside");
    const fs::path fifo = dir / "fifo.save";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const fs::path loop = dir / "loop.save";
    // The link names itself, so following it never reaches a file.
    fs::create_symlink("loop.save", loop);
    for (const auto& [target, why] : {std::pair{folder, "not a regular file"}, std::pair{fifo, "not a regular file"},
                                      std::pair{loop, "loops"}}) {
        SCOPED_TRACE(target.filename().string());
        const FileReplaceResult refused = replaceFileAtomically(target, "new");
        EXPECT_FALSE(refused);
        EXPECT_NE(refused.error.find(why), std::string::npos) << refused.error;
        EXPECT_FALSE(fs::exists(temporaryOf(target, ::getpid())));
    }
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(fs::is_symlink(loop));
    fs::remove_all(dir);
}

TEST(AtomicFile, ALinkIsWrittenWhereItPointsAndStaysALink) {
    const fs::path dir = test::freshTempDir("atomic-file");
    fs::create_directories(dir / "data");
    fs::create_directories(dir / "elsewhere");
    const fs::path link = dir / "data" / "cache.save";
    const fs::path target = dir / "elsewhere" / "real.save";
    writeBytes(target, "old");
    // Relative, through a second link.
    fs::create_symlink("../elsewhere/hop.save", link);
    // A relative link is resolved from the folder that holds it: the first starts in data and
    // leads to elsewhere/hop.save, and this one starts in elsewhere and leads to real.save.
    fs::create_symlink("real.save", dir / "elsewhere" / "hop.save");
    ASSERT_TRUE(replaceFileAtomically(link, "new"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(target), "new");
    // Neither the link's folder nor the target's may keep a temporary.
    EXPECT_EQ(names(dir / "data"), std::set<std::string>{"cache.save"});
    EXPECT_EQ(names(dir / "elsewhere"), (std::set<std::string>{"hop.save", "real.save"}));

    // A link to nothing makes the file it names.
    fs::remove(target);
    ASSERT_TRUE(replaceFileAtomically(link, "made"));
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readBytes(target), "made");
    fs::remove_all(dir);
}

TEST(AtomicFile, StaleTemporariesOfGoneProcessesAreRemovedAndNothingElse) {
    const fs::path dir = test::freshTempDir("atomic-file");
    const fs::path file = dir / "cache.save";
    // Gives a process id that is known to have ended. The child leaves through _exit so that it
    // does not run the test program's exit handlers or flush its copied buffers, and waitpid is
    // needed because a child not yet waited for still counts as an existing process.
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    if (gone == 0) ::_exit(0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);

    writeBytes(file, "kept");
    writeBytes(temporaryOf(file, gone), "killed run");
    // This process is not replacing the file now, so a temporary with its own id can only be a
    // leftover and has to go too.
    writeBytes(temporaryOf(file, ::getpid()), "earlier run with this id");
    // Each name differs in one respect from a stale temporary of cache.save. The last number is
    // too large for a 32-bit process id, so it must not be cut down to some other id.
    const std::set<std::string> kept = {
        "cache.save",
        temporaryOf(file, ::getppid()).filename().string(),         // its process still runs
        temporaryOf(dir / "other.save", gone).filename().string(),  // another file's
        "cache.save.tmp-x1",                                        // not a process id
        temporaryOf(file, 99999999999L).filename().string(),        // not a possible one
    };
    for (const std::string& name : kept)
        if (name != "cache.save") writeBytes(dir / name, "someone else's");
    // With the extra digit the ending is still a number, 123 becoming 1230, so the name has the
    // form of a temporary.
    const std::string folderName = temporaryOf(file, gone).filename().string() + "0";
    fs::create_directory(dir / folderName);  // a folder is never removed

    removeStaleReplaceTemporaries(file);
    std::set<std::string> expected = kept;
    expected.insert(folderName);
    // Comparing whole sets catches both a stale file that stayed and a file that was wrongly
    // removed.
    EXPECT_EQ(names(dir), expected);
    EXPECT_EQ(readBytes(file), "kept");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ot
