# Project-wide compiler settings.
add_library(ferrox_options INTERFACE)
add_library(Ferrox::options ALIAS ferrox_options)
target_include_directories(ferrox_options INTERFACE "${PROJECT_SOURCE_DIR}")
target_compile_options(ferrox_options INTERFACE
  -Wall -Wextra -Wno-unused-parameter
  # Lane vectors (four doubles) pass by value between functions of one build.
  -Wno-psabi
  # Numerical rules rely on exact IEEE evaluation.
  -fno-fast-math -ffp-contract=off
  # GCC 12's basic-block vectoriser drops the rounding of adjacent
  # double-to-float-to-double round trips when it pairs them into one vector.
  -fno-tree-slp-vectorize)

if(FERROX_SANITIZE)
  string(REPLACE "," ";" _sanitizers "${FERROX_SANITIZE}")
  foreach(_s IN LISTS _sanitizers)
    add_compile_options(-fsanitize=${_s})
    add_link_options(-fsanitize=${_s})
  endforeach()
  add_compile_options(-fno-omit-frame-pointer)
  if("undefined" IN_LIST _sanitizers)
    add_compile_options(-fno-sanitize-recover=undefined)
  endif()
endif()

# Fuzzing build (clang): every object carries libFuzzer's coverage
# instrumentation; the fuzz targets link libFuzzer itself (tests/fuzz).
option(FERROX_FUZZ "Instrument for libFuzzer and build the fuzz targets (clang)" OFF)
if(FERROX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "FERROX_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Linked programs keep their debug information compressed: a test program
# carries the whole of JUCE, and a build holds many of them.
include(CheckLinkerFlag)
check_linker_flag(CXX "-Wl,--compress-debug-sections=zlib" FERROX_LINKER_COMPRESSES_DEBUG)
if(FERROX_LINKER_COMPRESSES_DEBUG)
  add_link_options("-Wl,--compress-debug-sections=zlib")
endif()
