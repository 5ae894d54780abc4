# Wardmon under load. The storm of the ORRA TSR stand-in against a monitor played by the test
# runs everywhere; the storm, the fifty copies and the departing resident under Wine run in
# the prefix of the Wine suite, taking turns with its tests.
add_executable(load_standin_test load_standin_test.cpp)
target_link_libraries(load_standin_test PRIVATE stand_in_machine GTest::gtest_main)
gtest_discover_tests(load_standin_test DISCOVERY_TIMEOUT 30 PROPERTIES TIMEOUT 60)

if(NOT WARDEN_CROSS)
    return()
endif()

add_executable(load_wine_test load_wine_test.cpp wine_session.cpp)
target_link_libraries(load_wine_test PRIVATE dosvm_resident GTest::gtest_main)
target_compile_definitions(load_wine_test PRIVATE
    WINE_ENV="${CMAKE_CURRENT_SOURCE_DIR}/wine_env.sh" WINE_PREFIX="${CMAKE_BINARY_DIR}/wine-prefix"
    WARDMON_EXE="${WARDMON_EXE}" WMCTL_EXE="${WMCTL_EXE}" LOAD_CLOSER_EXE="${LOAD_CLOSER_EXE}"
    ORRATSR="$<TARGET_FILE:orratsr>")
add_dependencies(load_wine_test wardmon_win orratsr)
gtest_discover_tests(load_wine_test DISCOVERY_TIMEOUT 30
    PROPERTIES TIMEOUT 180 FIXTURES_REQUIRED wine_prefix RESOURCE_LOCK wine)
