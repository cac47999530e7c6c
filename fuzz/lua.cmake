plom_fuzz(lua_binding_fuzz
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/LuaBindingFuzz.cpp
    LIBS engine_lua PkgConfig::LUAJIT
    DICT lua)
