# Text layout over the demo's fonts, and fonts read from outside bytes.
if(TARGET engine_text)
  plom_fuzz(font_layout_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/FontLayoutFuzz.cpp LIBS engine_text)
endif()
