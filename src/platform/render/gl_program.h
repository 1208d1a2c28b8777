#pragma once
// Building a GL program from a vertex and a fragment shader's source, for
// the renderers. Needs the window's GL context current.

#include <epoxy/gl.h>

#include <string>

namespace ot {

// The linked program, or 0 with the compiler's or linker's message in
// `error` (the shaders are deleted either way).
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

}  // namespace ot
