#pragma once
// A read-only JSON document for game code, read by field name. Reading a
// field that is missing or of another type gives the default, never throws,
// so data files can grow without breaking older readers.

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ot {

class JsonValue {
public:
    JsonValue();  // null
    ~JsonValue();
    JsonValue(const JsonValue&);
    JsonValue& operator=(const JsonValue&);

    // Parses `text`; nullopt (and `error` filled) when it is not valid JSON.
    static std::optional<JsonValue> parse(const std::string& text, std::string* error = nullptr);

    [[nodiscard]] bool isNull() const;
    [[nodiscard]] bool isObject() const;
    [[nodiscard]] bool isArray() const;
    [[nodiscard]] bool has(const std::string& key) const;

    // The field `key` of an object; null when absent or not an object.
    [[nodiscard]] JsonValue operator[](const std::string& key) const;
    // Element `i` of an array; null when out of range or not an array.
    [[nodiscard]] JsonValue operator[](std::size_t i) const;
    // Elements of an array, fields of an object, else 0.
    [[nodiscard]] std::size_t size() const;
    [[nodiscard]] std::vector<std::string> keys() const;

    [[nodiscard]] double asNumber(double fallback = 0.0) const;
    [[nodiscard]] float asFloat(float fallback = 0.0f) const { return static_cast<float>(asNumber(fallback)); }
    [[nodiscard]] int asInt(int fallback = 0) const;
    [[nodiscard]] bool asBool(bool fallback = false) const;
    [[nodiscard]] std::string asString(const std::string& fallback = "") const;

    struct Impl;

private:
    explicit JsonValue(std::shared_ptr<const Impl> root, const void* node);
    std::shared_ptr<const Impl> root_;  // keeps the document alive
    const void* node_ = nullptr;        // a node inside it, or nullptr for null
};

}  // namespace ot
