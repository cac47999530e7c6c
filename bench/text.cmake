# Label layout over the shared glyph atlas against FreeType's own glyph loading.
if(TARGET engine_text AND TARGET engine_widgets)
  plom_bench(bench_label SOURCES ${CMAKE_CURRENT_LIST_DIR}/LabelBench.cpp LIBS engine_widgets engine_text PkgConfig::PLOM_FREETYPE)
endif()
