# The least byte string between two terminal screens, checked by replay through libvterm.
add_library(terminal_least STATIC ${CMAKE_CURRENT_SOURCE_DIR}/terminal_least.cpp)
target_include_directories(terminal_least PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(terminal_least PUBLIC pty_terminal)

# WDSET's terminal output per key and its first frame, side by side with dialog --checklist.
add_executable(screens_terminal_bench ${CMAKE_CURRENT_SOURCE_DIR}/screens_terminal_bench.cpp)
target_link_libraries(screens_terminal_bench PRIVATE pty_terminal terminal_least)
target_compile_definitions(screens_terminal_bench PRIVATE WDSET_BINARY="$<TARGET_FILE:wdset>")
add_dependencies(screens_terminal_bench wdset)
