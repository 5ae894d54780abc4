# The client part of the virtual DOS machine as a source list, for any build that links it:
# the Linux build below and the MinGW build of the Windows program (include this file, then
# add ${DOSVM_CLIENT_SOURCES} to the target and ${DOSVM_CLIENT_INCLUDE_DIR} to its include
# path, and link ${DOSVM_CLIENT_WIN32_LIBRARIES} when building for Windows).
set(DOSVM_CLIENT_INCLUDE_DIR ${CMAKE_CURRENT_LIST_DIR})
set(DOSVM_CLIENT_SOURCES
    ${CMAKE_CURRENT_LIST_DIR}/machine.cpp
    ${CMAKE_CURRENT_LIST_DIR}/wire.cpp
    ${CMAKE_CURRENT_LIST_DIR}/resident_link.cpp
    ${CMAKE_CURRENT_LIST_DIR}/interrupt_call.cpp)
if(WIN32)
    list(APPEND DOSVM_CLIENT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_win32.cpp)
else()
    list(APPEND DOSVM_CLIENT_SOURCES ${CMAKE_CURRENT_LIST_DIR}/platform_posix.cpp)
endif()
set(DOSVM_CLIENT_WIN32_LIBRARIES ws2_32)
