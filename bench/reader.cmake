add_executable(bench_reader ${CMAKE_CURRENT_LIST_DIR}/ReaderBench.cpp)
target_link_libraries(bench_reader PRIVATE tavix_generators)
