#pragma once
// Building a GL program from a vertex and a fragment shader's source, for
// the renderers. Needs the window's GL context current.
//
// A shader's source is its body alone, written in what GLSL 3.30 core and
// GLSL ES 3.00 share: the version line (and, for ES, the precision) is put
// before it here, for the context that is current. `defines` (lines of
// #define) go between the two.

#include <epoxy/gl.h>

#include <string>
#include <string_view>

namespace ot {

// The linked program, or 0 with the compiler's or linker's message in
// `error` (the shaders are deleted either way).
GLuint buildProgram(std::string_view vertexBody, std::string_view fragmentBody, std::string_view defines,
                    std::string& error);

}  // namespace ot
