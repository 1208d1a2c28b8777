/*
 * Checks the form of generated version 4 UUIDs, what the UUID test accepts, and that random bytes
 * reach the whole of a large buffer.
 */
#include "platform/crypto/secure_random.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace ot::crypto {
namespace {

TEST(SecureRandom, UuidIsCanonicalLowerCaseVersion4) {
    const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    std::set<std::string> seen;
    for (int i = 0; i < 200; ++i) {
        const std::string id = uuidV4();
        EXPECT_TRUE(std::regex_match(id, form)) << id;
        seen.insert(id);
    }
    EXPECT_EQ(seen.size(), 200u);
}

TEST(SecureRandom, UuidSetsVersionAndVariantBitsWhateverTheBytes) {
    std::array<std::uint8_t, 16> ones{};
    ones.fill(0xFF);
    // The version replaces the high half of byte 6 with 4, and the variant sets the top two bits
    // of byte 8 to 10: 0xFF becomes 0xBF, and 0x00 becomes 0x80.
    EXPECT_EQ(uuidV4FromBytes(ones), "ffffffff-ffff-4fff-bfff-ffffffffffff");
    EXPECT_EQ(uuidV4FromBytes({}), "00000000-0000-4000-8000-000000000000");
}

TEST(SecureRandom, IsUuidTakesTheCanonicalFormOnly) {
    EXPECT_TRUE(isUuid(uuidV4()));
    // Upper case is accepted although uuidV4() writes lower case.
    EXPECT_TRUE(isUuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    for (const char* bad : {"", "6f9619ff8b86d011b42d00c04fc964ff", "6f9619ff-8b86-d011-b42d-00c04fc964f",
                            "6f9619ff-8b86-d011-b42d-00c04fc964ffa", "6f9619ff-8b86-d011-b42d_00c04fc964ff",
                            "6g9619ff-8b86-d011-b42d-00c04fc964ff"})
        EXPECT_FALSE(isUuid(bad)) << bad;
}

TEST(SecureRandom, FillsLargeBuffersCompletely) {
    std::vector<std::uint8_t> bytes(4096, 0);
    randomBytes(bytes);
    int zeros = 0;
    for (std::uint8_t b : bytes) zeros += b == 0;
    // The buffer starts zeroed, so 64 or more bytes left unwritten would fail.
    EXPECT_LT(zeros, 64);  // about 16 expected
}

}  // namespace
}  // namespace ot::crypto
