# Tests of the virtual file system build zip fixtures with libzip and mount packages through engine/native.
target_link_libraries(host_files_tests PRIVATE engine_native PkgConfig::LIBZIP)
