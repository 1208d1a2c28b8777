#include "platform/fs/profile_lock.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <memory>

#include "support/game_fixture.h"

namespace ot {
namespace {

namespace fs = std::filesystem;

// The kernel lock is per open file, so two in one process exclude each
// other just as two games do (the games themselves: tests/app).
TEST(ProfileLock, OneHolderAtATimeUntilItIsDropped) {
    const fs::path dir = test::freshTempDir("profile-lock");
    auto first = std::make_unique<ProfileLock>(dir);
    EXPECT_EQ(first->state(), ProfileLock::State::Held) << first->problem();
    EXPECT_EQ(first->file(), dir / ".lock");
    {
        const ProfileLock second(dir);
        EXPECT_EQ(second.state(), ProfileLock::State::InUse);
        EXPECT_EQ(second.problem(), "");
    }
    EXPECT_EQ(ProfileLock(dir / "other").state(), ProfileLock::State::Unavailable);
    first.reset();
    EXPECT_EQ(ProfileLock(dir).state(), ProfileLock::State::Held);
    fs::remove_all(dir);
}

// Something else in the lock's place is refused at once, never waited on
// (opening a FIFO to read waits for a writer) nor followed.
TEST(ProfileLock, AnythingButAPlainFileInItsPlaceIsRefusedAtOnce) {
    const struct {
        const char* what;
        void (*make)(const fs::path&);
    } cases[] = {
        {"fifo", [](const fs::path& p) { ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0); }},
        {"folder", [](const fs::path& p) { fs::create_directory(p); }},
        {"link", [](const fs::path& p) { fs::create_symlink(p.parent_path() / "elsewhere", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const fs::path dir = test::freshTempDir("profile-lock");
        c.make(dir / ".lock");
        const ProfileLock lock(dir);
        EXPECT_EQ(lock.state(), ProfileLock::State::Unavailable);
        EXPECT_NE(lock.problem().find((dir / ".lock").string()), std::string::npos) << lock.problem();
        EXPECT_FALSE(fs::exists(dir / "elsewhere"));
        fs::remove_all(dir);
    }
}

}  // namespace
}  // namespace ot
