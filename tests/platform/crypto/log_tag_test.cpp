#include "platform/crypto/log_tag.h"

#include <gtest/gtest.h>

namespace ot::crypto {
namespace {

// The first 8 hex digits of SHA-256 (the digests of FIPS 180-2's examples
// and of the empty text), so a tag in a log can be checked by hand.
TEST(LogTag, IsTheStartOfTheIdsSha256) {
    const std::pair<const char*, const char*> cases[] = {
        {"abc", "ba7816bf"},
        {"", "e3b0c442"},
        {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", "248d6a61"},
    };
    for (const auto& [id, tag] : cases) EXPECT_EQ(logTag(id), tag) << '"' << id << '"';
}

}  // namespace
}  // namespace ot::crypto
