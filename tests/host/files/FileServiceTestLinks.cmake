# Package fixtures build zip archives with libzip.
target_link_libraries(host_files_tests PRIVATE engine_native PkgConfig::LIBZIP)
