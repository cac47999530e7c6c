# The download manager benchmark serves its files from the loopback fixture of the test tree.
if(PLOM_TESTS AND TARGET host_net)
  plom_bench(bench_net
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetDownloadManagerBench.cpp
      LIBS host_net host_files plom_test_http_server)
  plom_bench(bench_net_frames
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/NetFrameBudgetBench.cpp
      LIBS host_net host_files plom_test_http_server)
endif()
