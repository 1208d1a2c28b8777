/*
 * Runs replaceFileAtomically and removeStaleReplaceTemporaries on real files in fresh temporary
 * folders. temporaryOf rebuilds the name of a temporary file from the target and a process id, so
 * that tests can block it, plant it or look for it afterwards. names lists what a folder holds,
 * which shows both leftovers and wrongly removed files. The ids come from getpid, getppid and a
 * forked child, so a POSIX system is needed.
 */
#include "platform/fs/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "support/files.h"
#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

using test::readBytes;
using test::writeBytes;

std::set<std::string> names(const fs::path& dir) {
    std::set<std::string> out;
    for (const auto& e : fs::directory_iterator(dir)) out.insert(e.path().filename().string());
    return out;
}

fs::path temporaryOf(const fs::path& file, long pid) {
    fs::path temp = file;
    // += extends the file name itself, while / would name something inside it.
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
        // Compared with == so that a mismatch does not print a megabyte of text.
        EXPECT_TRUE(readBytes(file) == bytes) << bytes.size() << " bytes";
        EXPECT_EQ(names(dir), std::set<std::string>{"cache.save"});
    }
    fs::remove_all(dir);
}

TEST(AtomicFile, FailureNamesWhyAndKeepsTheOldFile) {
    const fs::path dir = test::freshTempDir("atomic-file");
    const fs::path file = dir / "cache.save";
    writeBytes(file, "old");
    // A folder already sitting at the temporary file's name keeps that file from being opened for
    // writing.
    fs::create_directory(temporaryOf(file, ::getpid()));
    const FileReplaceResult result = replaceFileAtomically(file, "new");
    EXPECT_FALSE(result);
    EXPECT_NE(result.error.find("cache.save.tmp-"), std::string::npos) << result.error;
    EXPECT_EQ(readBytes(file), "old");

    // The target itself a folder: the rename fails and the written
    // temporary file goes again.
    const fs::path folder = dir / "folder.save";
    fs::create_directories(folder / "inside");
    const FileReplaceResult overFolder = replaceFileAtomically(folder, "new");
    EXPECT_FALSE(overFolder);
    EXPECT_NE(overFolder.error.find("rename"), std::string::npos) << overFolder.error;
    EXPECT_TRUE(fs::is_directory(folder / "inside"));
    EXPECT_FALSE(fs::exists(temporaryOf(folder, ::getpid())));
    fs::remove_all(dir);
}

TEST(AtomicFile, StaleTemporariesOfGoneProcessesAreRemovedAndNothingElse) {
    const fs::path dir = test::freshTempDir("atomic-file");
    const fs::path file = dir / "cache.save";
    const pid_t gone = ::fork();
    ASSERT_GE(gone, 0);
    // _exit leaves without running the test program's exit handlers or flushing its copied buffers
    // a second time.
    if (gone == 0) ::_exit(0);
    // Collecting the child frees its id; until then the ended process would still count as
    // existing.
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);

    writeBytes(file, "kept");
    writeBytes(temporaryOf(file, gone), "killed run");
    // The test's own process is running, but has no replacement under way, so this leftover goes
    // too.
    writeBytes(temporaryOf(file, ::getpid()), "earlier run with this id");
    const std::set<std::string> kept = {
        "cache.save",
        temporaryOf(file, ::getppid()).filename().string(),         // its process still runs
        temporaryOf(dir / "other.save", gone).filename().string(),  // another file's
        "cache.save.tmp-x1",                                        // not a process id
        temporaryOf(file, 99999999999L).filename().string(),        // not a possible one
    };
    for (const std::string& name : kept)
        if (name != "cache.save") writeBytes(dir / name, "someone else's");
    // The added 0 keeps the ending a plain number, so the name alone does not rule the folder out.
    const std::string folderName = temporaryOf(file, gone).filename().string() + "0";
    fs::create_directory(dir / folderName);  // a folder is never removed

    removeStaleReplaceTemporaries(file);
    std::set<std::string> expected = kept;
    expected.insert(folderName);
    EXPECT_EQ(names(dir), expected);
    EXPECT_EQ(readBytes(file), "kept");
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ot
