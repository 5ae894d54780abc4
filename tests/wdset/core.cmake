# Tests of the configuration file, the sensor link, the command line and the sensor stand-in.
add_library(core_process STATIC ${CMAKE_CURRENT_SOURCE_DIR}/core_process.cpp)
target_include_directories(core_process PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
target_compile_definitions(core_process PUBLIC WARDSENSOR_BINARY="$<TARGET_FILE:wardsensor>")
add_dependencies(core_process wardsensor)

# In-process: the record and its file, the sensor link, with the scripted console.
add_executable(core_config_test
    ${CMAKE_CURRENT_SOURCE_DIR}/core_config_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_sensor_link_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_program_path_test.cpp)
target_link_libraries(core_config_test PRIVATE
    scripted_console wdset_program wdset_host core_process GTest::gtest_main)
gtest_discover_tests(core_config_test PROPERTIES TIMEOUT 60)

# End to end: the wdset and wardsensor binaries as processes.
add_executable(core_programs_test
    ${CMAKE_CURRENT_SOURCE_DIR}/core_command_line_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_startup_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/core_wardsensor_test.cpp)
target_compile_definitions(core_programs_test PRIVATE WDSET_BINARY="$<TARGET_FILE:wdset>")
target_link_libraries(core_programs_test PRIVATE core_process GTest::gtest_main)
add_dependencies(core_programs_test wdset)
gtest_discover_tests(core_programs_test PROPERTIES TIMEOUT 60)

add_executable(core_interactive_test ${CMAKE_CURRENT_SOURCE_DIR}/core_interactive_test.cpp)
target_compile_definitions(core_interactive_test PRIVATE WDSET_BINARY="$<TARGET_FILE:wdset>")
target_link_libraries(core_interactive_test PRIVATE core_process pty_terminal GTest::gtest_main)
add_dependencies(core_interactive_test wdset)
gtest_discover_tests(core_interactive_test PROPERTIES TIMEOUT 60)
