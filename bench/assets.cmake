# The asset manager's cached typed load against a plain hash-map lookup, and an asynchronous
# multi-asset load of 200 sprites in frames and milliseconds.
if(TARGET host_assets)
  plom_bench(bench_assets SOURCES ${CMAKE_CURRENT_LIST_DIR}/AssetsBench.cpp LIBS host_assets)
endif()
