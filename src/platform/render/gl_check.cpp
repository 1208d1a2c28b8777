/*
 * Drains the GL's error flags into log warnings, each giving the error's name, the work that
 * preceded it and the source position.
 */
#include "platform/render/gl_check.h"

#include <epoxy/gl.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/engine/log.h"

namespace ot {

namespace {

std::string glErrorName(GLenum code) {
    switch (code) {
        case GL_INVALID_ENUM:
            return "GL_INVALID_ENUM";
        case GL_INVALID_VALUE:
            return "GL_INVALID_VALUE";
        case GL_INVALID_OPERATION:
            return "GL_INVALID_OPERATION";
        case GL_INVALID_FRAMEBUFFER_OPERATION:
            return "GL_INVALID_FRAMEBUFFER_OPERATION";
        case GL_OUT_OF_MEMORY:
            return "GL_OUT_OF_MEMORY";
        // An unlisted code is shown as at least four hex digits, so 0x507 reads 0x0507.
        default: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "0x%04X", code);
            return hex;
        }
    }
}

}  // namespace

void logGlErrors(Log& log, const char* what, const char* file, int line) {
    std::string_view name(file);
    // Keeps only what follows the last slash; a path without one stays whole.
    if (const auto slash = name.rfind('/'); slash != std::string_view::npos) name.remove_prefix(slash + 1);
    for (int i = 0; i < kMaxGlErrors; ++i) {
        // Each call returns one flagged error and clears it, so two flagged errors take three
        // calls.
        const GLenum code = glGetError();
        if (code == GL_NO_ERROR) return;
        log.warning("GL error " + glErrorName(code) + " after " + what + " (" + std::string(name) + ":" +
                    std::to_string(line) + ")");
    }
}

}  // namespace ot
