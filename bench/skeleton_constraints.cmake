# Skeletons posed with path, IK-softness and local transform constraints against the same without;
# one skeleton drawn with dark colours against the same without.
if(TARGET engine_skeleton)
  plom_bench(bench_skeleton_constraints SOURCES ${CMAKE_CURRENT_LIST_DIR}/SkeletonConstraintsBench.cpp LIBS engine_skeleton)
endif()
