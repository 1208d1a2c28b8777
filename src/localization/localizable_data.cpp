/*
 * Turns a table of texts into the bytes of the cache file and back. The encoder appends field
 * after field to one string and closes it with a hash of what it has built. The decoder tests
 * magic, version and checksum first, and only then walks the type name, the count and the entries
 * through a bounds-checked reader. Malformed input ends in a LocalizableDataError, so a caller
 * never receives a partly filled table.
 */
#include "localization/localizable_data.h"

#include <cctype>
#include <limits>

#include "platform/engine/fnv1a.h"

namespace ot {

namespace {

// Shifting makes the byte order independent of the machine: 258 is written as 02 01 00 00.
void putU32(std::string& out, std::uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

void putString(std::string& out, std::string_view s) {
    // Checked before the narrowing cast, which would otherwise store a wrapped length and misalign
    // every later field.
    if (s.size() > std::numeric_limits<std::uint32_t>::max())
        throw LocalizableDataError("a localizable is too long to store in the cache");
    putU32(out, static_cast<std::uint32_t>(s.size()));
    out.append(s);
}

// Reads the record body front to back; every read checks what is left.
class Reader {
public:
    explicit Reader(std::string_view bytes) : rest_(bytes) {}

    std::uint32_t u32() {
        need(4);
        std::uint32_t value = 0;
        // The step through unsigned char prevents sign extension; a byte of 0xFF could otherwise
        // set all the higher bits too.
        for (int i = 0; i < 4; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(rest_[static_cast<std::size_t>(i)]))
                     << (8 * i);
        rest_.remove_prefix(4);
        return value;
    }
    // The result is a view into the caller's buffer, so it is valid only as long as that buffer.
    std::string_view bytes(std::size_t n) {
        need(n);
        const std::string_view out = rest_.substr(0, n);
        rest_.remove_prefix(n);
        return out;
    }
    std::string_view string() { return bytes(u32()); }
    [[nodiscard]] std::size_t left() const { return rest_.size(); }

private:
    void need(std::size_t n) const {
        if (rest_.size() < n) throw LocalizableDataError("the cache file is truncated");
    }
    std::string_view rest_;
};

// A type name from the file, fit for a log line.
std::string describeType(std::string_view type) {
    constexpr std::size_t kMaxShown = 64;
    if (type.empty() || type.size() > kMaxShown) return "an unknown kind of record";
    for (const char c : type)
        if (!std::isprint(static_cast<unsigned char>(c))) return "an unknown kind of record";
    return "a \"" + std::string(type) + "\" record";
}

}  // namespace

std::string encodeLocalizableData(const LocalizableTable& localizables) {
    if (localizables.size() > std::numeric_limits<std::uint32_t>::max())
        throw LocalizableDataError("too many localizables to store in the cache");
    std::string out(kRecordFileMagic);
    putU32(out, kLocalizableDataVersion);
    putString(out, kLocalizableDataType);
    putU32(out, static_cast<std::uint32_t>(localizables.size()));
    for (const auto& [key, text] : localizables) {
        putString(out, key);
        putString(out, text);
    }
    // The hash is computed before putU32 appends to the string, so it covers everything except
    // itself.
    putU32(out, fnv1a::hash32(out));
    return out;
}

LocalizableData decodeLocalizableData(std::string_view bytes) {
    if (bytes.empty()) throw LocalizableDataError("the cache file is empty");
    // A short file that matches the start of the magic, such as "OTR", counts as truncated; "abc"
    // counts as foreign.
    if (bytes.size() < kRecordFileMagic.size()) {
        if (kRecordFileMagic.starts_with(bytes)) throw LocalizableDataError("the cache file is truncated");
        throw LocalizableDataError("the cache file is not an Overtake record file");
    }
    if (!bytes.starts_with(kRecordFileMagic))
        throw LocalizableDataError("the cache file is not an Overtake record file");

    Reader header(bytes.substr(kRecordFileMagic.size()));
    // Read ahead of the checksum, so a file of another version is reported as such and not as
    // corrupt.
    const std::uint32_t version = header.u32();
    if (version != kLocalizableDataVersion)
        throw LocalizableDataError("the cache file has version " + std::to_string(version) +
                                   ", this game reads version " +
                                   std::to_string(kLocalizableDataVersion));

    // The checksum covers everything, so a damaged length can never send the
    // entry reader astray without being noticed first.
    constexpr std::size_t kChecksumSize = 4;
    // Below 16 bytes the checksum would overlap the version, and the later substr could start past
    // the end of the body.
    if (bytes.size() < kRecordFileMagic.size() + 4 + kChecksumSize)
        throw LocalizableDataError("the cache file is truncated");
    const std::string_view body = bytes.substr(0, bytes.size() - kChecksumSize);
    if (Reader(bytes.substr(body.size())).u32() != fnv1a::hash32(body))
        throw LocalizableDataError("the cache file is corrupt or truncated (checksum mismatch)");

    Reader in(body.substr(kRecordFileMagic.size() + 4));
    const std::string_view type = in.string();
    if (type != kLocalizableDataType)
        throw LocalizableDataError("the cache file holds " + describeType(type) + ", not a \"" +
                                   std::string(kLocalizableDataType) + "\" record");

    // With 30 bytes left, a count of 4 is refused because 30 / 8 is 3.
    const std::uint32_t count = in.u32();
    // Every entry takes at least its two lengths.
    if (count > in.left() / 8) throw LocalizableDataError("the cache file is truncated");
    LocalizableData data;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Key and text are read in separate statements because their order in the file matters.
        std::string key(in.string());
        std::string text(in.string());
        if (!data.Localizables.emplace(std::move(key), std::move(text)).second)
            throw LocalizableDataError("the cache file repeats a key");
    }
    // Leftover bytes mean that the count disagrees with the content, even though the checksum
    // matched.
    if (in.left() != 0) throw LocalizableDataError("the cache file has stray bytes after its entries");
    return data;
}

}  // namespace ot
