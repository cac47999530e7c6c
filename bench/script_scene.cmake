# Scripts reaching the scene: GetComponent through the binding against a raw Lua C function doing
# the same lookup, and a frame of 1,000 transform moves from a script against the same in C++.
if(TARGET host_script)
  if(NOT TARGET PkgConfig::LUAJIT)
    find_package(PkgConfig REQUIRED)
    pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET GLOBAL luajit)
  endif()
  plom_bench(bench_script_scene
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/SceneScriptBench.cpp
      LIBS host_script host_scene engine_render engine_scene PkgConfig::LUAJIT)
endif()
