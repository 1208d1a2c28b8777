/*
 * Turns JSON objects into typed fields and typed fields back into JSON text, by name. Parsing
 * builds one immutable nlohmann tree; a reader is a shared handle on that tree plus a pointer to
 * one object in it, so readers for nested array elements keep the whole tree alive. Reads go
 * through a common lookup that treats absent and null alike, and a mismatch is recorded in the
 * reader that met it. The writer works without a tree: fields become JSON text as they are added,
 * and are joined when the text is asked for.
 */
#include "platform/net/json_record.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>
#include <system_error>
#include <utility>

namespace ot {

using Json = nlohmann::json;

// Readers point straight into this tree, so it must not change once the first reader exists; they
// hold it as const for that reason.
struct JsonRecordReader::Impl {
    Json root;
};

namespace {

// Readers carry an untyped pointer so that the header needs no nlohmann types; the pointer must be
// to a Json.
const Json& node(const void* p) { return *static_cast<const Json*>(p); }

// The field, or nullptr when absent or null (both read as "keep the default").
const Json* field(const void* object, const std::string& key) {
    const Json& o = node(object);
    // The node is an object in every reader: parseObject and the array read both check this before
    // making one.
    const auto it = o.find(key);
    if (it == o.end() || it->is_null()) return nullptr;
    return &*it;
}

// Also adds the quotes and escapes. Non-ASCII text stays as UTF-8, and the replace handler stops
// dump from throwing on malformed bytes.
std::string quoted(const std::string& text) {
    return Json(text).dump(-1, ' ', false, Json::error_handler_t::replace);
}

// Doubles below this magnitude round to a finite float (FLT_MAX plus half
// its spacing rounds up to infinity).
constexpr double kFloatLimit = 0x1.fffffe8p+127;

bool readsBack(const std::string& text, float value) {
    const char* end = text.data() + text.size();
    double wide = 0.0;
    float narrow = 0.0f;
    const auto [endWide, ecWide] = std::from_chars(text.data(), end, wide);
    const auto [endNarrow, ecNarrow] = std::from_chars(text.data(), end, narrow);
    return ecWide == std::errc() && endWide == end && ecNarrow == std::errc() && endNarrow == end &&
           std::bit_cast<std::uint32_t>(static_cast<float>(wide)) == std::bit_cast<std::uint32_t>(value) &&
           std::bit_cast<std::uint32_t>(narrow) == std::bit_cast<std::uint32_t>(value);
}

// std::to_chars writes no terminating null, so the length comes from the end pointer it returns.
std::string charsOf(const char* begin, std::to_chars_result r) {
    return std::string(begin, static_cast<const char*>(r.ptr));
}

// The shortest text that gives `value` back both when read straight as a
// float and when read as a double and then narrowed, as JSON readers
// commonly do. The shortest float form alone is not enough: of all 2^32
// floats, +-7.038531e-26 read as a double lands on a rounding midpoint
// and narrows to the neighbouring float. The double form of the value is
// exact, so it is the last resort.
std::string floatText(float value) {
    // "-0" reads back as the integer 0: the sign needs a fraction to last.
    if (value == 0.0f && std::signbit(value)) return "-0.0";
    char buffer[64];
    std::string text = charsOf(buffer, std::to_chars(buffer, buffer + sizeof buffer, value));
    if (readsBack(text, value)) return text;
    // Reached when the shortest form fails the double route. More digits move the decimal closer
    // to the float and so off the midpoint; nine significant digits are enough to tell any two
    // floats apart.
    for (int precision = 1; precision <= 9; ++precision) {
        text = charsOf(buffer, std::to_chars(buffer, buffer + sizeof buffer, value,
                                             std::chars_format::general, precision));
        if (readsBack(text, value)) return text;
    }
    return charsOf(buffer, std::to_chars(buffer, buffer + sizeof buffer, static_cast<double>(value)));
}

}  // namespace

JsonRecordReader::JsonRecordReader(std::shared_ptr<const Impl> root, const void* node)
    : root_(std::move(root)), node_(node) {}
JsonRecordReader::~JsonRecordReader() = default;
// A copy shares the tree but takes its own copy of the error, so later failures in one do not show
// in the other.
JsonRecordReader::JsonRecordReader(const JsonRecordReader&) = default;
JsonRecordReader& JsonRecordReader::operator=(const JsonRecordReader&) = default;

std::optional<JsonRecordReader> JsonRecordReader::parseObject(const std::string& text, std::string& error) {
    auto impl = std::make_shared<Impl>();
    try {
        impl->root = Json::parse(text);
    } catch (const Json::exception& e) {
        error = std::string("not valid JSON: ") + e.what();
        return std::nullopt;
    }
    if (!impl->root.is_object()) {
        error = "not a JSON object";
        return std::nullopt;
    }
    // Taken before the move below, which leaves impl empty. The tree itself stays where it is on
    // the heap, so the address remains good.
    const void* root = &impl->root;
    return JsonRecordReader(std::move(impl), root);
}

// Keeps the first failure and never clears it, so a caller can run a series of reads and check
// error() once at the end. The false is for the reads to pass on.
bool JsonRecordReader::fail(const std::string& key, const char* expected) {
    if (error_.empty()) error_ = "field \"" + key + "\": expected " + expected;
    return false;
}

bool JsonRecordReader::read(const std::string& key, std::string& out) {
    const Json* v = field(node_, key);
    if (!v) return true;
    if (!v->is_string()) return fail(key, "a string");
    out = v->get<std::string>();
    return true;
}

bool JsonRecordReader::read(const std::string& key, double& out) {
    const Json* v = field(node_, key);
    if (!v) return true;
    // Integers count as numbers too: 5 is read as 5.0.
    if (!v->is_number()) return fail(key, "a number");
    const double d = v->get<double>();
    if (!std::isfinite(d)) return fail(key, "a finite number");
    out = d;
    return true;
}

bool JsonRecordReader::read(const std::string& key, float& out) {
    // Checked here as well because the double read also returns true for an absent field; without
    // this, the 0.0 in d would overwrite the caller's default.
    if (!field(node_, key)) return true;
    double d = 0.0;
    if (!read(key, d)) return false;
    if (std::fabs(d) >= kFloatLimit) return fail(key, "a number in the range of a float");
    out = static_cast<float>(d);
    return true;
}

bool JsonRecordReader::read(const std::string& key, std::int32_t& out) {
    const Json* v = field(node_, key);
    if (!v) return true;
    constexpr auto lo = std::numeric_limits<std::int32_t>::min();
    constexpr auto hi = std::numeric_limits<std::int32_t>::max();
    // nlohmann stores non-negative integers as unsigned, and is_number_integer is true for those
    // as well, so this case must come first. Read as signed, 18446744073709551615 would turn into
    // -1 and pass the range check.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) return fail(key, "a 32-bit integer");
        out = static_cast<std::int32_t>(u);
        return true;
    }
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (i < lo || i > hi) return fail(key, "a 32-bit integer");
        out = static_cast<std::int32_t>(i);
        return true;
    }
    if (v->is_number_float()) {
        // 5.0 and 5e0 are the same JSON number as 5.
        const double d = v->get<double>();
        // The range is checked before the cast, which is undefined for values that do not fit. 5.5
        // fails on its fraction and 3e9 on its size.
        if (!std::isfinite(d) || d != std::trunc(d) || d < lo || d > hi) return fail(key, "a 32-bit integer");
        out = static_cast<std::int32_t>(d);
        return true;
    }
    return fail(key, "a 32-bit integer");
}

bool JsonRecordReader::read(const std::string& key, bool& out) {
    const Json* v = field(node_, key);
    if (!v) return true;
    if (!v->is_boolean()) return fail(key, "true or false");
    out = v->get<bool>();
    return true;
}

bool JsonRecordReader::read(const std::string& key, std::vector<JsonRecordReader>& out) {
    const Json* v = field(node_, key);
    if (!v) return true;
    if (!v->is_array()) return fail(key, "an array of objects");
    // Collected aside, so that a bad element halfway leaves the caller's vector untouched. On
    // success the old contents are replaced, not extended.
    std::vector<JsonRecordReader> elements;
    elements.reserve(v->size());
    for (const Json& e : *v) {
        if (!e.is_object()) return fail(key, "an array of objects");
        elements.push_back(JsonRecordReader(root_, &e));
    }
    out = std::move(elements);
    return true;
}

// True for a field that is present but null, although read() treats that one as absent.
bool JsonRecordReader::has(const std::string& key) const { return node(node_).contains(key); }

// The names come in sorted order, not document order, because nlohmann::json keeps objects in a
// std::map.
std::vector<std::string> JsonRecordReader::keys() const {
    std::vector<std::string> result;
    for (const auto& [k, v] : node(node_).items()) result.push_back(k);
    return result;
}

// Fields are kept as ready JSON text: nlohmann writes a float as the double
// it widens to (0.1f becomes 0.10000000149011612), while the shortest float
// form is what the server and the logs should see.
struct JsonRecordWriter::Impl {
    // Keys are stored raw and quoted in text(); a key added twice is written twice.
    std::vector<std::pair<std::string, std::string>> fields;
};

JsonRecordWriter::JsonRecordWriter() : impl_(std::make_unique<Impl>()) {}
JsonRecordWriter::~JsonRecordWriter() = default;
// Deep copy, unlike the reader's. With no move operations declared, moving a writer copies it too,
// so impl_ is never null.
JsonRecordWriter::JsonRecordWriter(const JsonRecordWriter& other)
    : impl_(std::make_unique<Impl>(*other.impl_)) {}
JsonRecordWriter& JsonRecordWriter::operator=(const JsonRecordWriter& other) {
    if (this != &other) *impl_ = *other.impl_;
    return *this;
}

JsonRecordWriter& JsonRecordWriter::add(const std::string& key, const std::string& value) {
    impl_->fields.emplace_back(key, quoted(value));
    return *this;
}

// Without this overload a string literal would pick the bool one, since pointer to bool is a
// built-in conversion and beats the one to std::string. Null is written as "".
JsonRecordWriter& JsonRecordWriter::add(const std::string& key, const char* value) {
    return add(key, std::string(value ? value : ""));
}

JsonRecordWriter& JsonRecordWriter::add(const std::string& key, float value) {
    impl_->fields.emplace_back(key, std::isfinite(value) ? floatText(value) : std::string("null"));
    return *this;
}

JsonRecordWriter& JsonRecordWriter::add(const std::string& key, std::int32_t value) {
    impl_->fields.emplace_back(key, std::to_string(value));
    return *this;
}

JsonRecordWriter& JsonRecordWriter::add(const std::string& key, bool value) {
    impl_->fields.emplace_back(key, value ? "true" : "false");
    return *this;
}

// The nested objects are turned into text now, so later changes to those writers do not show here.
// An empty vector gives [].
JsonRecordWriter& JsonRecordWriter::add(const std::string& key,
                                        const std::vector<JsonRecordWriter>& objects) {
    std::string text = "[";
    for (std::size_t i = 0; i < objects.size(); ++i) {
        if (i) text += ',';
        text += objects[i].text();
    }
    text += ']';
    impl_->fields.emplace_back(key, std::move(text));
    return *this;
}

// Adding "n" as 5 and then "b" as true gives {"n":5,"b":true}. The stored fields are left alone,
// so more can be added afterwards.
std::string JsonRecordWriter::text() const {
    std::string text = "{";
    bool first = true;
    for (const auto& [key, value] : impl_->fields) {
        if (!first) text += ',';
        first = false;
        text += quoted(key);
        text += ':';
        text += value;
    }
    text += '}';
    return text;
}

}  // namespace ot
