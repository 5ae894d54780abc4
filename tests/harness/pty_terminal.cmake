find_package(PkgConfig REQUIRED)
pkg_check_modules(VTERM REQUIRED IMPORTED_TARGET vterm)

add_library(pty_terminal STATIC ${CMAKE_CURRENT_SOURCE_DIR}/pty_terminal.cpp)
target_include_directories(pty_terminal PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(pty_terminal PUBLIC PkgConfig::VTERM util)
