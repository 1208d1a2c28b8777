#include "platform/engine/log.h"

#include <gtest/gtest.h>

#include <string>

namespace ot {
namespace {

// A long session keeps the latest lines only, and lines not yet taken stay
// to be taken even when the oldest are dropped.
TEST(Log, KeepsTheLatestLinesOfALongSession) {
    Log log(false);
    log.info("first");
    EXPECT_EQ(log.takeNew().size(), 1u);
    for (std::size_t i = 1; i <= Log::kMaxKept; ++i) log.info("line " + std::to_string(i));
    const auto kept = log.entries();
    EXPECT_LE(kept.size(), Log::kMaxKept);
    EXPECT_FALSE(log.contains("first"));
    EXPECT_EQ(kept.back().message, "line " + std::to_string(Log::kMaxKept));
    const auto fresh = log.takeNew();
    ASSERT_FALSE(fresh.empty());
    EXPECT_EQ(fresh.back().message, kept.back().message);
    EXPECT_EQ(fresh.size(), kept.size());
    log.info("after");
    ASSERT_EQ(log.takeNew().size(), 1u);
}

// The copy on stderr is readable whatever a line holds; the line kept is
// the bytes as written.
TEST(Log, TheCopyOnStderrShowsBytesThatAreNotUtf8Escaped) {
    Log log;
    testing::internal::CaptureStderr();
    log.info("caf\xe9");
    log.warning("Старт \xff!");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[info] caf\\xe9\n[warning] Старт \\xff!\n");
    ASSERT_EQ(log.entries().size(), 2u);
    EXPECT_EQ(log.entries()[0].message, "caf\xe9");
}

}  // namespace
}  // namespace ot
