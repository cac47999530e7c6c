# Tests of the virtual file system build zip fixtures with libzip and mount packages through engine/native.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET libzip)
endif()
target_link_libraries(host_files_tests PRIVATE engine_native PkgConfig::LIBZIP)
