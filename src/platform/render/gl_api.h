#pragma once
// Which OpenGL the game window draws with. The renderer runs on either:
// desktop OpenGL 3.3 core, or OpenGL ES 3.0 (phones, and drivers without a
// desktop 3.3). Its shaders are written once for both (gl_program.h).

#include <optional>
#include <string_view>

namespace ot {

enum class GlApi {
    Auto,     // desktop 3.3 core where there is one, else ES 3.0
    Desktop,  // OpenGL 3.3 core profile
    Es,       // OpenGL ES 3.0
};

// "OpenGL 3.3 core", "OpenGL ES 3.0"; "auto" for Auto.
constexpr std::string_view glApiName(GlApi api) {
    switch (api) {
        case GlApi::Desktop: return "OpenGL 3.3 core";
        case GlApi::Es: return "OpenGL ES 3.0";
        case GlApi::Auto: break;
    }
    return "auto";
}

// The choice as the command line names it: "auto", "desktop" or "es".
constexpr std::optional<GlApi> glApiNamed(std::string_view name) {
    if (name == "auto") return GlApi::Auto;
    if (name == "desktop") return GlApi::Desktop;
    if (name == "es") return GlApi::Es;
    return std::nullopt;
}

}  // namespace ot
