plom_bench(bench_core SOURCES ${CMAKE_CURRENT_LIST_DIR}/HelpUtilBench.cpp LIBS host_core)
