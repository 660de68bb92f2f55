# fuzz_journal: any bytes as the undo journal and as a transfer journal.
tavix_fuzz_target(fuzz_journal ${CMAKE_CURRENT_LIST_DIR}/JournalFuzz.cpp)
# Its seeds, written by the journals' own writers: fuzz_journal_seeds fuzz/corpus/journal
add_executable(fuzz_journal_seeds ${CMAKE_CURRENT_LIST_DIR}/JournalSeeds.cpp)
target_link_libraries(fuzz_journal_seeds PRIVATE tavix_core)
add_dependencies(fuzz_targets fuzz_journal_seeds)
