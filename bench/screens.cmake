# WDSET's terminal output per key and its first frame, side by side with dialog --checklist.
add_executable(screens_terminal_bench ${CMAKE_CURRENT_SOURCE_DIR}/screens_terminal_bench.cpp)
target_link_libraries(screens_terminal_bench PRIVATE pty_terminal)
target_compile_definitions(screens_terminal_bench PRIVATE WDSET_BINARY="$<TARGET_FILE:wdset>")
add_dependencies(screens_terminal_bench wdset)
