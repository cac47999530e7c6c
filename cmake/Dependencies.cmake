# Every outside library the build uses, found once here; modules, tests and tools only link the
# targets. A new dependency joins this list (and scripts/setup.sh).
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(ZLIB REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(GIF REQUIRED)
find_package(ZXing REQUIRED)
find_package(nlohmann_json 3 REQUIRED)
find_package(simdjson REQUIRED)
find_package(CLI11 REQUIRED)
# The desktop window and sound.
find_package(SDL2 REQUIRED)
# These come through pkg-config: libzip's own CMake package names tools Debian leaves out, and
# LuaJIT, libpng, libjpeg, pixman, PCRE2 and FreeType have none.
pkg_check_modules(LUAJIT REQUIRED IMPORTED_TARGET GLOBAL luajit)
pkg_check_modules(LIBZIP REQUIRED IMPORTED_TARGET GLOBAL libzip)
pkg_check_modules(PLOM_PNG REQUIRED IMPORTED_TARGET GLOBAL libpng)
pkg_check_modules(PLOM_JPEG REQUIRED IMPORTED_TARGET GLOBAL libjpeg)
pkg_check_modules(PLOM_PIXMAN REQUIRED IMPORTED_TARGET GLOBAL pixman-1)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET GLOBAL libpcre2-8)
pkg_check_modules(PLOM_FREETYPE REQUIRED IMPORTED_TARGET GLOBAL freetype2)
if(PLOM_TESTS)
  find_package(GTest REQUIRED)
endif()
# Window tests and the window benchmark read the X server's pixels and send it input.
if(PLOM_TESTS OR PLOM_BENCH)
  pkg_check_modules(PLOM_X11 REQUIRED IMPORTED_TARGET GLOBAL x11 xtst)
endif()
if(PLOM_BENCH)
  find_package(benchmark REQUIRED)
endif()
# The demo package's fonts, from Debian's font packages; copied in at build time, never committed.
find_file(PLOM_LATIN_FONT DejaVuSans.ttf PATHS /usr/share/fonts/truetype/dejavu NO_DEFAULT_PATH REQUIRED)
find_file(PLOM_CJK_FONT wqy-microhei.ttc PATHS /usr/share/fonts/truetype/wqy NO_DEFAULT_PATH REQUIRED)
