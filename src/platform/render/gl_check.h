#pragma once
// GL errors, checked in debug builds. OT_GL_CHECK(log, "what") after a run
// of GL calls takes every error the GL has flagged since the last check and
// logs a warning for each, naming the calls (`what`) and where the check
// stands in the source:
//
//   GL error GL_INVALID_OPERATION after drawing the sky (scene_renderer.cpp:1043)
//
// In release builds (NDEBUG) the check is nothing at all: asking the GL for
// its errors may wait for it to catch up, and the flagged errors stay where
// they are.

namespace ot {

class Log;

// What OT_GL_CHECK does in a debug build: at most kMaxGlErrors warnings, as
// a lost context may flag an error on every ask.
inline constexpr int kMaxGlErrors = 8;
void logGlErrors(Log& log, const char* what, const char* file, int line);

}  // namespace ot

#ifdef NDEBUG
#define OT_GL_CHECK(log, what) ((void)0)
#else
#define OT_GL_CHECK(log, what) ::ot::logGlErrors((log), (what), __FILE__, __LINE__)
#endif
