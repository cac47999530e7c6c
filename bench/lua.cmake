# Binding-layer calls against hand-written raw C functions doing the same work, in one program.
plom_bench(bench_lua
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LuaBindingBench.cpp
    LIBS engine_lua PkgConfig::LUAJIT)
