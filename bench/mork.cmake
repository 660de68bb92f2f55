# Summary reader speed: a generated summary of 100,000 rows read with ReadSummary.
add_executable(bench_mork ${CMAKE_CURRENT_LIST_DIR}/MorkBench.cpp)
target_link_libraries(bench_mork PRIVATE tavix_core tavix_generators)
