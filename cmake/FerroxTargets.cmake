# Helpers shared by every subsystem folder.

# The build runs the programs it has just linked (generators, seed writers)
# through this, which starts one again while its file is still open for
# writing ("Text file busy") rather than failing the build.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(FERROX_RUN_BUILT_PROGRAM "${Python3_EXECUTABLE}" "${PROJECT_SOURCE_DIR}/cmake/run-built-program")

# Our own libraries that the programs load when first needed (not linked)
# are built in this folder below the build tree, which the binaries of the
# build have in their run path (what the build delivers has its own), and
# installed in the same folder below the prefix.
set(FERROX_LIBRARY_SUBDIR lib/oskel-varden)
set(FERROX_LIBRARY_DIR "${PROJECT_BINARY_DIR}/${FERROX_LIBRARY_SUBDIR}")
set(CMAKE_BUILD_RPATH "${FERROX_LIBRARY_DIR}")

# Every test runs with a display that cannot exist: without a DISPLAY, JUCE's
# GUI would connect to :0, which may be the virtual display of a GUI test
# running beside (X ends every client of a server that goes away). GUI tests
# and process checks start a display of their own, which replaces it.
set(FERROX_TEST_DISPLAY "DISPLAY=:65535")
set(FERROX_TEST_TMPDIR "${CMAKE_BINARY_DIR}/test-tmp")

# ferrox_set_test_environment(<test>... [ENVIRONMENT <VAR=VALUE>...])
# The environment of tests registered with add_test: the impossible display,
# the tests' temporary folder and the given variables.
function(ferrox_set_test_environment)
  cmake_parse_arguments(ARG "" "" "ENVIRONMENT" ${ARGN})
  set(_environment "${FERROX_TEST_DISPLAY}" "FERROX_TEST_TMPDIR=${FERROX_TEST_TMPDIR}" ${ARG_ENVIRONMENT})
  set_tests_properties(${ARG_UNPARSED_ARGUMENTS} PROPERTIES ENVIRONMENT "${_environment}")
endfunction()

# The properties of discovered GoogleTest tests. gtest_discover_tests splits
# list values apart, so each property holds one value: the display in
# ENVIRONMENT, the temporary folder as a modification.
set(FERROX_DISCOVERED_TEST_PROPERTIES
  ENVIRONMENT "${FERROX_TEST_DISPLAY}"
  ENVIRONMENT_MODIFICATION "FERROX_TEST_TMPDIR=set:${FERROX_TEST_TMPDIR}")

# ferrox_add_library(<name> [DIRECTORIES <dir>...] [EXCLUDE <dir>...] [LIBS <lib>...] [JUCE])
# Builds a static library from every .cpp/.h below the given directories
# (relative to the calling folder; default: the calling folder itself),
# leaving out the EXCLUDE folders (libraries of their own).
function(ferrox_add_library name)
  cmake_parse_arguments(ARG "JUCE" "" "DIRECTORIES;EXCLUDE;LIBS" ${ARGN})
  if(NOT ARG_DIRECTORIES)
    set(ARG_DIRECTORIES ".")
  endif()
  set(_sources)
  foreach(_d IN LISTS ARG_DIRECTORIES)
    file(GLOB_RECURSE _found CONFIGURE_DEPENDS
      "${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.cpp"
      "${CMAKE_CURRENT_SOURCE_DIR}/${_d}/*.h")
    list(APPEND _sources ${_found})
  endforeach()
  foreach(_x IN LISTS ARG_EXCLUDE)
    list(FILTER _sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/(\\./)?${_x}/")
  endforeach()
  add_library(${name} STATIC ${_sources})
  target_link_libraries(${name} PUBLIC Ferrox::options ${ARG_LIBS})
  # The fuzzing build guides its search by the coverage of the code that
  # reads and decides, not of the circuit models' sample loops: those run
  # alike for every input, and their counters would slow every sample.
  # The folder is taken below the checkout, whose own path may hold "models".
  file(RELATIVE_PATH _in_tree "${PROJECT_SOURCE_DIR}" "${CMAKE_CURRENT_SOURCE_DIR}")
  if(FERROX_FUZZ AND _in_tree MATCHES "(^|/)(dsp/toolkit|models)(/|$)")
    target_compile_options(${name} PRIVATE -fno-sanitize=fuzzer-no-link)
  endif()
  if(ARG_JUCE)
    target_link_libraries(${name} PUBLIC Ferrox::juce_headers)
  endif()
endfunction()

# ferrox_link_juce(<program> <compiled JUCE library>)
# Links the program with that compiled JUCE, placed after every library of
# ours that uses JUCE's headers.
function(ferrox_link_juce name juce_library)
  set_target_properties(${name} PROPERTIES FERROX_JUCE_LIBRARY ${juce_library})
  target_link_libraries(${name} PRIVATE ${juce_library})
endfunction()

# ferrox_add_test(<name> SOURCES <src>... [LIBS <lib>...] [JUCE] [ALLOCATION_COUNTER])
# One GoogleTest program registered with ctest. JUCE links the compiled JUCE
# modules; ALLOCATION_COUNTER replaces global operator new/delete with the
# counting versions of tests/support/AllocationCounter.h.
function(ferrox_add_test name)
  cmake_parse_arguments(ARG "JUCE;ALLOCATION_COUNTER" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ferrox_test_support ferrox_tsan_suppressions Ferrox::options GTest::gtest
    GTest::gtest_main)
  if(ARG_JUCE)
    ferrox_link_juce(${name} ferrox_juce)
  endif()
  if(ARG_ALLOCATION_COUNTER)
    target_link_libraries(${name} PRIVATE ferrox_allocation_counter)
  endif()
  # Thread hand-over stress tests carry "Stress" in their suite name; the
  # ThreadSanitizer build runs those (ctest -R Stress) and builds only the
  # programs that hold one (target ferrox_stress_tests).
  foreach(_src IN LISTS ARG_SOURCES)
    get_filename_component(_path "${_src}" ABSOLUTE)
    if(EXISTS "${_path}")
      file(STRINGS "${_path}" _stress REGEX "^TEST(_F|_P)? \\([A-Za-z0-9_]*Stress[A-Za-z0-9_]*,")
      if(_stress)
        set_property(GLOBAL APPEND PROPERTY FERROX_STRESS_TEST_PROGRAMS ${name})
        break()
      endif()
    endif()
  endforeach()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${FERROX_DISCOVERED_TEST_PROPERTIES})
endfunction()

# ferrox_add_bench(<name> SOURCES <src>... [LIBS <lib>...] [JUCE])
function(ferrox_add_bench name)
  cmake_parse_arguments(ARG "JUCE" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} Ferrox::options benchmark::benchmark benchmark::benchmark_main)
  if(ARG_JUCE)
    ferrox_link_juce(${name} ferrox_juce)
  endif()
endfunction()

# ferrox_add_gui_test(<name> SOURCES <src>... [LIBS <lib>...] [SKIN_DEPENDENCY])
# A GoogleTest program of GUI tests (tests/support/ui/GuiTestSupport.h): JUCE
# and the GUI test support linked, every test run on a virtual display of its
# own. SKIN_DEPENDENCY builds the staged resource archives first.
function(ferrox_add_gui_test name)
  cmake_parse_arguments(ARG "SKIN_DEPENDENCY" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} ferrox_gui_test_support ferrox_test_support ferrox_tsan_suppressions Ferrox::options
    GTest::gtest GTest::gtest_main)
  ferrox_link_juce(${name} ferrox_juce)
  if(ARG_SKIN_DEPENDENCY)
    add_dependencies(${name} ferrox_stage_resource_archives)
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${FERROX_XVFB_RUNNER}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    PROPERTIES ${FERROX_DISCOVERED_TEST_PROPERTIES})
endfunction()
