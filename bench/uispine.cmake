# Skeletons drawn inside the UI (one widget per sub-mesh, filled every frame) against the same
# skeletons drawn by their own mesh renderers, both through the product's frame; longest frame.
if(TARGET host_app)
  plom_bench(bench_uispine SOURCES ${CMAKE_CURRENT_LIST_DIR}/UISpineBench.cpp LIBS host_app host_anim engine_skeleton
             engine_widgets)
endif()
