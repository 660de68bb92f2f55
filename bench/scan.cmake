# bench_scan: whole scans of a generated store against cat and a bare GMime parse.
add_executable(bench_scan ${CMAKE_CURRENT_LIST_DIR}/ScanBench.cpp)
target_link_libraries(bench_scan PRIVATE tavix_core tavix_generators)
