// The public tags of player ids and the secret file that keys them.

#include "public_tags.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "server/server_test_support.h"

namespace ot::server {
namespace {

namespace fs = std::filesystem;

std::string contents(const fs::path& file) {
    // Binary, so that the random bytes of a secret are compared as they are. A file that cannot be
    // opened reads as empty.
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void write(const fs::path& file, const std::string& bytes, fs::perms mode) {
    // The temporary stream is closed at the end of this statement, so the bytes are written before
    // the mode changes. The mode is set explicitly because the one given at creation depends on
    // the umask.
    std::ofstream(file, std::ios::binary) << bytes;
    fs::permissions(file, mode);
}

TEST(PublicTagsTest, ATagIsTheHexHmacSha256OfTheIdUnderTheSecret) {
    // The second known answer of RFC 4231.
    EXPECT_EQ(PublicTags("Jefe").tag("what do ya want for nothing?"),
              "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
}

class SecretFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = test::freshServerTempDir("secret"); }
    void TearDown() override { fs::remove_all(dir_); }
    fs::path dir_;
};

TEST_F(SecretFileTest, AMissingSecretIsMadeForItsOwnerAloneAndKept) {
    const fs::path path = dir_ / "lb.db.secret";
    // Even under a umask that would leave the owner unable to write it.
    const mode_t umaskBefore = ::umask(0277);
    bool made = false;
    std::string error;
    const auto secret = loadSecret(path.string(), made, error);
    ::umask(umaskBefore);
    ASSERT_TRUE(secret) << error;
    EXPECT_TRUE(made);
    EXPECT_EQ(secret->size(), kSecretBytes);
    EXPECT_EQ(contents(path), *secret);
    EXPECT_EQ(fs::status(path).permissions(), fs::perms(0600));
    // Counts the entries of the directory: the secret is the only one.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator()), 1) << "no draft is left";

    // made is still true from the first call, so this also shows that loadSecret sets it to false
    // when it reads an existing file.
    const auto again = loadSecret(path.string(), made, error);
    ASSERT_TRUE(again) << error;
    EXPECT_FALSE(made);
    EXPECT_EQ(*again, *secret);
    const auto other = loadSecret((dir_ / "other.secret").string(), made, error);
    ASSERT_TRUE(other) << error;
    EXPECT_NE(*other, *secret) << "each new secret is random";
}

TEST_F(SecretFileTest, ABadSecretFileIsRefusedAndLeftAsItIs) {
    // Just long enough, so that in the cases with an open mode nothing but the mode is wrong.
    // Without its first byte it is one too short.
    const std::string bytes(kSecretBytes, 'q');
    fs::create_directories(dir_ / "folder");
    // A link to itself exists but cannot be followed, so it must be reported as unreadable and not
    // be taken for a missing file.
    fs::create_symlink("loop.secret", dir_ / "loop.secret");
    // The mode perms::none marks the cases for which the loop writes no file: the folder and the
    // link are made above, and the last path has no parent directory.
    const struct {
        const char* name;
        std::string bytes;
        fs::perms mode;
        std::string says;
    } cases[] = {
        {"empty.secret", "", fs::perms(0600), "is empty"},
        {"short.secret", bytes.substr(1), fs::perms(0600), "holds 31 bytes; a secret needs at least 32"},
        {"group.secret", bytes, fs::perms(0640), "open to its group or others (mode 0640)"},
        {"world.secret", bytes, fs::perms(0604), "open to its group or others (mode 0604)"},
        {"group-writable.secret", bytes, fs::perms(0620), "open to its group or others (mode 0620)"},
        {"folder", "", fs::perms::none, "is not a plain file"},
        {"loop.secret", "", fs::perms::none, "cannot read the secret file"},
        {"no/such/folder.secret", "", fs::perms::none, "cannot make the secret file"},
    };
    for (const auto& c : cases) {
        const fs::path path = dir_ / c.name;
        if (c.mode != fs::perms::none) write(path, c.bytes, c.mode);
        // Starts as true, so that a refusal has to set it to false.
        bool made = true;
        std::string error;
        EXPECT_FALSE(loadSecret(path.string(), made, error)) << c.name;
        EXPECT_FALSE(made) << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
        EXPECT_NE(error.find(path.string()), std::string::npos) << c.name << ": " << error;
        // An empty text is found in every string, so the case without bytes is left out.
        if (!c.bytes.empty()) {
            EXPECT_EQ(error.find(c.bytes), std::string::npos) << "the error quotes the secret";
        }
        // The file must be neither filled up nor have its mode tightened by the refusal.
        if (c.mode != fs::perms::none) {
            EXPECT_EQ(contents(path), c.bytes) << c.name;
            EXPECT_EQ(fs::status(path).permissions(), c.mode) << c.name;
        }
    }
    EXPECT_FALSE(fs::exists(dir_ / "no")) << "nothing is made where the secret cannot be";
}

}  // namespace
}  // namespace ot::server
