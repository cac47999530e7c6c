# The scripting host against hand-written raw Lua C functions doing the same work, each pair in one
# program: start-up to the first update over a 20,000-entry table, and an overloaded host call.
if(TARGET host_app)
  plom_bench(bench_script_startup
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptStartupBench.cpp
      LIBS host_app host_files engine_java engine_native engine_scene PkgConfig::LUAJIT)
  plom_bench(bench_script_call
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/ScriptCallBench.cpp
      LIBS host_script host_files PkgConfig::LUAJIT)
endif()
