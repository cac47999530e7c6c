if(TARGET host_render)
  plom_bench(bench_qr SOURCES QRScanBench.cpp LIBS host_render)
endif()
