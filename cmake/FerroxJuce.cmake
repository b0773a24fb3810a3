# JUCE from the system package. Our libraries see JUCE through headers only
# (Ferrox::juce_headers); the modules are compiled once into ferrox_juce for
# every test, tool and the standalone program. The plug-in compiles its own.
# A program names the compiled JUCE it links in its FERROX_JUCE_LIBRARY
# property; every library on JUCE's headers then links it after itself.
find_package(JUCE 7.0.5 CONFIG REQUIRED)

set(FERROX_JUCE_MODULES
  juce_core juce_events juce_data_structures juce_cryptography
  juce_graphics juce_gui_basics juce_gui_extra
  juce_audio_basics juce_audio_devices juce_audio_formats
  juce_audio_processors juce_audio_utils)

set(FERROX_JUCE_DEFINITIONS
  JUCE_USE_CURL=1
  JUCE_WEB_BROWSER=0
  JUCE_USE_FLAC=0
  JUCE_USE_OGGVORBIS=0
  # libcurl is loaded on the first request (a host without it would load
  # it and its dependencies with the plug-in).
  JUCE_LOAD_CURL_SYMBOLS_LAZILY=1
  JUCE_DISPLAY_SPLASH_SCREEN=0
  JUCE_REPORT_APP_USAGE=0
  JUCE_PLUGINHOST_LADSPA=0
  JUCE_PLUGINHOST_LV2=0
  JUCE_STRICT_REFCOUNTEDPOINTER=1
  # Tests deliver posted messages with MessageManager::runDispatchLoopUntil.
  JUCE_MODAL_LOOPS_PERMITTED=1
  JUCE_SILENCE_XCODE_15_LINKER_WARNING=1)

add_library(ferrox_juce_usage INTERFACE)
target_include_directories(ferrox_juce_usage SYSTEM INTERFACE "${JUCE_MODULES_DIR}")
# VST3 hosting only where a target asks for it (FERROX_HOSTS_VST3): the
# compiled JUCE when the plug-in is built, for the plug-in's host test.
target_compile_definitions(ferrox_juce_usage INTERFACE ${FERROX_JUCE_DEFINITIONS}
  "JUCE_PLUGINHOST_VST3=$<BOOL:$<TARGET_PROPERTY:FERROX_HOSTS_VST3>>")
# The module targets' own usage requirements, without their sources.
foreach(_m IN LISTS FERROX_JUCE_MODULES)
  target_compile_definitions(ferrox_juce_usage INTERFACE
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_COMPILE_DEFINITIONS>)
  target_include_directories(ferrox_juce_usage SYSTEM INTERFACE
    $<TARGET_PROPERTY:juce::${_m},INTERFACE_INCLUDE_DIRECTORIES>)
endforeach()
target_include_directories(ferrox_juce_usage SYSTEM INTERFACE
  $<TARGET_PROPERTY:juce::pkgconfig_JUCE_IMG_LINUX_DEPS,INTERFACE_INCLUDE_DIRECTORIES>
  $<TARGET_PROPERTY:juce::pkgconfig_JUCE_CURL_LINUX_DEPS,INTERFACE_INCLUDE_DIRECTORIES>)
target_link_libraries(ferrox_juce_usage INTERFACE ${CMAKE_DL_LIBS})
find_package(Freetype REQUIRED)
target_include_directories(ferrox_juce_usage SYSTEM INTERFACE ${FREETYPE_INCLUDE_DIRS})

add_library(ferrox_juce_headers INTERFACE)
add_library(Ferrox::juce_headers ALIAS ferrox_juce_headers)
target_link_libraries(ferrox_juce_headers INTERFACE ferrox_juce_usage "$<TARGET_PROPERTY:FERROX_JUCE_LIBRARY>")

add_library(ferrox_juce STATIC)
add_library(Ferrox::juce ALIAS ferrox_juce)
set_target_properties(ferrox_juce PROPERTIES JUCE_NEEDS_CURL FALSE FERROX_HOSTS_VST3 ${FERROX_BUILD_DELIVERABLES})
foreach(_m IN LISTS FERROX_JUCE_MODULES)
  target_link_libraries(ferrox_juce PRIVATE juce::${_m})
endforeach()
target_compile_definitions(ferrox_juce PUBLIC JUCE_STANDALONE_APPLICATION=1)
# JUCE's own sources compile without warnings: they are not ours to mend.
target_compile_options(ferrox_juce PRIVATE -w)
# The standalone program plays through ALSA or JACK (libjack is loaded at run
# time); its JACK client is named after the product.
target_compile_definitions(ferrox_juce PRIVATE JUCE_ALSA=1 JUCE_JACK=1
  "JUCE_JACK_CLIENT_NAME=\"Varro Mirelle - Oskel Varden\"")
target_link_libraries(ferrox_juce
  PRIVATE juce::juce_recommended_config_flags
  PUBLIC ferrox_juce_usage
         juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
_juce_link_optional_libraries(ferrox_juce)
