# SPDX-License-Identifier: MIT
# The Windows programs of Wardmon's Wine tests, for the Windows build (windows/): the window
# helper, and the load suite's closer, which watches the mailbox in the machine's memory beside
# the boxes.
add_executable(wmctl ${CMAKE_CURRENT_LIST_DIR}/wmctl.cpp)
# The clock of the closer's and the benchmarks' time stamps (performance_clock.h).
add_library(performance_clock INTERFACE)
target_include_directories(performance_clock INTERFACE ${CMAKE_CURRENT_LIST_DIR})
add_executable(load_closer ${CMAKE_CURRENT_LIST_DIR}/load_closer.cpp)
target_link_libraries(load_closer PRIVATE win16 performance_clock)
