# MD5 of a large file through the file services against OpenSSL's own MD5, in one program.
plom_bench(bench_files SOURCES ${CMAKE_CURRENT_LIST_DIR}/FileMd5Bench.cpp LIBS host_files OpenSSL::Crypto)
