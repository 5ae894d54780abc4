# Wardmon's benchmark runs under Wine with the stand-in: `cmake --build BUILD --target
# wardmon_bench` (its Windows half, wardmon_latency.exe, is built with the Windows program).
if(WARDEN_CROSS)
    add_custom_target(wardmon_bench
        COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/wardmon_bench.sh ${CMAKE_BINARY_DIR}
        DEPENDS wardmon_win orratsr
        USES_TERMINAL)
endif()
