# The version the programs print: the project's, and `git describe` of the
# source tree when it is a git checkout. Regenerated at every build, written
# only when it changed, so a new commit rebuilds the few files that show it.
if(CMAKE_SCRIPT_MODE_FILE)
  set(describe "")
  find_program(GIT git)
  if(GIT)
    execute_process(COMMAND "${GIT}" -C "${SOURCE_DIR}" describe --always --dirty --tags
                    OUTPUT_VARIABLE describe OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
    if(failed)
      set(describe "")
    endif()
  endif()
  string(CONCAT text "// Generated at build time by cmake/BuildVersion.cmake.\n#pragma once\n"
           "#define PROJECT_VERSION_TEXT \"${VERSION}\"\n#define GIT_DESCRIBE_TEXT \"${describe}\"\n")
  if(EXISTS "${OUTPUT}")
    file(READ "${OUTPUT}" old)
  endif()
  if(NOT old STREQUAL text)
    file(WRITE "${OUTPUT}" "${text}")
  endif()
  return()
endif()

set(BUILD_VERSION_HEADER "${PROJECT_BINARY_DIR}/generated/build_version.h")
add_custom_target(build_version_header
  COMMAND "${CMAKE_COMMAND}" -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DVERSION=${PROJECT_VERSION}
          -DOUTPUT=${BUILD_VERSION_HEADER} -P "${PROJECT_SOURCE_DIR}/cmake/BuildVersion.cmake"
  BYPRODUCTS "${BUILD_VERSION_HEADER}"
  COMMENT "Build version"
  VERBATIM)
# Programs that print their version link this and include "build_version.h".
add_library(build_version INTERFACE)
target_include_directories(build_version INTERFACE "${PROJECT_BINARY_DIR}/generated")
add_dependencies(build_version build_version_header)
