/*
 * Checks that missing folders are created with owner-only access and reported in the order they
 * were made, while folders already there are left alone.
 */
#include "platform/fs/private_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// The mask drops the file type bits and keeps the permissions, so a folder reads as 0700 and not
// 040700.
mode_t modeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st.st_mode & 07777;
}

// Under the usual umask (022) a folder made by hand is 755; the game's own
// are 700, and a folder that was there keeps its mode.
TEST(PrivateFolders, EachMissingFolderIsMadeForItsOwnerAloneOutermostFirst) {
    const fs::path dir = test::freshTempDir("private-folders");
    // The umask belongs to the whole process, so the old one is kept and put back at the end.
    const mode_t umask = ::umask(022);
    fs::create_directory(dir / "shared");
    std::error_code ec;
    const auto made = makePrivateFolders(dir / "shared" / "a" / "b" / "c", ec);
    EXPECT_FALSE(ec) << ec.message();
    const std::vector<fs::path> expected{dir / "shared" / "a", dir / "shared" / "a" / "b",
                                         dir / "shared" / "a" / "b" / "c"};
    EXPECT_EQ(made, expected);
    for (const auto& d : expected) EXPECT_EQ(modeOf(d), 0700u) << d;
    EXPECT_EQ(modeOf(dir / "shared"), 0755u);
    EXPECT_TRUE(makePrivateFolders(dir / "shared" / "a" / "b", ec).empty());
    EXPECT_FALSE(ec);

    // A plain file in the middle of the path makes the call fail: an error and no folders
    // reported.
    std::ofstream(dir / "file") << "x";
    EXPECT_TRUE(makePrivateFolders(dir / "file" / "data", ec).empty());
    EXPECT_TRUE(ec);
    ::umask(umask);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace ot
