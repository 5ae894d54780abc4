# The terminal backend of the console: ncursesw, code page 437 as Unicode, terminal key decoding.
set(CURSES_NEED_NCURSES TRUE)
set(CURSES_NEED_WIDE TRUE)
find_package(Curses REQUIRED)

add_library(wdset_terminal_codes STATIC ${CMAKE_CURRENT_LIST_DIR}/cp437.cpp
                               ${CMAKE_CURRENT_LIST_DIR}/terminal_keys.cpp)
target_include_directories(wdset_terminal_codes PUBLIC ${CMAKE_CURRENT_LIST_DIR})

# An object library, so that the backend's functions reach every link that uses the console.
add_library(wdset_terminal OBJECT ${CMAKE_CURRENT_LIST_DIR}/terminal.cpp
                                  ${CMAKE_CURRENT_LIST_DIR}/terminal_info.cpp)
target_include_directories(wdset_terminal PUBLIC ${CMAKE_CURRENT_LIST_DIR} ${CURSES_INCLUDE_DIRS})
target_compile_definitions(wdset_terminal PRIVATE NCURSES_WIDECHAR=1 _XOPEN_SOURCE_EXTENDED=1)
target_link_libraries(wdset_terminal PUBLIC wdset_program wdset_terminal_codes ${CURSES_LIBRARIES})
