#pragma once
// A short stand-in for an identity in a log line (a device's push id):
// the first 8 hex digits of the id's SHA-256. The same id always gives the
// same tag, so the lines about one device can still be told apart from
// another's, but a log passed on does not give the id away.

#include <string>
#include <string_view>

namespace ot::crypto {

// 8 lower-case hex digits (the first 4 bytes of SHA-256 of `id`).
[[nodiscard]] std::string logTag(std::string_view id);

}  // namespace ot::crypto
