# libFuzzer target over the Mork parser and the summary reader (clang only).
# The parser's sources are compiled into the target so that they carry the sanitizers.
set(TAVIX_FUZZ_FLAGS -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined -g -O1)
add_executable(fuzz_mork
  ${CMAKE_CURRENT_LIST_DIR}/MorkFuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/mailstore/MorkParser.cpp
  ${PROJECT_SOURCE_DIR}/src/mailstore/SummaryReader.cpp
  ${PROJECT_SOURCE_DIR}/src/core/TavixTApp.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Text.cpp
  ${PROJECT_SOURCE_DIR}/src/core/ScanThrottle.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/SystemTimes.cpp)
target_include_directories(fuzz_mork PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(fuzz_mork PRIVATE ${TAVIX_FUZZ_FLAGS})
target_link_options(fuzz_mork PRIVATE ${TAVIX_FUZZ_FLAGS})
