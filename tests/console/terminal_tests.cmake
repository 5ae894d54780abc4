# The terminal backend: its key decoder, and the demo program and wdset in a pty read back through
# libvterm.
add_executable(console_demo ${CMAKE_CURRENT_LIST_DIR}/console_demo.cpp
                            ${CMAKE_CURRENT_LIST_DIR}/demo_screen.cpp)
target_link_libraries(console_demo PRIVATE wdset_terminal)

add_executable(terminal_tests
    ${CMAKE_CURRENT_LIST_DIR}/terminal_keys_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_screen_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/pty_terminal_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/terminal_wdset_test.cpp
    ${CMAKE_CURRENT_LIST_DIR}/demo_screen.cpp)
target_link_libraries(terminal_tests PRIVATE pty_terminal scripted_console wdset_terminal_codes
                                             GTest::gtest_main)
target_compile_definitions(terminal_tests PRIVATE CONSOLE_DEMO="$<TARGET_FILE:console_demo>"
                                                  WDSET_BINARY="$<TARGET_FILE:wdset>")
add_dependencies(terminal_tests console_demo wdset)
gtest_discover_tests(terminal_tests DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

# Bytes written per key against the least for the changed cells; built, run by hand.
add_executable(console_output_bench ${CMAKE_CURRENT_LIST_DIR}/output_bench.cpp)
target_link_libraries(console_output_bench PRIVATE pty_terminal terminal_least)
target_compile_definitions(console_output_bench PRIVATE CONSOLE_DEMO="$<TARGET_FILE:console_demo>")
add_dependencies(console_output_bench console_demo)
