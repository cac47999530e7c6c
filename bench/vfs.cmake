# Virtual file system: table loading, name resolution, zip extraction.
if(TARGET host_files)
  plom_bench(bench_vfs_table SOURCES ${CMAKE_CURRENT_LIST_DIR}/VfsTableBench.cpp LIBS host_files engine_native)
  plom_bench(bench_vfs_zip SOURCES ${CMAKE_CURRENT_LIST_DIR}/VfsZipBench.cpp LIBS host_files PkgConfig::LIBZIP)
endif()
