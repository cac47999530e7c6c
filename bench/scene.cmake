# Behaviour updates against plain virtual calls, and transform reads against plain matrix chains.
plom_bench(bench_scene SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneBench.cpp LIBS engine_scene)
