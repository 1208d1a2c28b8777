#pragma once
// JSON objects read and written by field name, for the records that travel
// over the network.
//
// Reading is strict about types and lenient about presence: a field that is
// absent (or null) leaves the target at its default and is not an error; a
// field of the wrong type (a string where a number belongs, a fraction or an
// out-of-range number where a 32-bit integer belongs, a non-finite number) is
// a reading error; fields the record does not know are ignored.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace ot {

class JsonRecordReader {
public:
    ~JsonRecordReader();
    JsonRecordReader(const JsonRecordReader&);
    JsonRecordReader& operator=(const JsonRecordReader&);

    // Parses `text` as one JSON object; nullopt with `error` filled when it
    // is not valid JSON or not an object.
    static std::optional<JsonRecordReader> parseObject(const std::string& text, std::string& error);

    // Each read returns false and fills error() on a wrong type; true when
    // the field was read or is absent (the target is then untouched).
    bool read(const std::string& key, std::string& out);
    bool read(const std::string& key, float& out);
    bool read(const std::string& key, double& out);
    bool read(const std::string& key, std::int32_t& out);
    bool read(const std::string& key, bool& out);
    // An array of objects; each element must be an object.
    bool read(const std::string& key, std::vector<JsonRecordReader>& out);

    [[nodiscard]] bool has(const std::string& key) const;
    [[nodiscard]] std::vector<std::string> keys() const;
    // The first reading error, "" when none.
    [[nodiscard]] const std::string& error() const { return error_; }

    struct Impl;

private:
    explicit JsonRecordReader(std::shared_ptr<const Impl> root, const void* node);
    bool fail(const std::string& key, const char* expected);
    std::shared_ptr<const Impl> root_;
    const void* node_ = nullptr;
    std::string error_;
};

class JsonRecordWriter {
public:
    JsonRecordWriter();
    ~JsonRecordWriter();
    JsonRecordWriter(const JsonRecordWriter&);
    JsonRecordWriter& operator=(const JsonRecordWriter&);

    // Fields are written in the order they are added.
    JsonRecordWriter& add(const std::string& key, const std::string& value);
    JsonRecordWriter& add(const std::string& key, const char* value);
    // Written in the shortest form that reads back to the same float, also
    // when read as a double and then narrowed to float. A non-finite value
    // (JSON has none) is written as null, which reads back as absent.
    JsonRecordWriter& add(const std::string& key, float value);
    JsonRecordWriter& add(const std::string& key, std::int32_t value);
    JsonRecordWriter& add(const std::string& key, bool value);
    JsonRecordWriter& add(const std::string& key, const std::vector<JsonRecordWriter>& objects);

    // The object as compact UTF-8 JSON text ("{}" when empty). Text that is
    // not valid UTF-8 is written with the bad bytes replaced, never thrown.
    [[nodiscard]] std::string text() const;

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace ot
