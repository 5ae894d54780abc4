# The real wdset in a pseudo-terminal with the real sensor stand-in.
add_executable(screens_terminal_test ${CMAKE_CURRENT_SOURCE_DIR}/screens_terminal_test.cpp)
target_link_libraries(screens_terminal_test PRIVATE pty_terminal core_process GTest::gtest_main)
target_compile_definitions(screens_terminal_test PRIVATE WDSET_BINARY="$<TARGET_FILE:wdset>")
add_dependencies(screens_terminal_test wdset wardsensor)
gtest_discover_tests(screens_terminal_test TEST_PREFIX screens. DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 60)
