# Installs the VST3 bundle, run by cmake --install (see deliverables/):
#   FERROX_VST3_BUNDLE: the built bundle
#   FERROX_INSTALL_DATA_SUBDIR: the data's folder below the prefix
#   FERROX_INSTALL_RECORD_DIR: a folder of the build tree for the record
# The bundle goes to <prefix>/lib/vst3, or to the folder that the variable
# FERROX_INSTALL_VST3_DIR of the environment names (a relative one below the
# prefix). Its Contents/Resources/data-folder.txt then holds the absolute
# path of the installed data, without DESTDIR, for the plug-in to find it.
if(NOT "$ENV{FERROX_INSTALL_VST3_DIR}" STREQUAL "")
  set(_vst3_dir "$ENV{FERROX_INSTALL_VST3_DIR}")
  if(NOT IS_ABSOLUTE "${_vst3_dir}")
    set(_vst3_dir "${CMAKE_INSTALL_PREFIX}/${_vst3_dir}")
  endif()
else()
  set(_vst3_dir "${CMAKE_INSTALL_PREFIX}/lib/vst3")
endif()
file(INSTALL DESTINATION "${_vst3_dir}" TYPE DIRECTORY FILES "${FERROX_VST3_BUNDLE}" USE_SOURCE_PERMISSIONS)

get_filename_component(_bundle_name "${FERROX_VST3_BUNDLE}" NAME)
file(WRITE "${FERROX_INSTALL_RECORD_DIR}/data-folder.txt" "${CMAKE_INSTALL_PREFIX}/${FERROX_INSTALL_DATA_SUBDIR}\n")
file(INSTALL DESTINATION "${_vst3_dir}/${_bundle_name}/Contents/Resources" TYPE FILE
  FILES "${FERROX_INSTALL_RECORD_DIR}/data-folder.txt")
