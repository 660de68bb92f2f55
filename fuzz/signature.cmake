# fuzz_signature: arbitrary bytes through the MIME parse and the signature.
# Configure a separate build with CC=clang CXX=clang++ -DTAVIX_FUZZ=ON -DTAVIX_TESTS=OFF.
if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  message(WARNING "fuzz_signature needs clang (libFuzzer); not built")
  return()
endif()

# The core library is instrumented once for every fuzz target of this build.
get_property(tavix_core_instrumented GLOBAL PROPERTY TAVIX_CORE_FUZZ_INSTRUMENTED)
if(NOT tavix_core_instrumented)
  set_property(GLOBAL PROPERTY TAVIX_CORE_FUZZ_INSTRUMENTED ON)
  target_compile_options(tavix_core PRIVATE -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer)
  target_link_options(tavix_core INTERFACE -fsanitize=address,undefined)
endif()

add_executable(fuzz_signature ${CMAKE_CURRENT_LIST_DIR}/SignatureFuzz.cpp)
target_compile_options(fuzz_signature PRIVATE -fsanitize=fuzzer,address,undefined -fno-omit-frame-pointer)
target_link_options(fuzz_signature PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_signature PRIVATE tavix_core)
