# The asset table parser of the asset manager. Built from its one source: clang cannot compile the
# library's coroutine sources with debug information under the fuzz sanitizers.
if(TARGET host_assets)
  plom_fuzz(asset_table_fuzz
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/AssetTableFuzz.cpp ${PROJECT_SOURCE_DIR}/src/host/assets/AssetBundleConfig.cpp
      LIBS nlohmann_json::nlohmann_json
      DICT json asset-table)
  target_include_directories(asset_table_fuzz PRIVATE ${PROJECT_SOURCE_DIR}/src)
endif()
