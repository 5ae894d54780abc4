# The sensor link's round trip against bare loopback TCP; bench/core_bench.sh runs it.
add_executable(core_link_bench ${CMAKE_CURRENT_SOURCE_DIR}/core_link_bench.cpp)
target_link_libraries(core_link_bench PRIVATE wdset_program wdset_host benchmark::benchmark)
add_dependencies(core_link_bench wardsensor)
