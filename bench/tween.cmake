# Stepping 10,000 float tweens with an out-quad ease against tweeny (header-only) doing the same, in one
# program.
plom_bench(bench_tween SOURCES ${CMAKE_CURRENT_LIST_DIR}/TweenBench.cpp LIBS engine_tween)
