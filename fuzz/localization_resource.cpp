// A language's text resource, as a translator might hand it in.
//
// Properties: every entry read has a non-empty key, and key and text are
// trimmed and hold no "=" and no line break; the table written back as a
// resource reads as the same table; the table survives the cache file's
// encoding unchanged.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "localization/localizable_data.h"
#include "localization/localization_manager.h"

namespace {

constexpr std::string_view kWhiteSpace = " \t\v\f\r\n";

bool trimmed(std::string_view s) {
    return s.empty() || (kWhiteSpace.find(s.front()) == std::string_view::npos &&
                         kWhiteSpace.find(s.back()) == std::string_view::npos);
}

bool holdsNoBreakOrEquals(std::string_view s) { return s.find_first_of("=\r\n") == std::string_view::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const ot::LocalizableTable table = ot::LocalizationManager::parseResource(ot::fuzz::bytesOf(data, size));

    // A byte order mark in front, so a key that itself starts with one stays whole.
    std::string resource = "\xEF\xBB\xBF";
    for (const auto& [key, text] : table) {
        ot::fuzz::check(!key.empty(), "every entry has a key");
        ot::fuzz::check(trimmed(key) && trimmed(text), "keys and texts are trimmed");
        ot::fuzz::check(holdsNoBreakOrEquals(key) && holdsNoBreakOrEquals(text),
                        "keys and texts hold no \"=\" and no line break");
        resource += key + "=" + text + "\n";
    }
    ot::fuzz::check(ot::LocalizationManager::parseResource(resource) == table,
                    "the table written as a resource reads back the same");
    ot::fuzz::check(ot::decodeLocalizableData(ot::encodeLocalizableData(table)).Localizables == table,
                    "the table survives the cache file");
    return 0;
}
