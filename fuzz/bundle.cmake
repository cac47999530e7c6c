# The bundle's own parsers: manifest and prefab documents, and WAV data of audio clips.
if(TARGET engine_bundle)
  plom_fuzz(bundle_document_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/BundleDocumentFuzz.cpp LIBS engine_bundle
      DICT json bundle-documents)
  plom_fuzz(bundle_wav_fuzz SOURCES ${CMAKE_CURRENT_LIST_DIR}/AudioClipWavFuzz.cpp LIBS engine_bundle DICT wav)
endif()
