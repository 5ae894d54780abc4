# Tests of the line editor, the warning message page and the exception file list page. The page
# tests share the screen tests' ground: the sensor behind the interrupt call, the private
# directory with WARDEN.CFG and the expected screens.
add_executable(editor_tests editor_line_editor_test.cpp editor_pages_test.cpp
                            ${CMAKE_CURRENT_SOURCE_DIR}/screens_support.cpp)
target_link_libraries(editor_tests PRIVATE scripted_console fake_sensor screen_fixture GTest::gtest_main)
target_compile_definitions(editor_tests
    PRIVATE SCREENS_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/screens")
gtest_discover_tests(editor_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

# The property test watches the record before every key byte, through a wrapper around the
# scripted backend's key reader.
add_executable(editor_property_tests editor_property_test.cpp
                                     ${CMAKE_CURRENT_SOURCE_DIR}/screens_support.cpp)
target_link_libraries(editor_property_tests PRIVATE scripted_console fake_sensor screen_fixture GTest::gtest_main)
target_link_options(editor_property_tests PRIVATE -Wl,--wrap=_Z17backend_read_bytev)
target_compile_definitions(editor_property_tests
    PRIVATE SCREENS_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/screens")
gtest_discover_tests(editor_property_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 120)

# The real wdset in a pseudo-terminal: typed texts reach WARDEN.CFG byte for byte.
add_executable(editor_terminal_test ${CMAKE_CURRENT_SOURCE_DIR}/editor_terminal_test.cpp)
target_link_libraries(editor_terminal_test PRIVATE pty_terminal core_process GTest::gtest_main)
target_compile_definitions(editor_terminal_test PRIVATE WDSET_BINARY="$<TARGET_FILE:wdset>")
add_dependencies(editor_terminal_test wdset)
gtest_discover_tests(editor_terminal_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
