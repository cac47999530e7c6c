# The parallel download benchmark serves its files from the loopback fixture of the test tree.
if(PLOM_TESTS)
  plom_bench(bench_http
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/HttpParallelDownloadBench.cpp
      LIBS engine_http plom_test_http_server)
endif()
