// FNV-1a against known values ("", "a" and "foobar" are its published test vectors).

#include "platform/engine/fnv1a.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace ot::fnv1a {
namespace {

TEST(Fnv1a, HashesMatchTheReferenceValues) {
    struct Case {
        std::string_view bytes;
        std::uint32_t hash32;
        std::uint64_t hash64;
    };
    for (const Case& c : {Case{"", 0x811c9dc5u, 0xcbf29ce484222325ull}, Case{"a", 0xe40c292cu, 0xaf63dc4c8601ec8cull},
                          Case{"foobar", 0xbf9cf968u, 0x85944171f73967e8ull},
                          Case{"\xc3\xa9", 0x1e9de8c1u, 0x0ac21707b7181e01ull}}) {  // bytes above 0x7F
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(hash32(c.bytes), c.hash32);
        EXPECT_EQ(hash64(c.bytes), c.hash64);
    }
    // Fed a piece at a time, the 64-bit hash is the hash of the whole.
    EXPECT_EQ(hash64("bar", hash64("foo")), hash64("foobar"));
}

}  // namespace
}  // namespace ot::fnv1a
