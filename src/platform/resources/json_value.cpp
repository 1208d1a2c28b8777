/*
 * Offers a read-only view of a parsed JSON document in which lookups never fail loudly. A value is
 * a shared pointer to the whole document plus a raw pointer to one node inside it, so children and
 * copies are cheap and keep the document alive. A missing key, a bad index or a wrong type gives
 * an empty value or the caller's fallback, which lets lookups be chained without checks.
 */
#include "platform/resources/json_value.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

namespace ot {

struct JsonValue::Impl {
    nlohmann::json doc;
};

namespace {

const nlohmann::json* node(const void* p) { return static_cast<const nlohmann::json*>(p); }

}  // namespace

JsonValue::JsonValue() = default;
JsonValue::~JsonValue() = default;
JsonValue::JsonValue(const JsonValue&) = default;
JsonValue& JsonValue::operator=(const JsonValue&) = default;
JsonValue::JsonValue(std::shared_ptr<const Impl> root, const void* n) : root_(std::move(root)), node_(n) {}

// The parser's exception stops here: the caller gets nullopt, and its message if `error` is given.
std::optional<JsonValue> JsonValue::parse(const std::string& text, std::string* error) {
    auto impl = std::make_shared<Impl>();
    try {
        impl->doc = nlohmann::json::parse(text);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
    // Taken before `impl` is moved from; moving the pointer leaves the document at the same
    // address.
    const void* rootNode = &impl->doc;
    return JsonValue(std::move(impl), rootNode);
}

// An absent value and a JSON null look the same here; has() tells them apart.
bool JsonValue::isNull() const { return !node_ || node(node_)->is_null(); }
bool JsonValue::isObject() const { return node_ && node(node_)->is_object(); }
bool JsonValue::isArray() const { return node_ && node(node_)->is_array(); }
bool JsonValue::has(const std::string& key) const { return isObject() && node(node_)->contains(key); }

JsonValue JsonValue::operator[](const std::string& key) const {
    if (!has(key)) return {};
    return JsonValue(root_, &node(node_)->at(key));
}

JsonValue JsonValue::operator[](std::size_t i) const {
    if (!isArray() || i >= node(node_)->size()) return {};
    return JsonValue(root_, &node(node_)->at(i));
}

std::size_t JsonValue::size() const { return (isArray() || isObject()) ? node(node_)->size() : 0; }

std::vector<std::string> JsonValue::keys() const {
    std::vector<std::string> out;
    if (isObject())
        for (const auto& [k, v] : node(node_)->items()) out.push_back(k);
    return out;
}

double JsonValue::asNumber(double fallback) const {
    if (!node_ || !node(node_)->is_number()) return fallback;
    const double v = node(node_)->get<double>();
    return std::isfinite(v) ? v : fallback;
}

int JsonValue::asInt(int fallback) const {
    // NaN can serve as the failure mark because asNumber returns no other non-finite value. The
    // range test comes before the cast, which is undefined for values int cannot hold; fractions
    // are cut towards zero, so 3.9 gives 3 and -3.9 gives -3.
    const double v = asNumber(std::numeric_limits<double>::quiet_NaN());
    if (std::isnan(v) || v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return fallback;
    return static_cast<int>(v);
}

bool JsonValue::asBool(bool fallback) const {
    return (node_ && node(node_)->is_boolean()) ? node(node_)->get<bool>() : fallback;
}

std::string JsonValue::asString(const std::string& fallback) const {
    return (node_ && node(node_)->is_string()) ? node(node_)->get<std::string>() : fallback;
}

}  // namespace ot
