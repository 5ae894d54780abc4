add_executable(pty_terminal_tests ${CMAKE_CURRENT_LIST_DIR}/pty_terminal_test.cpp)
target_link_libraries(pty_terminal_tests PRIVATE pty_terminal GTest::gtest_main)
gtest_discover_tests(pty_terminal_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)
