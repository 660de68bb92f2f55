# fuzz_signature: arbitrary bytes through the MIME parse and the signature.
tavix_fuzz_target(fuzz_signature ${CMAKE_CURRENT_LIST_DIR}/SignatureFuzz.cpp)
