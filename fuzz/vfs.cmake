# The table parser of the virtual file system.
if(TARGET host_files)
  plom_fuzz(vfs_table_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/VfsTableFuzz.cpp LIBS host_files
      DICT json file-tables)
endif()
