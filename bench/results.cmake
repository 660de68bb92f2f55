# bench_results: the result lists with 100,000 rows: sorting by each column and scrolling a page.
if(TAVIX_GUI)
  add_executable(bench_results ${CMAKE_CURRENT_LIST_DIR}/ResultsBench.cpp)
  target_compile_definitions(bench_results PRIVATE QT_NO_KEYWORDS)
  target_link_libraries(bench_results PRIVATE tavix_ui)
endif()
