# plompack's peak memory over a large tree, run as the command a build runs.
if(TARGET plompack AND TARGET plompack_builder)
  plom_bench(bench_pack SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackStreamBench.cpp LIBS plompack_builder)
  target_compile_definitions(bench_pack PRIVATE PLOMPACK_PATH="$<TARGET_FILE:plompack>")
  add_dependencies(bench_pack plompack)
endif()
