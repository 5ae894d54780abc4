# Tests of the line editor, the warning message page and the exception file list page.
add_executable(editor_tests editor_line_editor_test.cpp)
target_link_libraries(editor_tests PRIVATE scripted_console GTest::gtest_main)
gtest_discover_tests(editor_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
