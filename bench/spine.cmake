# Replacing a slot's picture with a sprite, on its own page and repacked, against the copy a
# repack cannot avoid.
if(TARGET host_anim)
  plom_bench(bench_spine_replace SOURCES ${CMAKE_CURRENT_LIST_DIR}/SpineReplaceBench.cpp LIBS host_anim)
endif()
