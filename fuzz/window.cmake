# The reader of recorded input sessions.
if(TARGET engine_window)
  plom_fuzz(input_record_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/InputRecordFuzz.cpp LIBS engine_window)
endif()
