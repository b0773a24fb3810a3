# The product's data, staged in the build tree as it is laid out below the
# common application-data folder (FERROX_COMMON_APPLICATION_DATA_DIR points
# there to run from the build), and installed from there.
set(FERROX_STAGED_DATA_DIR "${PROJECT_BINARY_DIR}/staged-data")
set(FERROX_STAGED_PRODUCT_DIR "${FERROX_STAGED_DATA_DIR}/Varro/Mirelle/Oskel Varden")
set(FERROX_STAGED_RESOURCES_DIR "${FERROX_STAGED_PRODUCT_DIR}/Resources")
set(FERROX_STAGED_CABINET_DIR "${FERROX_STAGED_RESOURCES_DIR}/Cabinet")

# Generators that stage data add their targets as dependencies of this one.
add_custom_target(ferrox_staged_data ALL)

set(FERROX_INSTALL_DATA_DIR "${CMAKE_INSTALL_PREFIX}/share" CACHE PATH
  "Where the staged data is installed: the common application-data folder")
set(FERROX_INSTALL_VST3_DIR "$ENV{HOME}/.vst3" CACHE PATH "Where the VST3 plug-in is installed")
# Before anything is installed: what each component installs is built
# (deliverables/ writes the checks; without the deliverables there are none).
install(CODE "include(\"${PROJECT_BINARY_DIR}/install-checks.cmake\" OPTIONAL)" ALL_COMPONENTS)
install(DIRECTORY "${FERROX_STAGED_DATA_DIR}/" DESTINATION "${FERROX_INSTALL_DATA_DIR}" COMPONENT data)
