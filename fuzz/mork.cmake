# fuzz_mork: any bytes through the Mork parser and the summary reader.
tavix_fuzz_target(fuzz_mork ${CMAKE_CURRENT_LIST_DIR}/MorkFuzz.cpp)
