# The client part of the virtual DOS machine as a source list, for any build that links it:
# the Linux build beside this file and the MinGW build of the Windows program. Include this
# file, add ${DOSVM_CLIENT_SOURCES} to the target, ${DOSVM_CLIENT_INCLUDE_DIR} to its include
# path and, for Windows, link ${DOSVM_CLIENT_WIN32_LIBRARIES}. A build that makes Windows
# programs from a Linux CMake run (a custom command) takes ${DOSVM_CLIENT_WIN32_SOURCES}.
set(DOSVM_CLIENT_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DOSVM_CLIENT_COMMON_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resident_link.cpp
    ${CMAKE_CURRENT_LIST_DIR}/interrupt_call.cpp)
set(DOSVM_CLIENT_WIN32_SOURCES ${DOSVM_CLIENT_COMMON_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/platform_win32.cpp)
set(DOSVM_CLIENT_POSIX_SOURCES ${DOSVM_CLIENT_COMMON_SOURCES}
    ${CMAKE_CURRENT_LIST_DIR}/platform_posix.cpp)
if(WIN32)
    set(DOSVM_CLIENT_SOURCES ${DOSVM_CLIENT_WIN32_SOURCES})
else()
    set(DOSVM_CLIENT_SOURCES ${DOSVM_CLIENT_POSIX_SOURCES})
endif()
set(DOSVM_CLIENT_WIN32_LIBRARIES ws2_32)
