# Tests of the core library's system side: threads and locks, the heap prefault, AES-128, files,
# streams, zip archives, logging, messages, descriptor and undo history.
find_package(ZLIB REQUIRED)

ferrox_add_test(ferrox_core_thread_tests SOURCES ThreadTest.cpp HeapPrefaultTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_aes_tests SOURCES AES128Test.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_file_tests SOURCES FileTest.cpp StreamTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_file_juce_tests SOURCES FileJuceTest.cpp LIBS Ferrox::core JUCE)
ferrox_add_test(ferrox_core_zip_tests SOURCES ZipFileTest.cpp LIBS Ferrox::core ZLIB::ZLIB PkgConfig::LIBZIP)
# Reads an archive as a process of its own, for the tests without the archive
# library, with another one loaded first and with no namespace left; and
# through a library of its own that it loads and unloads again, as a host
# does a plug-in (which shares nothing with it).
add_executable(ferrox_archive_read_program ArchiveReadProgram.cpp)
target_link_libraries(ferrox_archive_read_program PRIVATE Ferrox::core ${CMAKE_DL_LIBS})
ferrox_link_juce(ferrox_archive_read_program ferrox_juce)
add_library(ferrox_archive_read_module MODULE ArchiveReadModule.cpp)
target_link_libraries(ferrox_archive_read_module PRIVATE Ferrox::core)
ferrox_link_juce(ferrox_archive_read_module ferrox_juce)
set_target_properties(ferrox_archive_read_module PROPERTIES CXX_VISIBILITY_PRESET hidden VISIBILITY_INLINES_HIDDEN ON)
target_link_options(ferrox_archive_read_module PRIVATE -Wl,--exclude-libs,ALL)
# Another archive library, with a function of a name that libzip calls.
add_library(ferrox_other_archive_library SHARED OtherArchiveLibrary.c)
add_dependencies(ferrox_core_zip_tests ferrox_archive_read_program ferrox_archive_read_module
  ferrox_other_archive_library)
target_compile_definitions(ferrox_core_zip_tests PRIVATE
  FERROX_ARCHIVE_READ_PROGRAM="$<TARGET_FILE:ferrox_archive_read_program>"
  FERROX_ARCHIVE_READ_MODULE="$<TARGET_FILE:ferrox_archive_read_module>"
  FERROX_OTHER_ARCHIVE_LIBRARY="$<TARGET_FILE:ferrox_other_archive_library>")
ferrox_add_test(ferrox_core_logger_tests SOURCES LoggerTest.cpp LIBS Ferrox::core util)
ferrox_add_test(ferrox_core_message_tests SOURCES MessageBroadcasterTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_application_tests SOURCES ApplicationDescriptorTest.cpp AbstractUndoRedoHandlerTest.cpp LIBS Ferrox::core)
