#include "platform/render/gl_program.h"

namespace ot {

namespace {

// Under ES a fragment shader has no default float precision, and a texture
// read defaults to lowp (Mesa then rounds the interface's blended edges a
// step apart from desktop GL). highp throughout is what desktop GL computes
// in, so both draw the same.
constexpr std::string_view kDesktopHead = "#version 330 core\n";
constexpr std::string_view kEsHead = "#version 300 es\nprecision highp float;\nprecision highp int;\nprecision highp sampler2D;\n";

GLuint compile(GLenum kind, const std::string& source, std::string& error) {
    const GLuint shader = glCreateShader(kind);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = 0;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetShaderInfoLog(shader, sizeof log, nullptr, log);
        error = log;
        glDeleteShader(shader);
        return 0;
    }
    return shader;
}

}  // namespace

GLuint buildProgram(std::string_view vertexBody, std::string_view fragmentBody, std::string_view defines,
                    std::string& error) {
    std::string head(epoxy_is_desktop_gl() ? kDesktopHead : kEsHead);
    head += defines;
    const GLuint vs = compile(GL_VERTEX_SHADER, head + std::string(vertexBody), error);
    if (!vs) return 0;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, head + std::string(fragmentBody), error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint program = glCreateProgram();
    glAttachShader(program, vs);
    glAttachShader(program, fs);
    glLinkProgram(program);
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(program, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[1024] = {};
        glGetProgramInfoLog(program, sizeof log, nullptr, log);
        error = log;
        glDeleteProgram(program);
        return 0;
    }
    return program;
}

}  // namespace ot
