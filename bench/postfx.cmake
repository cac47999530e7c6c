if(TARGET engine_postfx)
  plom_bench(bench_postfx SOURCES PostFxBench.cpp LIBS engine_postfx)
endif()
