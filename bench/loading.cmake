# Loading across paced frames: the longest frame for a 4096² JPEG, 200 small sprites and a 20 MB
# bundle of mixed assets, the frames they take, and the bundle's memory against its size.
if(TARGET host_app)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(PLOM_BENCH_JPEG REQUIRED IMPORTED_TARGET libjpeg)
  plom_bench(bench_loading SOURCES ${CMAKE_CURRENT_LIST_DIR}/LoadingFrameBench.cpp
             LIBS host_app host_assets PkgConfig::PLOM_BENCH_JPEG)
endif()
