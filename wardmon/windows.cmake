# SPDX-License-Identifier: MIT
# Wardmon's Windows programs, for the Windows build (windows/): Wardmon over the win16 layer and
# the machine's client, and the launcher's helper that posts Wardmon's menu commands from outside.
set(here ${CMAKE_CURRENT_LIST_DIR})
add_executable(wardmon WIN32 ${here}/wardmon.cpp ${here}/mailbox_link.cpp ${here}/wardmon.rc)
# The module settings (exports, heap, stack) reach the MinGW linker as a file on its command line.
target_link_options(wardmon PRIVATE ${here}/wardmon.def)
set_target_properties(wardmon PROPERTIES LINK_DEPENDS ${here}/wardmon.def)
target_include_directories(wardmon PRIVATE ${here})
target_link_libraries(wardmon PRIVATE win16)

add_executable(wardmon_command ${here}/wardmon_command.cpp)
target_include_directories(wardmon_command PRIVATE ${here})
