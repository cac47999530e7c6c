# 100 skeletons posed, mixed and meshed per frame against plain affine compositions and vertex
# transforms of the same count; one skeleton drawn at 1080 x 1920.
if(TARGET engine_skeleton)
  plom_bench(bench_skeleton SOURCES ${CMAKE_CURRENT_LIST_DIR}/SkeletonBench.cpp LIBS engine_skeleton)
endif()
