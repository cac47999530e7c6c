# Loading an asset already in memory by name from a loaded bundle, against a plain hash-map lookup.
if(TARGET engine_bundle)
  plom_bench(bench_bundle SOURCES ${CMAKE_CURRENT_LIST_DIR}/BundleLoadBench.cpp LIBS engine_bundle)
endif()
