# Writes OUT, the header that names the build: the project's VERSION and,
# when SOURCE_DIR is a git checkout, its commit (with "-dirty" when files
# differ from it). Run at every build; the header is only rewritten when
# what it says changes, so nothing rebuilds for nothing.
#   cmake -DVERSION=1.2.3 -DSOURCE_DIR=... -DOUT=.../overtake_version.h -P version.cmake
set(commit "")
find_package(Git QUIET)
if(GIT_FOUND)
  execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --show-toplevel
    OUTPUT_VARIABLE top OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE not_git ERROR_QUIET)
  # Only the checkout of this source tree, not one that merely holds it.
  if(NOT not_git)
    file(REAL_PATH "${top}" top)
    file(REAL_PATH "${SOURCE_DIR}" source)
  endif()
  if(NOT not_git AND top STREQUAL source)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} rev-parse --short=12 HEAD
      OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
    execute_process(COMMAND ${GIT_EXECUTABLE} -C ${SOURCE_DIR} diff --quiet HEAD --
      RESULT_VARIABLE dirty ERROR_QUIET)
    if(commit AND dirty)
      string(APPEND commit "-dirty")
    endif()
  endif()
endif()
set(line "${VERSION}")
if(commit)
  string(APPEND line " (commit ${commit})")
endif()
string(CONCAT text "#pragma once\n// Written by the build (cmake/version.cmake); not in the source tree.\n\n"
                "// The project's version, and the commit it was built from when built from git.\n"
                "inline constexpr char kOvertakeVersion[] = \"${line}\";\n")
if(EXISTS "${OUT}")
  file(READ "${OUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUT}" "${text}")
endif()
