# A frame of gesture recognition for ten moving fingers and 200 component handlers against handing
# the same picked records straight to the same handlers, with the longest frame.
plom_bench(bench_gesture SOURCES ${CMAKE_CURRENT_LIST_DIR}/GestureBench.cpp LIBS engine_gesture engine_scene)
