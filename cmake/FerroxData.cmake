# The product's data, staged in the build tree as it is laid out below the
# common application-data folder (FERROX_COMMON_APPLICATION_DATA_DIR points
# there to run from the build), and installed from there.
set(FERROX_STAGED_DATA_DIR "${PROJECT_BINARY_DIR}/staged-data")
set(FERROX_STAGED_PRODUCT_DIR "${FERROX_STAGED_DATA_DIR}/Varro/Mirelle/Oskel Varden")
set(FERROX_STAGED_RESOURCES_DIR "${FERROX_STAGED_PRODUCT_DIR}/Resources")
set(FERROX_STAGED_CABINET_DIR "${FERROX_STAGED_RESOURCES_DIR}/Cabinet")

# Generators that stage data add their targets as dependencies of this one.
add_custom_target(ferrox_staged_data ALL)

# Every destination follows the prefix given at install time
# (cmake --install <build> --prefix <prefix>): the data in <prefix>/share,
# the program in <prefix>/bin, the plug-in in <prefix>/lib/vst3 (or in the
# folder FERROX_INSTALL_VST3_DIR names in the install's environment).
# Folders chosen at configure time would hold the configuring user's home.
# Trees configured before keep the old settings in their cache: dropped, and
# named when someone had chosen a folder of their own.
set(_old_settings FERROX_INSTALL_DATA_DIR FERROX_INSTALL_VST3_DIR)
set(_old_defaults "${CMAKE_INSTALL_PREFIX}/share" "$ENV{HOME}/.vst3")
foreach(_old _default IN ZIP_LISTS _old_settings _old_defaults)
  if(DEFINED CACHE{${_old}})
    if(NOT "$CACHE{${_old}}" STREQUAL "${_default}")
      message(WARNING "${_old} is no longer a build setting: the data goes to <prefix>/share and the plug-in "
        "to <prefix>/lib/vst3, or where FERROX_INSTALL_VST3_DIR in the environment of cmake --install says.")
    endif()
    unset(${_old} CACHE)
  endif()
endforeach()
set(FERROX_INSTALL_DATA_SUBDIR share)
# Before anything is installed: what each component installs is built
# (deliverables/ writes the checks; without the deliverables there are none).
install(CODE "include(\"${PROJECT_BINARY_DIR}/install-checks.cmake\" OPTIONAL)" ALL_COMPONENTS)
install(DIRECTORY "${FERROX_STAGED_DATA_DIR}/" DESTINATION "${FERROX_INSTALL_DATA_SUBDIR}" COMPONENT data)
