plom_fuzz(fuzz_lua_binding
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LuaBindingFuzz.cpp
    LIBS engine_lua PkgConfig::LUAJIT)
