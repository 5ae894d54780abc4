# The machine's interrupt round trip through a resident, beside a bare loopback TCP request and
# reply of the same sizes (and a call that ends at the DOS stub), measured in one run.
add_executable(dosvm_bench ${CMAKE_CURRENT_LIST_DIR}/dosvm_round_trip.cpp)
target_link_libraries(dosvm_bench PRIVATE dosvm_resident benchmark::benchmark)
