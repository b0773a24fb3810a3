# Strings, containers, variants and JSON.
ferrox_add_test(ferrox_core_array_tests SOURCES ArrayTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_string_tests SOURCES StringTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_variant_tests SOURCES VariantTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_hashmap_tests SOURCES HashMapTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_json_tests SOURCES JSONTest.cpp LIBS Ferrox::core)
ferrox_add_test(ferrox_core_string_juce_tests SOURCES StringJuceTest.cpp Utf8Test.cpp LIBS Ferrox::core JUCE)

# The committed lower-case table matches its generator's output.
find_package(Python3 COMPONENTS Interpreter)
set(FERROX_UNICODE_DATA "/usr/share/unicode/UnicodeData.txt" CACHE FILEPATH "UnicodeData.txt of the unicode-data package")
if(Python3_Interpreter_FOUND AND EXISTS "${FERROX_UNICODE_DATA}")
  add_test(NAME CaseTable.MatchesGenerator
    COMMAND Python3::Interpreter "${PROJECT_SOURCE_DIR}/tools/casetable/generate_case_table.py"
            --check "${FERROX_UNICODE_DATA}" "${PROJECT_SOURCE_DIR}/core/CaseTable.cpp")
  ferrox_set_test_environment(CaseTable.MatchesGenerator)
endif()
ferrox_add_test(ferrox_core_heapblock_tests SOURCES HeapBlockTest.cpp HeapBlockStressTest.cpp LIBS Ferrox::core)
