#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/lua/LuaStack.h"
#include "host/core/ListenerDelegate.h"
#include "host/files/Bytes.h"

// Conversions of host types that cross the script boundary as plain Lua values. Included by every
// registration file before any binding, so all of them convert the same way.
namespace Engine {

// Byte arrays are Lua strings both ways.
template <>
struct LuaStack<GameCore::Bytes> {
    static bool Is(const LuaContext& c, int i) { return LuaApi::Type(c.L, i) == LuaType::String; }
    static GameCore::Bytes Get(const LuaContext& c, int i) {
        std::string_view text = LuaStack<std::string_view>::Get(c, i);
        return GameCore::Bytes(text.begin(), text.end());
    }
    static void Push(const LuaContext& c, const GameCore::Bytes& value) {
        LuaApi::PushString(c.L, reinterpret_cast<const char*>(value.data()), value.size());
    }
};

// nil for an empty optional.
template <class T>
struct LuaStack<std::optional<T>> {
    static void Push(const LuaContext& c, const std::optional<T>& value) {
        if (value) {
            LuaStack<T>::Push(c, *value);
        } else {
            LuaApi::PushNil(c.L);
        }
    }
};

// A listener made from a Lua function keeps the function's bridge record as its identity, so the
// same function removes what it added.
template <>
struct LuaStack<GameCore::ListenerDelegate> {
    static bool Is(const LuaContext& c, int i) {
        return LuaStack<std::function<void(const std::string&)>>::Is(c, i);
    }
    static GameCore::ListenerDelegate Get(const LuaContext& c, int i) {
        auto arg = LuaDelegateArg<void(const std::string&)>::Get(c, i);
        if (!arg.record) {
            return {};
        }
        return GameCore::ListenerDelegate(arg.record.get(), std::move(arg.function));
    }
};

// Lists cross as Lua arrays (from 1) of their elements, both ways.
template <class E>
struct LuaArray {
    std::vector<E> items;
};

template <class E>
struct LuaStack<LuaArray<E>> {
    static bool Is(const LuaContext& c, int i) { return LuaApi::Type(c.L, i) == LuaType::Table; }
    static LuaArray<E> Get(const LuaContext& c, int i) {
        if (LuaApi::Type(c.L, i) != LuaType::Table) {
            detail::ThrowExpected(c, i, "table");
        }
        const int table = LuaApi::AbsIndex(c.L, i);
        const std::size_t count = LuaApi::ObjLen(c.L, table);
        LuaArray<E> array;
        array.items.reserve(count);
        for (std::size_t n = 1; n <= count; ++n) {
            LuaApi::RawGetI(c.L, table, static_cast<int>(n));
            const int top = LuaApi::GetTop(c.L);
            if (!LuaStack<std::remove_cvref_t<E>>::Is(c, top)) {
                std::string got = LuaApi::Describe(c.L, top);
                LuaApi::SetTop(c.L, top - 1);
                throw LuaArgumentError(table, "entry " + std::to_string(n) + " is " + got);
            }
            try {
                array.items.push_back(LuaStack<std::remove_cvref_t<E>>::Get(c, top));
            } catch (const LuaArgumentError& error) {
                LuaApi::SetTop(c.L, top - 1);
                throw LuaArgumentError(table, "entry " + std::to_string(n) + ": " + error.what());
            }
            LuaApi::SetTop(c.L, top - 1);
        }
        return array;
    }
    static void Push(const LuaContext& c, const LuaArray<E>& value) {
        LuaApi::CreateTable(c.L, static_cast<int>(value.items.size()), 0);
        int n = 0;
        for (const E& item : value.items) {
            LuaStack<E>::Push(c, item);
            LuaApi::RawSetI(c.L, -2, ++n);
        }
    }
};

}  // namespace Engine
