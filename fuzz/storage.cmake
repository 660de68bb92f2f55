# fuzz_storage: settings-file text and the two XML documents. Built with its own copy of
# the storage sources so that they carry the fuzzer's instrumentation.
set(TAVIX_FUZZ_STORAGE_SOURCES
  ${CMAKE_CURRENT_SOURCE_DIR}/StorageFuzz.cpp
  ${PROJECT_SOURCE_DIR}/src/storage/IniFile.cpp
  ${PROJECT_SOURCE_DIR}/src/storage/DataFiles.cpp
  ${PROJECT_SOURCE_DIR}/src/storage/SettingsStore.cpp
  ${PROJECT_SOURCE_DIR}/src/core/Text.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/FileLayerLinux.cpp
  ${PROJECT_SOURCE_DIR}/src/platform/linux/StoragePlacesLinux.cpp)
add_executable(fuzz_storage ${TAVIX_FUZZ_STORAGE_SOURCES})
target_include_directories(fuzz_storage PRIVATE ${PROJECT_SOURCE_DIR}/src ${CMAKE_BINARY_DIR}/generated)
target_compile_options(fuzz_storage PRIVATE -g -fsanitize=fuzzer,address,undefined)
target_link_options(fuzz_storage PRIVATE -fsanitize=fuzzer,address,undefined)
target_link_libraries(fuzz_storage PRIVATE pugixml::pugixml)
