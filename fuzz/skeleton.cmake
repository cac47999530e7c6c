# The skeleton export and text atlas readers.
if(TARGET engine_skeleton)
  plom_fuzz(skeleton_json_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/SkeletonJsonFuzz.cpp LIBS engine_skeleton)
  plom_fuzz(skeleton_atlas_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/SkeletonAtlasFuzz.cpp LIBS engine_skeleton)
endif()
