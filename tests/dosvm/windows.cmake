# SPDX-License-Identifier: MIT
# The machine's client under Wine, against the Linux machine and its residents: the Windows build
# (windows/) of the machine tool that the Linux tests also build natively.
add_executable(dosvm_machine_tool ${CMAKE_CURRENT_LIST_DIR}/machine_tool.cpp)
target_link_libraries(dosvm_machine_tool PRIVATE dosvm_client)
