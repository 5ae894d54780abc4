# The Linux platform of WDSET: interrupt calls through the virtual DOS machine, the program path
# from the invocation, the folder of WARDEN.CFG, and the wdset executable.
add_library(wdset_host STATIC
    ${CMAKE_CURRENT_SOURCE_DIR}/interrupts_host.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/program_path.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/config_location.cpp)
target_include_directories(wdset_host PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(wdset_host PUBLIC wdset_program dosvm_client)

# Program paths on Linux are cut at the last '/'.
target_compile_definitions(wdset_program PUBLIC WARDEN_UNIX_PATHS)

add_executable(wdset ${CMAKE_CURRENT_SOURCE_DIR}/main.cpp)
target_link_libraries(wdset PRIVATE wdset_program wdset_terminal wdset_host)
# The C++ runtime linked in saves the loader two libraries at every start (the time to the
# first frame); the sanitizer build keeps it shared for the sanitizers' own new and delete.
if(NOT WARDEN_SANITIZE)
    target_link_options(wdset PRIVATE -static-libstdc++ -static-libgcc)
endif()
