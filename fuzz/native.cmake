# Parsers of outside input in the native library and the file services.
if(TARGET engine_native)
  plom_fuzz(native_decode_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/NativeDecodeFuzz.cpp LIBS engine_native
      DICT encoded-file)
endif()
if(TARGET host_files)
  plom_fuzz(crypto_envelope_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/CryptoEnvelopeFuzz.cpp LIBS host_files)
endif()
