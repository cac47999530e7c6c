/*
 * Binds vectors and maps to Lua by registering lambdas on a LuaClass, so a script call works
 * directly on the host container. Each of the two register functions builds the class for one
 * container type and returns it. A bad index or a refused key leaves its lambda as an Exception,
 * with the container unchanged. ToTable takes another path: it returns a LuaTableCopy, whose
 * LuaStack specialisation fills a new table that is detached from the container.
 */
#pragma once

#include <algorithm>
#include <concepts>
#include <string>
#include <tuple>
#include <vector>

#include "engine/lua/LuaState.h"

// Generic script classes for host lists and dictionaries of any convertible element type, each
// registered under a short name of its own ("ListInt", "DictIntStr" ...). Elements cross as
// copies; a list of std::shared_ptr<T> gives scripts the objects themselves.
namespace Engine {

// Pushes a container as a new Lua table: lists as arrays from 1, maps as key/value tables.
template <class C>
struct LuaTableCopy {
    // Borrowed, not owned: the container must stay alive and unchanged until Push has walked it.
    const C* items;
};

template <class C>
struct LuaStack<LuaTableCopy<C>> {
    // Leaves one new table on the stack, empty for an empty container.
    static void Push(LuaContext c, const LuaTableCopy<C>& copy) {
        LuaApi::CreateTable(c.L, 0, 0);
        int n = 0;
        for (const auto& item : *copy.items) {
            // The choice goes by the shape of the element, not by the container type, so a
            // std::vector of std::pair also becomes a key/value table.
            if constexpr (requires { item.first; item.second; }) {
                LuaStack<std::remove_cvref_t<decltype(item.first)>>::Push(c, item.first);
                LuaStack<std::remove_cvref_t<decltype(item.second)>>::Push(c, item.second);
                // Key and value lie above the table, which puts it at -3; RawSet pops both.
                LuaApi::RawSet(c.L, -3);
            } else {
                LuaStack<std::remove_cvref_t<decltype(item)>>::Push(c, item);
                // Incrementing before use makes the first index 1: {7, 9} becomes t[1] = 7, t[2] =
                // 9.
                LuaApi::RawSetI(c.L, -2, ++n);
            }
        }
    }
};

namespace detail {

// Checks a script index and converts it. With three elements 0 to 2 pass, 3 passes only when end
// is true, and -1 is refused either way.
template <class List>
std::size_t LuaListIndex(const List& list, int index, bool end = false) {
    if (index < 0 || static_cast<std::size_t>(index) > list.size() ||
        (!end && static_cast<std::size_t>(index) == list.size())) {
        throw Exception("List: index " + std::to_string(index) + " is out of range (Count " +
                        std::to_string(list.size()) + ")");
    }
    return static_cast<std::size_t>(index);
}

}  // namespace detail

// Members: Count, Add, Insert, RemoveAt, Clear, get_Item, set_Item, ToTable, list[i] (from 0),
// and Contains, IndexOf, Remove when elements compare equal.
template <class E>
LuaClass<std::vector<E>> LuaRegisterList(LuaState& lua, const std::string& name) {
    using List = std::vector<E>;
    // Returning by value keeps no reference into the vector, which a later Add could reallocate.
    // The same two lambdas serve get_Item, set_Item and the bracket form, so all of them check the
    // index alike.
    auto get = [](const List& list, int index) -> E { return list[detail::LuaListIndex(list, index)]; };
    auto set = [](List& list, int index, const E& value) { list[detail::LuaListIndex(list, index)] = value; };
    auto cls = lua.Class<List>(name);
    cls.template Constructor<>()
        .Property("Count", [](const List& list) { return static_cast<int>(list.size()); })
        .Method("Add", [](List& list, const E& value) { list.push_back(value); })
        .Method("Insert",
                [](List& list, int index, const E& value) {
                    // With end set, an index equal to Count appends.
                    list.insert(list.begin() + static_cast<std::ptrdiff_t>(detail::LuaListIndex(list, index, true)),
                                value);
                })
        .Method("RemoveAt",
                [](List& list, int index) {
                    list.erase(list.begin() + static_cast<std::ptrdiff_t>(detail::LuaListIndex(list, index)));
                })
        .Method("Clear", [](List& list) { list.clear(); })
        .Method("get_Item", get)
        .Method("set_Item", set)
        .Method("ToTable", [](const List& list) { return LuaTableCopy<List>{&list}; })
        .Indexer(get, set);
    // Element types without == still register; std::find would not compile for them.
    if constexpr (std::equality_comparable<E>) {
        cls.Method("Contains",
                   [](const List& list, const E& value) {
                       return std::find(list.begin(), list.end(), value) != list.end();
                   })
            .Method("IndexOf",
                    [](const List& list, const E& value) {
                        auto it = std::find(list.begin(), list.end(), value);
                        return it == list.end() ? -1 : static_cast<int>(it - list.begin());
                    })
            .Method("Remove", [](List& list, const E& value) {
                auto it = std::find(list.begin(), list.end(), value);
                if (it == list.end()) {
                    return false;
                }
                // Only the first equal element goes; later duplicates stay and move down by one.
                list.erase(it);
                return true;
            });
    }
    return cls;
}

// Members: Count, Add (refuses a present key), set_Item, get_Item (refuses a missing key),
// TryGetValue (returns found, value), ContainsKey, Remove, Clear, ToTable.
template <class Map>
LuaClass<Map> LuaRegisterDictionary(LuaState& lua, const std::string& name) {
    using K = typename Map::key_type;
    using V = typename Map::mapped_type;
    // Unlike the list, no Indexer is set here, so scripts reach entries through get_Item and
    // set_Item.
    auto cls = lua.Class<Map>(name);
    cls.template Constructor<>()
        .Property("Count", [](const Map& map) { return static_cast<int>(map.size()); })
        .Method("Add",
                [](Map& map, const K& key, const V& value) {
                    // emplace leaves a present entry as it is, so a refused Add does not overwrite
                    // the old value.
                    if (!map.emplace(key, value).second) {
                        throw Exception("Dictionary.Add: the key is already present");
                    }
                })
        .Method("set_Item", [](Map& map, const K& key, const V& value) { map.insert_or_assign(key, value); })
        .Method("get_Item",
                [](const Map& map, const K& key) -> V {
                    // find, unlike operator[], does not insert an entry for a missing key.
                    auto it = map.find(key);
                    if (it == map.end()) {
                        throw Exception("Dictionary.get_Item: the key is not present");
                    }
                    return it->second;
                })
        .Method("TryGetValue",
                [](const Map& map, const K& key) {
                    auto it = map.find(key);
                    // A missing key yields V{}, for example false and 0 for int values, so V must
                    // be default constructible.
                    return it == map.end() ? std::tuple<bool, V>{false, V{}} : std::tuple<bool, V>{true, it->second};
                })
        .Method("ContainsKey", [](const Map& map, const K& key) { return map.find(key) != map.end(); })
        .Method("Remove", [](Map& map, const K& key) { return map.erase(key) > 0; })
        .Method("Clear", [](Map& map) { map.clear(); })
        .Method("ToTable", [](const Map& map) { return LuaTableCopy<Map>{&map}; });
    return cls;
}

}  // namespace Engine
