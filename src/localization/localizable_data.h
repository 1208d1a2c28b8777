#pragma once
// The record kept in the localization cache file, and its byte encoding.
//
// File layout (integers are unsigned 32-bit little-endian):
//
//   magic     8 bytes  "OTREC\r\n\x1A" (an Overtake record file; the CR LF and
//                      Ctrl-Z catch files mangled by text-mode copies)
//   version   u32      kLocalizableDataVersion
//   type      u32 length + bytes, the record's type name ("LocalizableData")
//   count     u32      number of entries
//   entries   count x (key: u32 length + bytes, text: u32 length + bytes),
//             written in ascending key order; a repeated key is rejected
//   checksum  u32      FNV-1a (32 bit) of every byte before it
//
// Nothing may follow the checksum. Keys and texts are raw bytes: any byte,
// "=" and line breaks included, survives a round trip.

#include <cstdint>
#include <map>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ot {

// The localized texts by key, as the localization store holds them.
using LocalizableTable = std::map<std::string, std::string>;

struct LocalizableData {
    LocalizableTable Localizables;
};

inline constexpr std::string_view kRecordFileMagic{"OTREC\r\n\x1A", 8};
inline constexpr std::uint32_t kLocalizableDataVersion = 1;
inline constexpr std::string_view kLocalizableDataType = "LocalizableData";

// Thrown when bytes are not a well-formed LocalizableData record; the
// message says what is wrong with them.
class LocalizableDataError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The file bytes of a LocalizableData record holding `localizables`.
// Throws LocalizableDataError if a key or text is too long to encode.
[[nodiscard]] std::string encodeLocalizableData(const LocalizableTable& localizables);

// Decodes file bytes written by encodeLocalizableData. Throws
// LocalizableDataError for empty, truncated, corrupt or foreign bytes; never
// reads outside `bytes`.
[[nodiscard]] LocalizableData decodeLocalizableData(std::string_view bytes);

}  // namespace ot
