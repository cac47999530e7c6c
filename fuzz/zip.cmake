# Zip archives from outside: downloaded content extracted by ZipFileHelper, and the package read
# in place by the native library.
if(TARGET host_files)
  plom_fuzz(zip_extract_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/ZipExtractFuzz.cpp LIBS host_files DICT zip)
endif()
if(TARGET engine_native)
  plom_fuzz(package_read_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/PackageReadFuzz.cpp
      LIBS engine_native PkgConfig::LIBZIP
      DICT zip)
endif()
