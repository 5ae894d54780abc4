# Tests of the main screen, the interactive mode and the two switch pages over the scripted
# console, with a stand-in for the sensor behind the interrupt call.
add_executable(screens_tests
    ${CMAKE_CURRENT_SOURCE_DIR}/screens_support.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens_close_fault.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens_frame_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens_pages_test.cpp
    ${CMAKE_CURRENT_SOURCE_DIR}/screens_interactive_test.cpp)
target_link_libraries(screens_tests PRIVATE scripted_console fake_sensor wdset_program screen_fixture GTest::gtest_main)
# The tests make the program's fclose fail on demand.
target_link_options(screens_tests PRIVATE -Wl,--wrap=fclose)
target_compile_definitions(screens_tests
    PRIVATE SCREENS_FIXTURE_DIR="${PROJECT_SOURCE_DIR}/tests/fixtures/screens")
gtest_discover_tests(screens_tests TEST_PREFIX screens. DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

include(${CMAKE_CURRENT_SOURCE_DIR}/screens_terminal.cmake)
