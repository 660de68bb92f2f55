# bench_server: the server tool's scans of a 20,000-message folder on a loopback Dovecot
# (dovecot-imapd) against a plain UID FETCH of the same data.
add_executable(bench_server ${CMAKE_CURRENT_LIST_DIR}/ServerBench.cpp ${CMAKE_SOURCE_DIR}/tests/imap/DovecotServer.cpp)
target_include_directories(bench_server PRIVATE ${CMAKE_SOURCE_DIR}/tests/imap)
target_link_libraries(bench_server PRIVATE tavix_core tavix_generators)
