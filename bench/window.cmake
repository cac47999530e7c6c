# The window's cost per frame over headless, under a private X server.
if(TARGET engine_window AND TARGET plom_test_display)
  plom_bench(bench_window SOURCES WindowPresentBench.cpp
      LIBS engine_window engine_render engine_scene host_app plom_test_display)
  target_include_directories(bench_window PRIVATE ${PROJECT_SOURCE_DIR}/tests)
endif()
