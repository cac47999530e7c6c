# Package fixtures build zip archives with libzip.
find_package(PkgConfig REQUIRED)
if(NOT TARGET PkgConfig::LIBZIP)
  pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
endif()
target_link_libraries(host_files_tests PRIVATE engine_native PkgConfig::LIBZIP)
