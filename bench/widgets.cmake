if(TARGET engine_widgets)
  plom_bench(bench_widgets SOURCES WidgetsBench.cpp LIBS engine_widgets engine_render engine_tween engine_scene)
endif()
