# Wardmon under load runs under Wine with the stand-in: `cmake --build BUILD --target
# wardmon_load_bench` (its Windows halves, load_closer.exe and wardmon_latency.exe, are built
# with the Windows program).
if(WARDEN_CROSS)
    add_custom_target(wardmon_load_bench
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wardmon_load.sh ${CMAKE_BINARY_DIR}
        DEPENDS wardmon_win orratsr
        USES_TERMINAL)
endif()
