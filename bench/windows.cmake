# SPDX-License-Identifier: MIT
# The Windows halves of Wardmon's benchmarks, for the Windows build (windows/): alert latency as
# seen from inside the Wine session, and the floor of a bare 10 ms timer window.
set(here ${CMAKE_CURRENT_LIST_DIR})
add_executable(wardmon_latency ${here}/wardmon_latency.cpp)
target_link_libraries(wardmon_latency PRIVATE win16 winmm performance_clock)
add_executable(wardmon_timer_floor WIN32 ${here}/wardmon_timer_floor.cpp)
