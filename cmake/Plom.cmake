# Shared build rules: warnings, sanitizers and the helpers every module's CMakeLists.txt uses.

# A listed folder that is missing stops the configuration: a renamed or removed module must not
# drop out of the build unnoticed.
function(plom_add_subdirectory dir)
  if(NOT EXISTS ${PROJECT_SOURCE_DIR}/${dir}/CMakeLists.txt)
    message(FATAL_ERROR "${dir}/CMakeLists.txt is missing: fix the list in the top-level CMakeLists.txt")
  endif()
  add_subdirectory(${dir})
endfunction()

# Every folder below `parent` must be one of `names`, so a module nobody listed, or the tests of a
# module that was renamed, stop the configuration too.
function(plom_check_folders parent names)
  file(GLOB entries LIST_DIRECTORIES true RELATIVE ${PROJECT_SOURCE_DIR}/${parent} ${PROJECT_SOURCE_DIR}/${parent}/*)
  foreach(entry IN LISTS entries)
    if(IS_DIRECTORY ${PROJECT_SOURCE_DIR}/${parent}/${entry} AND NOT entry IN_LIST names)
      message(FATAL_ERROR "${parent}/${entry} is not in the module list of the top-level CMakeLists.txt")
    endif()
  endforeach()
endfunction()

add_library(plom_options INTERFACE)
target_compile_options(plom_options INTERFACE
    -Wall -Wextra -Wpedantic -Wnon-virtual-dtor -Woverloaded-virtual
    -Wno-missing-field-initializers)
if(CMAKE_CXX_COMPILER_ID MATCHES "Clang")
  target_compile_options(plom_options INTERFACE -Wshadow-uncaptured-local -Wno-gnu-zero-variadic-macro-arguments)
else()
  target_compile_options(plom_options INTERFACE -Wshadow=local)
endif()
# lld links the many test and benchmark programs in a fraction of the default linker's time.
include(CheckLinkerFlag)
check_linker_flag(CXX -fuse-ld=lld PLOM_HAVE_LLD)
if(PLOM_HAVE_LLD)
  target_link_options(plom_options INTERFACE -fuse-ld=lld)
endif()
if(PLOM_SANITIZE)
  target_compile_options(plom_options INTERFACE
      -fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer)
  target_link_options(plom_options INTERFACE -fsanitize=address,undefined)
endif()

# plom_module(NAME SOURCES... [DEPS PUBLIC... ] ): a static library named NAME with src/ on its
# include path. Callers add their own target_link_libraries so the layering stays visible.
function(plom_module name)
  add_library(${name} STATIC ${ARGN})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE plom_options)
endfunction()

option(PLOM_UNITY_TESTS "Compile each test program from a few unity sources" ON)

# plom_test(NAME SOURCES... LIBS libs...): one test program per module, discovered by CTest. Every
# program has the process reset of tests/support/process. Test files are small and each pulls the
# same test framework and engine headers, so they compile in batches (PLOM_UNITY_TESTS); a file's
# names must therefore not clash with its neighbours', even in an anonymous namespace.
function(plom_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  if(PLOM_UNITY_TESTS)
    set_target_properties(${name} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
    # A test file's fixtures live in an anonymous namespace; included into a batch, GCC takes the
    # file for a header and warns that the test classes derive from them.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name} PRIVATE -Wno-subobject-linkage)
    endif()
  endif()
  # Every test program carries the whole host, and CTest starts it once per test: a position-
  # dependent program skips relocating its large data at each start (half the start-up under asan).
  target_link_options(${name} PRIVATE -no-pie)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} plom_test_process plom_test_support GTest::gtest
      GTest::gtest_main GTest::gmock plom_options)
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
      PROPERTIES ENVIRONMENT "PLOM_SOURCE_DIR=${PROJECT_SOURCE_DIR}")
endfunction()

# plom_bench(NAME SOURCES... LIBS libs...): a Google Benchmark program.
function(plom_bench name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/bench ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} benchmark::benchmark plom_options)
endfunction()

# plom_fuzz(NAME SOURCES... LIBS libs... [DICT formats...]): a libFuzzer target. Its seeds are
# fuzz/corpus/NAME/; DICT names dictionaries of fuzz/dict/ (json file-tables: json.dict followed by
# file-tables.dict), joined into one for the target. scripts/fuzz.sh finds every target, its binary
# and its dictionary in <build>/fuzz/targets.txt.
function(plom_fuzz name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;DICT" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_compile_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_options(${name} PRIVATE -fsanitize=fuzzer,address,undefined)
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} plom_options)
  add_dependencies(plom_fuzz_targets ${name})
  set(dict "-")
  if(ARG_DICT)
    set(dict ${PROJECT_BINARY_DIR}/fuzz/dict/${name}.dict)
    set(text "")
    foreach(format IN LISTS ARG_DICT)
      set(part ${PROJECT_SOURCE_DIR}/fuzz/dict/${format}.dict)
      if(NOT EXISTS ${part})
        message(FATAL_ERROR "plom_fuzz(${name}): no dictionary fuzz/dict/${format}.dict")
      endif()
      file(READ ${part} content)
      string(APPEND text "${content}")
      set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${part})
    endforeach()
    file(WRITE ${dict} "${text}")
  endif()
  set_property(GLOBAL APPEND PROPERTY PLOM_FUZZ_TARGETS "${name} $<TARGET_FILE:${name}> ${dict}")
endfunction()

if(PLOM_FUZZ)
  # Everything is instrumented for coverage; only the fuzz targets link libFuzzer's main.
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined)
  add_link_options(-fsanitize=address,undefined)
  # The fuzz preset builds only the fuzz targets and what they link; clang 14's coverage
  # instrumentation cannot compile some coroutine code the fuzzers never reach.
  add_custom_target(plom_fuzz_targets)
endif()
