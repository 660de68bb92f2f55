# Wipe and transfer: time and bytes per operation on a generated mailfolder.
add_executable(bench_actions ${CMAKE_CURRENT_LIST_DIR}/ActionsBench.cpp)
target_link_libraries(bench_actions PRIVATE tavix_core tavix_generators)
