# Refuses an install whose files are not built, before anything is copied:
# included by cmake --install (through install-checks.cmake, which sets
# FERROX_INSTALL_CHECKS), or run with -P and the same variables.
#   FERROX_INSTALL_CHECKS: "<component>|<file>|<what it is>|<target>" items
#   FERROX_BUILD_DIR: the build tree, for the commands it names
set(_ferrox_unbuilt)
foreach(_check IN LISTS FERROX_INSTALL_CHECKS)
  string(REPLACE "|" ";" _check "${_check}")
  list(GET _check 0 _component)
  list(GET _check 1 _file)
  list(GET _check 2 _what)
  list(GET _check 3 _target)
  if((NOT CMAKE_INSTALL_COMPONENT OR CMAKE_INSTALL_COMPONENT STREQUAL _component) AND NOT EXISTS "${_file}")
    list(APPEND _ferrox_unbuilt "${_what} (${_file} is missing): cmake --build \"${FERROX_BUILD_DIR}\" --target ${_target}")
  endif()
endforeach()
if(_ferrox_unbuilt)
  list(JOIN _ferrox_unbuilt "\n  " _ferrox_unbuilt)
  message(FATAL_ERROR "Nothing was installed. Build first\n  ${_ferrox_unbuilt}\n"
    "or all that the install needs at once: cmake --build \"${FERROX_BUILD_DIR}\" --target "
    "ferrox_standalone_program ferrox_deliverables_VST3")
endif()
