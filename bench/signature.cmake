# bench_signature: signatures of a generated corpus against a bare GMime parse of the same bytes.
add_executable(bench_signature ${CMAKE_CURRENT_LIST_DIR}/SignatureBench.cpp)
target_link_libraries(bench_signature PRIVATE tavix_core tavix_generators)
