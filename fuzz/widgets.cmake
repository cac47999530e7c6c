# Atlas documents from bundles.
if(TARGET engine_widgets)
  plom_fuzz(atlas_document_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/AtlasDocumentFuzz.cpp LIBS engine_widgets
      DICT json atlas)
endif()
