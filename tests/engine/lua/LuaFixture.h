#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"

// A fresh state per test with the error hook recording what it receives, and helpers that run a
// snippet and read its result.
class LuaFixture : public ::testing::Test {
protected:
    void SetUp() override {
        lua.SetErrorHook([this](const std::string& text) { errors.push_back(text); });
    }

    void Run(const std::string& source) {
        Engine::LuaRef result = lua.DoBuffer(source, "test");
        ASSERT_TRUE(result.IsValid()) << (errors.empty() ? "" : errors.back());
    }
    template <class T>
    T Eval(const std::string& expression) {
        Engine::LuaRef result = lua.DoBuffer("return " + expression, "test");
        EXPECT_TRUE(result.IsValid()) << (errors.empty() ? "" : errors.back());
        return result.As<T>();
    }
    // The message of the error raised by the snippet, caught inside Lua.
    std::string ErrorOf(const std::string& source) {
        Engine::LuaRef result =
            lua.DoBuffer("local ok, e = pcall(function() " + source + " end) if ok then return '<no error>' end "
                         "return tostring(e)",
                         "test");
        return result.As<std::string>();
    }

    Engine::LogCapture log;
    Engine::LuaState lua;
    std::vector<std::string> errors;
};
