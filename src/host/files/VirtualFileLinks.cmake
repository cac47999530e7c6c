# The virtual file system: tables parsed with simdjson, archives read with libzip (zlib checks
# each extracted entry's CRC).
target_link_libraries(host_files PUBLIC engine_base engine_native host_core PRIVATE simdjson::simdjson PkgConfig::LIBZIP ZLIB::ZLIB Threads::Threads)

# GCC 12 reports false maybe-uninitialized warnings inside libstdc++'s <regex> at -O1 with sanitizers.
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set_source_files_properties(VirtualFileLayoutConfig.cpp PROPERTIES COMPILE_OPTIONS -Wno-maybe-uninitialized)
endif()
