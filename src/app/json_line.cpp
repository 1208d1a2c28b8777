/*
 * Dumps a JSON value as it stands and, when that throws, dumps a copy whose strings and object
 * keys have gone through utf8::visible. The copy is built recursively, so text nested in arrays
 * and objects is reached too.
 */
#include "app/json_line.h"

#include <nlohmann/json.hpp>

#include "platform/text/utf8.h"

namespace ot {

namespace {

using nlohmann::json;

json visible(const json& value) {
    if (value.is_string()) return utf8::visible(value.get_ref<const std::string&>());
    if (value.is_array()) {
        json out = json::array();
        for (const auto& item : value) out.push_back(visible(item));
        return out;
    }
    if (value.is_object()) {
        json out = json::object();
        for (const auto& [key, item] : value.items()) out[utf8::visible(key)] = visible(item);
        return out;
    }
    // Numbers, booleans and null pass through unchanged.
    return value;
}

}  // namespace

std::string jsonLine(const json& value) {
    try {
        return value.dump();
    } catch (const json::type_error&) {
        // Only text that is not UTF-8 makes dump() throw.
        return visible(value).dump();
    }
}

}  // namespace ot
