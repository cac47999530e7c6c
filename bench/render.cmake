if(TARGET engine_render)
  plom_bench(bench_render SOURCES RenderSpritesBench.cpp LIBS engine_render PkgConfig::PLOM_PIXMAN)
endif()
