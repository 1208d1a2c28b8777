/*
 * Checks the JSON record writer and reader against each other and against literal text. Floats go
 * out through the writer, come back through the reader and must keep their bits. The literal cases
 * then pin down the exact output, the conversions a read accepts and the texts that parsing
 * refuses. Two helpers carry the round trip: one writes a single field and reads it back, the
 * other turns text into a reader and reports any parse error together with that text.
 */
#include "platform/net/json_record.h"

#include <gtest/gtest.h>

#include <bit>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace ot {
namespace {

JsonRecordReader parsed(const std::string& text) {
    std::string error;
    auto reader = JsonRecordReader::parseObject(text, error);
    EXPECT_TRUE(reader) << text << ": " << error;
    return *reader;
}

// The float as the writer puts it and the reader (a double, narrowed) takes
// it back.
float throughJson(float value, std::string* text = nullptr) {
    const std::string json = JsonRecordWriter().add("score", value).text();
    if (text) *text = json;
    // No value under test is -1, so a read that claimed success without storing anything would
    // show up in the bit comparison.
    float back = -1.0f;
    auto reader = parsed(json);
    EXPECT_TRUE(reader.read("score", back)) << json << ": " << reader.error();
    return back;
}

TEST(JsonRecord, AFloatComesBackWithTheSameBits) {
    std::vector<float> values = {0.0f, -0.0f, FLT_MIN, -FLT_MIN, FLT_MAX, -FLT_MAX, FLT_TRUE_MIN, 0.1f, 2.5f,
                                 1e-45f, 16777216.0f, 16777217.0f, 123.456f, 3.14159265f,
                                 // The two floats whose shortest form, read as a
                                 // double, narrows to the neighbouring float.
                                 std::bit_cast<float>(0x15ae43fdU), std::bit_cast<float>(0x95ae43fdU)};
    // And a spread over every exponent and sign: every 65521st bit pattern.
    for (std::uint64_t bits = 0; bits < (1ULL << 32); bits += 65521) {
        // An exponent spans 2^23 patterns, so a stride of 65521 samples each about 128 times. The
        // counter is 64 bits wide because the bound 2^32 does not fit in 32.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(bits));
        if (std::isfinite(f)) values.push_back(f);
    }
    for (const float f : values) {
        std::string text;
        const float back = throughJson(f, &text);
        // Compared as bits because == would let -0.0 come back as 0.0.
        ASSERT_EQ(std::bit_cast<std::uint32_t>(back), std::bit_cast<std::uint32_t>(f)) << text;
    }
}

TEST(JsonRecord, WritesTheShortestFloatForm) {
    // The digits must be the fewest that identify the float itself: 0.1f widened to a double would
    // need 0.10000000149011612.
    const std::vector<std::pair<float, std::string>> cases = {
        {2.5f, "2.5"}, {0.1f, "0.1"}, {12.345f, "12.345"}, {0.0f, "0"}, {1e20f, "1e+20"}, {100.0f, "100"}};
    for (const auto& [value, text] : cases)
        EXPECT_EQ(JsonRecordWriter().add("s", value).text(), "{\"s\":" + text + "}");
    // JSON has no literal for NaN, so the field is written as null.
    EXPECT_EQ(JsonRecordWriter().add("s", std::numeric_limits<float>::quiet_NaN()).text(), "{\"s\":null}");
}

TEST(JsonRecord, WritesFieldsInOrderAsValidJson) {
    JsonRecordWriter row;
    row.add("b", "x\"\\\n\x01").add("a", std::int32_t{-7}).add("c", true);
    JsonRecordWriter outer;
    outer.add("rows", std::vector<JsonRecordWriter>{row, JsonRecordWriter()})
        .add("bad",
             "\xff"
             "ok");
    // A byte that is not UTF-8 goes out as the replacement character.
    EXPECT_EQ(outer.text(), R"({"rows":[{"b":"x\"\\\n\u0001","a":-7,"c":true},{}],"bad":")"
                            "\xEF\xBF\xBD"
                            R"(ok"})");
}

TEST(JsonRecord, ReadsFieldsByNameAndRefusesWrongTypes) {
    // Each case reads "v" as a 32-bit integer, a float, a string and a
    // bool; the expectations are per type.
    const std::vector<std::pair<std::string, std::vector<bool>>> cases = {
        // json value               int    float  string bool
        {"5", {true, true, false, false}},           {"5.0", {true, true, false, false}},
        {"1.5", {false, true, false, false}},        {"2147483647", {true, true, false, false}},
        {"2147483648", {false, true, false, false}}, {"-2147483649", {false, true, false, false}},
        {"1e39", {false, false, false, false}},      {"\"5\"", {false, false, true, false}},
        {"true", {false, false, false, true}},       {"[]", {false, false, false, false}},
        {"{}", {false, false, false, false}},        {"null", {true, true, true, true}},
    };
    // An integer read goes by value and not by spelling: 5.0 passes, 1.5 and 2147483648 do not.
    // 1e39 fits a double but exceeds the largest float, about 3.4e38, so the float read refuses it
    // too.
    for (const auto& [value, expected] : cases) {
        const std::string json = R"({"v":)" + value + "}";
        std::int32_t i = 0;
        float f = 0;
        std::string s;
        bool b = false;
        EXPECT_EQ(parsed(json).read("v", i), expected[0]) << json;
        EXPECT_EQ(parsed(json).read("v", f), expected[1]) << json;
        EXPECT_EQ(parsed(json).read("v", s), expected[2]) << json;
        EXPECT_EQ(parsed(json).read("v", b), expected[3]) << json;
    }
}

TEST(JsonRecord, AbsentFieldsKeepTheirDefaultAndErrorsNameTheField) {
    auto reader = parsed(R"({"known":1,"other":{"deep":[1,2]}})");
    std::int32_t absent = 42;
    // An absent field counts as success and leaves no error; a field of the wrong type, below,
    // fails and leaves the variable alone.
    EXPECT_TRUE(reader.read("missing", absent));
    EXPECT_EQ(absent, 42);
    EXPECT_EQ(reader.error(), "");
    std::string text = "kept";
    EXPECT_FALSE(reader.read("known", text));
    EXPECT_EQ(text, "kept");
    EXPECT_NE(reader.error().find("known"), std::string::npos) << reader.error();
    std::vector<JsonRecordReader> rows;
    // One element that is no object fails the read of the whole array.
    EXPECT_FALSE(parsed(R"({"rows":[{},3]})").read("rows", rows));
}

TEST(JsonRecord, OnlyAJsonObjectParses) {
    for (const std::string text : {"", "[]", "3", "\"x\"", "{", "{\"a\":1,}", "{\"a\":\"\xff\"}", "{} {}"}) {
        std::string error;
        EXPECT_FALSE(JsonRecordReader::parseObject(text, error)) << text;
        EXPECT_FALSE(error.empty()) << text;
    }
}

}  // namespace
}  // namespace ot
