# fuzz_storage: settings-file text and the two XML documents.
tavix_fuzz_target(fuzz_storage ${CMAKE_CURRENT_LIST_DIR}/StorageFuzz.cpp)
