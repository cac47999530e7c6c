/*
 * Runs the host side of the Lua binding: it builds script classes, routes calls from Lua into
 * bindings and wraps host objects in userdata boxes. Each class gets member tables in the
 * registry, and Lua closures made from one shared factory look names up in them; a found function
 * enters LuaEntry or the binding's own entry. Objects pass out through PushObject and come back
 * through CheckObject. Functions and values held by the host are registry references; those that
 * may be dropped on another thread are queued until ReleasePending runs. Close clears L, which
 * later operations check before using the state.
 */
#include "engine/lua/LuaRuntime.h"

#include <lua.hpp>

#include <atomic>
#include <cstring>

#include "engine/base/Log.h"
#include "engine/lua/LuaStack.h"
#include "engine/lua/detail/LuaEntry.h"

namespace Engine {

namespace detail {

// The counter is shared by the whole process and atomic, so types asking at the same time get
// different ids; the first id is 1.
int NextLuaTypeId() {
    static std::atomic<int> next{1};
    return next++;
}

}  // namespace detail

namespace {

// Reads the value without popping it. The length is passed on so that embedded zeros survive, and
// an error object that is neither string nor number is described by its type.
std::string ErrorText(lua_State* L, int index) {
    std::size_t size = 0;
    const char* text = lua_tolstring(L, index, &size);
    if (text == nullptr) {
        return std::string("(error object is a ") + luaL_typename(L, index) + " value)";
    }
    return std::string(text, size);
}

// Finalizer of a box. The destructor must be called by hand because Lua frees only the raw memory;
// zeroing then wipes the magic that ToBox checks, so remains of the box are not taken for an
// object.
int BoxGc(lua_State* L) {
    if (LuaObjectBox* box = LuaRuntime::ToBox(L, 1)) {
        box->~LuaObjectBox();
        std::memset(static_cast<void*>(box), 0, sizeof(LuaObjectBox));
    }
    return 0;
}

int BoxToString(lua_State* L) {
    if (const LuaObjectBox* box = LuaRuntime::ToBox(L, 1)) {
        if (box->IsAlive()) {
            lua_pushfstring(L, "%s: %p", box->cls->name.c_str(), box->pointer);
        } else {
            lua_pushfstring(L, "destroyed %s", box->cls->name.c_str());
        }
        return 1;
    }
    lua_pushstring(L, "?");
    return 1;
}

// Turns a stack index into the number a script writer counts. With first 1 and a self, an error at
// index 3 gives 3 - 0 - 1 = 2, so it reads as argument #2.
std::string ArgumentMessage(const LuaBinding& b, const LuaArgumentError& error) {
    if (b.hasSelf && error.index == b.first) {
        return b.name + ": bad self (" + error.what() + ")";
    }
    if (b.isSetter && error.index == b.first + 1) {
        return b.name + ": bad value (" + error.what() + ")";
    }
    int number = error.index - (b.first - 1) - (b.hasSelf ? 1 : 0);
    return b.name + ": bad argument #" + std::to_string(number) + " (" + error.what() + ")";
}

// Lists the argument types without the self: with first 1, a self and three stack values,
// positions 2 and 3 are described.
std::string OverloadMessage(lua_State* L, const LuaBinding& b) {
    std::string text = b.name + ": no overload takes (";
    int top = lua_gettop(L);
    for (int i = b.first + (b.hasSelf ? 1 : 0); i <= top; ++i) {
        text += LuaApi::Describe(L, i);
        if (i < top) {
            text += ", ";
        }
    }
    return text + ")";
}

}  // namespace

namespace detail {

// Every exported function enters here. Host exceptions are turned into a message first and the Lua
// error is raised only after every C++ frame of the call is gone.
LuaRuntime* RuntimeOfCall(lua_State* L) {
    // Relies on AddFunction storing the binding as the first upvalue of the closure.
    return static_cast<const LuaBinding*>(lua_touserdata(L, lua_upvalueindex(1)))->runtime;
}

void PushArgumentError(lua_State* L, const LuaBinding& b, const LuaArgumentError& error) {
    std::string message = ArgumentMessage(b, error);
    lua_pushlstring(L, message.data(), message.size());
}

int LuaEntry(lua_State* L) {
    const auto* b = static_cast<const LuaBinding*>(lua_touserdata(L, lua_upvalueindex(1)));
    try {
        LuaContext c{L, b->runtime};
        if (!b->overloads.empty()) {
            // The best fit wins; among equal fits, the one registered first.
            const LuaBinding* chosen = nullptr;
            // Starting at 0 rules out overloads that score 0 or less, and the strict comparison
            // keeps the earlier one on a tie.
            int best = 0;
            for (const LuaBinding* overload : b->overloads) {
                int score = overload->match(c, overload->first);
                if (score > best) {
                    best = score;
                    chosen = overload;
                    if (score >= LuaMatchExact) {
                        break;
                    }
                }
            }
            if (chosen == nullptr) {
                throw Exception(OverloadMessage(L, *b));
            }
            // From here on errors are reported with the chosen overload's own layout, which the
            // catch block below reads through b.
            b = chosen;
        }
        return b->invoke(c, *b);
    } catch (const LuaArgumentError& error) {
        std::string message = ArgumentMessage(*b, error);
        lua_pushlstring(L, message.data(), message.size());
    } catch (const std::exception& error) {
        lua_pushstring(L, error.what());
    }
    // Raises the message pushed by a catch block. It stands outside the try because lua_error does
    // not return, and a long jump out of a handler would skip the destructor of the message
    // string.
    return lua_error(L);
}

void ThrowExpected(LuaContext c, int index, std::string_view expected) {
    throw LuaArgumentError(index, std::string(expected) + " expected, got " + LuaApi::Describe(c.L, index));
}

void ThrowUnregistered(const char* typeName) {
    throw Exception(std::string("LuaStack::Push: no script class is registered for ") + typeName);
}

// Accepts derived classes too, and does not ask whether the object is still alive; CheckObject
// does that.
bool IsObject(LuaContext c, int index, int typeId) {
    const LuaObjectBox* box = LuaRuntime::ToBox(c.L, index);
    return box != nullptr && box->cls->IsA(typeId);
}

// Returns the object as a pointer to the requested type. With allowNil both nil and a destroyed
// object give null; otherwise they throw. A value of the wrong type throws in either case. boxOut
// is written only when an object is returned.
void* CheckObject(LuaContext c, int index, int typeId, bool allowNil, LuaObjectBox** boxOut) {
    LuaObjectBox* box = LuaRuntime::ToBox(c.L, index);
    if (box == nullptr || !box->cls->IsA(typeId)) {
        if (allowNil && lua_isnil(c.L, index)) {
            return nullptr;
        }
        const LuaClassInfo* expected = c.Runtime()->FindClass(typeId);
        ThrowExpected(c, index, expected != nullptr ? expected->name : "object");
    }
    if (!box->IsAlive()) {
        if (allowNil) {
            return nullptr;
        }
        throw LuaArgumentError(index, c.Runtime()->FindClass(typeId)->name + " expected, got destroyed " +
                                          box->cls->name);
    }
    if (boxOut != nullptr) {
        *boxOut = box;
    }
    void* pointer = box->pointer;
    // Climbs one base at a time, since each step may change the address: for C derived from B
    // derived from A, a request for A applies C's upcast and then B's.
    for (const LuaClassInfo* cls = box->cls; cls->typeId != typeId; cls = cls->base) {
        pointer = cls->upcast(pointer);
    }
    return pointer;
}

// Reads an optional number from a table without metamethods. index must be counted from the bottom
// of the stack, because the pushed key would shift a negative one.
float GetFloatField(LuaContext c, int index, const char* key, float fallback) {
    lua_pushstring(c.L, key);
    lua_rawget(c.L, index);
    int type = lua_type(c.L, -1);
    double value = lua_tonumber(c.L, -1);
    // Popped before the checks, so the stack is balanced on the throwing path as well.
    lua_pop(c.L, 1);
    if (type == LUA_TNIL) {
        return fallback;
    }
    // lua_tonumber would convert a string such as "3"; testing the type refuses it.
    if (type != LUA_TNUMBER) {
        throw LuaArgumentError(index, std::string("field '") + key + "' number expected, got " + lua_typename(c.L, type));
    }
    return static_cast<float>(value);
}

// Decodes what a script assigns to a delegate: nil or a function means Set, with record left
// untouched for nil, and a table holds an operator at 1 and a function at 2. The stack ends as it
// began.
LuaDelegateOp ReadDelegate(LuaContext c, int index, std::shared_ptr<LuaFunctionRecord>& record) {
    // The pushes below would shift a relative index.
    index = LuaApi::AbsIndex(c.L, index);
    switch (lua_type(c.L, index)) {
        case LUA_TNIL:
            return LuaDelegateOp::Set;
        case LUA_TFUNCTION:
            record = c.Runtime()->RecordFor(c.L, index);
            return LuaDelegateOp::Set;
        case LUA_TTABLE: {
            lua_rawgeti(c.L, index, 1);
            std::size_t size = 0;
            const char* op = lua_type(c.L, -1) == LUA_TSTRING ? lua_tolstring(c.L, -1, &size) : nullptr;
            LuaDelegateOp code =
                op != nullptr && std::string_view(op, size) == "+=" ? LuaDelegateOp::Add : LuaDelegateOp::Remove;
            lua_pop(c.L, 1);
            lua_rawgeti(c.L, index, 2);
            if (lua_type(c.L, -1) != LUA_TFUNCTION) {
                lua_pop(c.L, 1);
                throw Exception("expect valid Delegate");
            }
            record = c.Runtime()->RecordFor(c.L, -1);
            lua_pop(c.L, 1);
            return code;
        }
        default:
            throw Exception("expect valid Delegate");
    }
}

}  // namespace detail

// The dispatch runs in Lua so the JIT compiles the lookups; only the member itself is a C call.
static const char dispatchSource[] = R"lua(
local type, error, tostring, rawset = type, error, tostring, rawset
return function(state, methods, getters, setters, sgetters, ssetters)
    local function index(self, key)
        local m = methods[key]
        if m ~= nil then return m end
        local g = getters[key]
        if g ~= nil then return g(self) end
        local ig = state.itemGet
        if ig ~= nil and type(key) == "number" then return ig(self, key) end
        if setters[key] ~= nil then error(state.name .. "." .. tostring(key) .. " is write-only", 2) end
        return nil
    end
    local function newindex(self, key, value)
        local s = setters[key]
        if s ~= nil then s(self, value) return end
        local is = state.itemSet
        if is ~= nil and type(key) == "number" then is(self, key, value) return end
        if getters[key] ~= nil then error(state.name .. "." .. tostring(key) .. " is read-only", 2) end
        error(state.name .. " has no member '" .. tostring(key) .. "' to assign", 2)
    end
    local function classIndex(t, key)
        local g = sgetters[key]
        if g ~= nil then return g() end
        local m = methods[key]
        if m ~= nil then return m end
        local base = state.base
        if base ~= nil then return base[key] end
        if ssetters[key] ~= nil then error(state.name .. "." .. tostring(key) .. " is write-only", 2) end
        return nil
    end
    local function classNewindex(t, key, value)
        local s = ssetters[key]
        if s ~= nil then s(value) return end
        if sgetters[key] ~= nil then error(state.name .. "." .. tostring(key) .. " is read-only", 2) end
        rawset(t, key, value)
    end
    return index, newindex, classIndex, classNewindex
end
)lua";

// Not a tail call: that would drop this frame, and level 2 would then skip the one that failed.
static const char errorHandlerSource[] = R"lua(
local traceback, tostring, type = debug.traceback, tostring, type
return function(message)
    if type(message) ~= "string" then message = tostring(message) end
    local text = traceback(message, 2)
    return text
end
)lua";

namespace {

// Runs a chunk that returns one function and keeps that function in the registry, so it is neither
// collected nor reachable through a global.
int LoadHelper(lua_State* L, const char* source, const char* name) {
    if (luaL_loadbuffer(L, source, std::strlen(source), name) != 0 || lua_pcall(L, 0, 1, 0) != 0) {
        throw Exception(std::string("LuaRuntime: cannot load ") + name + ": " + ErrorText(L, -1));
    }
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

int NewTableRef(lua_State* L) {
    lua_newtable(L);
    return luaL_ref(L, LUA_REGISTRYINDEX);
}

}  // namespace

// The constructing thread is recorded as the main thread. The cache has weak values, so
// remembering a box for its object does not keep the box from being collected.
LuaRuntime::LuaRuntime(lua_State* L) : L(L), mainThread(std::this_thread::get_id()) {
    lua_newtable(L);
    lua_newtable(L);
    lua_pushliteral(L, "v");
    lua_setfield(L, -2, "__mode");
    lua_setmetatable(L, -2);
    cache = luaL_ref(L, LUA_REGISTRYINDEX);
    factory = LoadHelper(L, dispatchSource, "=[dispatch]");
    errorHandler = LoadHelper(L, errorHandlerSource, "=[error handler]");
}

// The thread is tested first, so L is not read from a background thread. Each refusal is logged,
// and the caller only has to give up on false.
bool LuaRuntime::CanCall() const {
    if (!OnMainThread()) {
        Log::Error("Can't call lua function in bg thread");
        return false;
    }
    if (L == nullptr) {
        Log::Error("LuaRuntime: the Lua state is closed");
        return false;
    }
    return true;
}

LuaClassInfo* LuaRuntime::FindClass(std::type_index type) const {
    auto it = classesByType.find(type);
    return it != classesByType.end() ? it->second : nullptr;
}

// Classes that GetClass made but Publish has not named are skipped, as they still carry the C++
// type name.
const LuaClassInfo* LuaRuntime::FindClassByName(std::string_view scriptName) const {
    for (const auto& cls : classes) {
        if (cls->registered && cls->name == scriptName) {
            return cls.get();
        }
    }
    return nullptr;
}

// Finds or creates the class for a type. A new one is usable at once but unnamed for scripts;
// Publish later sets the name and makes the class table reachable.
LuaClassInfo& LuaRuntime::GetClass(int typeId, std::type_index type, bool engineObject) {
    if (LuaClassInfo* existing = FindClass(typeId)) {
        return *existing;
    }
    auto owned = std::make_unique<LuaClassInfo>();
    LuaClassInfo& cls = *owned;
    cls.typeId = typeId;
    cls.name = type.name();
    cls.engineObject = engineObject;
    // Restoring this height drops the factory's results on both the failing and the normal path.
    int top = lua_gettop(L);
    cls.methods = NewTableRef(L);
    cls.getters = NewTableRef(L);
    cls.setters = NewTableRef(L);
    cls.staticGetters = NewTableRef(L);
    cls.staticSetters = NewTableRef(L);
    lua_newtable(L);
    lua_pushlstring(L, cls.name.data(), cls.name.size());
    lua_setfield(L, -2, "name");
    cls.state = luaL_ref(L, LUA_REGISTRYINDEX);

    // The factory takes the state table and the five member tables and returns index, newindex,
    // classIndex and classNewindex. The closures capture the tables themselves, so members, a base
    // or a name added later take effect without building them again. The order of refs must match
    // the factory's parameters.
    lua_rawgeti(L, LUA_REGISTRYINDEX, factory);
    for (int ref : {cls.state, cls.methods, cls.getters, cls.setters, cls.staticGetters, cls.staticSetters}) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, ref);
    }
    if (lua_pcall(L, 6, 4, 0) != 0) {
        std::string error = ErrorText(L, -1);
        lua_settop(L, top);
        throw Exception("LuaRuntime::GetClass: " + error);
    }
    // Position of the first of the four results; the others follow at +1 to +3.
    int functions = lua_gettop(L) - 3;
    lua_newtable(L);  // instance metatable
    lua_pushvalue(L, functions);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, functions + 1);
    lua_setfield(L, -2, "__newindex");
    lua_pushcfunction(L, &BoxGc);
    lua_setfield(L, -2, "__gc");
    lua_pushcfunction(L, &BoxToString);
    lua_setfield(L, -2, "__tostring");
    cls.metatable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_newtable(L);  // class table metatable
    lua_pushvalue(L, functions + 2);
    lua_setfield(L, -2, "__index");
    lua_pushvalue(L, functions + 3);
    lua_setfield(L, -2, "__newindex");
    lua_newtable(L);  // class table
    lua_pushvalue(L, -2);
    lua_setmetatable(L, -2);
    // luaL_ref pops the top value, so the class table has to be stored before the metatable below
    // it.
    cls.classTable = luaL_ref(L, LUA_REGISTRYINDEX);
    cls.classMetatable = luaL_ref(L, LUA_REGISTRYINDEX);
    lua_settop(L, top);

    // Ids index this vector directly. Id 5 with three slots grows it to six, and the unfilled
    // slots stay null.
    if (typeId >= static_cast<int>(classesById.size())) {
        classesById.resize(static_cast<std::size_t>(typeId) + 1, nullptr);
    }
    classesById[typeId] = &cls;
    classesByType[type] = &cls;
    // Moving the unique_ptr does not move the class, so the raw pointers stored above stay valid.
    classes.push_back(std::move(owned));
    return cls;
}

// Links a class to its single base. Repeating the same base does nothing; a second base or a cycle
// throws before anything is changed.
void LuaRuntime::SetBase(LuaClassInfo& derived, LuaClassInfo& base, void* (*upcast)(void*)) {
    if (derived.base == &base) {
        return;
    }
    if (derived.base != nullptr) {
        throw Exception("LuaClass::Base: " + derived.name + " already has the base " + derived.base->name);
    }
    if (base.IsA(derived.typeId)) {
        throw Exception("LuaClass::Base: " + base.name + " derives from " + derived.name);
    }
    derived.base = &base;
    derived.upcast = upcast;
    std::pair<int, int> chains[] = {{derived.methods, base.methods},
                                    {derived.getters, base.getters},
                                    {derived.setters, base.setters},
                                    {derived.staticGetters, base.staticGetters},
                                    {derived.staticSetters, base.staticSetters}};
    // Each member table falls back to the base's table through __index. The link is live, so
    // members registered on the base afterwards are found as well, and a derived member hides one
    // of the same name.
    for (auto [table, parent] : chains) {
        lua_rawgeti(L, LUA_REGISTRYINDEX, table);
        lua_newtable(L);
        lua_rawgeti(L, LUA_REGISTRYINDEX, parent);
        lua_setfield(L, -2, "__index");
        lua_setmetatable(L, -2);
        lua_pop(L, 1);
    }
    // Lets classIndex reach what sits in the base's class table itself, such as nested classes,
    // which the member tables do not hold.
    lua_rawgeti(L, LUA_REGISTRYINDEX, derived.state);
    lua_rawgeti(L, LUA_REGISTRYINDEX, base.classTable);
    lua_setfield(L, -2, "base");
    lua_pop(L, 1);
}

// Leaves the table at the end of a dotted path on the stack, for the caller to pop. "A.B" goes
// from the globals to A and then to B. If it throws, the stack is back at its old height, but
// tables already created stay.
void LuaRuntime::PushPath(const std::string& path, bool create) {
    lua_pushvalue(L, LUA_GLOBALSINDEX);
    std::size_t start = 0;
    // Allowing start to equal the size sends "" and a trailing dot, as in "A.", through the empty
    // part check instead of ending the loop quietly.
    while (start <= path.size()) {
        std::size_t dot = path.find('.', start);
        std::string part = path.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        if (part.empty()) {
            lua_pop(L, 1);
            throw Exception("LuaRuntime: bad script name \"" + path + "\"");
        }
        lua_pushlstring(L, part.data(), part.size());
        // Raw access keeps class tables on the path from answering through their metatables, where
        // a name could resolve to a base's member.
        lua_rawget(L, -2);
        if (lua_isnil(L, -1) && create) {
            lua_pop(L, 1);
            lua_newtable(L);
            lua_pushlstring(L, part.data(), part.size());
            lua_pushvalue(L, -2);
            lua_rawset(L, -4);
        }
        if (!lua_istable(L, -1)) {
            lua_pop(L, 2);
            throw Exception("LuaRuntime: \"" + path + "\" is not a table at \"" + part + "\"");
        }
        // Drops the parent, so one table is on the stack in each round.
        lua_remove(L, -2);
        if (dot == std::string::npos) {
            break;
        }
        start = dot + 1;
    }
}

void LuaRuntime::SetPathNumber(const std::string& path, const std::string& key, double value) {
    PushPath(path, true);
    lua_pushlstring(L, key.data(), key.size());
    lua_pushnumber(L, value);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Makes the class table reachable under scriptName. The first name stays the one used in messages;
// a later call with another name adds a second path to the same table.
void LuaRuntime::Publish(LuaClassInfo& cls, const std::string& scriptName) {
    if (!cls.registered) {
        cls.registered = true;
        cls.name = scriptName;
        lua_rawgeti(L, LUA_REGISTRYINDEX, cls.state);
        lua_pushlstring(L, scriptName.data(), scriptName.size());
        lua_setfield(L, -2, "name");
        lua_pop(L, 1);
    }
    std::size_t dot = scriptName.rfind('.');
    std::string leaf = dot == std::string::npos ? scriptName : scriptName.substr(dot + 1);
    if (dot == std::string::npos) {
        lua_pushvalue(L, LUA_GLOBALSINDEX);
    } else {
        PushPath(scriptName.substr(0, dot), true);
    }
    if (leaf.empty()) {
        lua_pop(L, 1);
        throw Exception("LuaRuntime: bad script name \"" + scriptName + "\"");
    }
    lua_pushlstring(L, leaf.data(), leaf.size());
    lua_rawget(L, -2);
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.classTable);
    // The rawequal test skips a class already published here, which would otherwise be copied into
    // itself.
    if (lua_istable(L, -2) && !lua_rawequal(L, -1, -2)) {
        // Nested names registered first ("A.B" before "A") move into the class table.
        lua_pushnil(L);
        while (lua_next(L, -3) != 0) {
            // lua_next needs the key for its next step, so a copy of it goes under the value and
            // rawset consumes the copy.
            lua_pushvalue(L, -2);
            lua_insert(L, -2);
            lua_rawset(L, -4);
        }
    }
    // The class table replaces whatever the parent held under this name, and the pop below removes
    // the old value and the parent.
    lua_pushlstring(L, leaf.data(), leaf.size());
    lua_insert(L, -2);
    lua_rawset(L, -4);
    lua_pop(L, 2);
}

// Bindings are held by pointer because Lua closures keep their addresses: growth of the vector
// must not move them, and they have to live as long as scripts can call.
LuaBinding& LuaRuntime::NewBinding(std::string name) {
    auto binding = std::make_unique<LuaBinding>();
    binding->name = std::move(name);
    binding->runtime = this;
    bindings.push_back(std::move(binding));
    return *bindings.back();
}

// Installs a binding under a key. A second one with the same key creates a set binding that holds
// both and replaces the closure; a third is simply appended, as the closure already points at the
// set. Keys are kept per table, so a derived class does not add to the overloads of its base.
void LuaRuntime::AddFunction(int tableRef, const std::string& key, LuaBinding& binding) {
    LuaBinding* entry = &binding;
    auto it = functionsByKey.find({tableRef, key});
    if (it != functionsByKey.end()) {
        LuaBinding* existing = it->second;
        if (existing->overloads.empty()) {
            LuaBinding& set = NewBinding(existing->name);
            // The set borrows self and first position from the first overload; they are needed for
            // the message when none fits.
            set.first = existing->first;
            set.hasSelf = existing->hasSelf;
            set.overloads = {existing, &binding};
            entry = &set;
        } else {
            existing->overloads.push_back(&binding);
            return;
        }
    }
    functionsByKey[{tableRef, key}] = entry;
    lua_rawgeti(L, LUA_REGISTRYINDEX, tableRef);
    lua_pushlstring(L, key.data(), key.size());
    lua_pushlightuserdata(L, entry);
    // A single binding may bring its own C function, but a set must go through LuaEntry, which
    // does the choosing.
    lua_pushcclosure(L, entry->overloads.empty() && entry->entry != nullptr ? entry->entry : &detail::LuaEntry, 1);
    lua_rawset(L, -3);
    lua_pop(L, 1);
}

// Returns null for anything that is not a box, so callers may pass any stack value. Size and magic
// are both tested because other libraries may create userdata of their own.
LuaObjectBox* LuaRuntime::ToBox(lua_State* L, int index) {
    // Light userdata has length 0, so the size check also tells full userdata apart.
    void* data = lua_touserdata(L, index);
    if (data == nullptr || lua_objlen(L, index) != sizeof(LuaObjectBox)) {
        return nullptr;
    }
    auto* box = static_cast<LuaObjectBox*>(data);
    return box->magic == LuaObjectBox::magicValue ? box : nullptr;
}

// Pushes one box per object identity, so the same object compares equal in scripts each time it is
// pushed. It works on the L passed in, which may be a coroutine's stack.
void LuaRuntime::PushObject(lua_State* L, const LuaClassInfo& cls, void* pointer, const void* identity,
                            Object* object, std::weak_ptr<Object> weak, std::shared_ptr<void> owner) {
    lua_rawgeti(L, LUA_REGISTRYINDEX, cache);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_rawget(L, -2);
    if (LuaObjectBox* box = ToBox(L, -1)) {
        // An address can be reused after an object dies. A dead box therefore does not count as
        // the same, and neither does one for a different kind of object.
        bool same = object != nullptr ? box->object == object && box->IsAlive() : box->object == nullptr;
        if (same && !box->cls->IsA(cls.typeId)) {
            if (cls.IsA(box->cls->typeId)) {
                // Seen before through a base; from now on it answers as the more derived class.
                box->cls = &cls;
                box->pointer = pointer;
                lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
                lua_setmetatable(L, -2);
            } else {
                // Unrelated classes can share an address, as an object and its first member do.
                // The new box then takes over the cache entry.
                same = false;
            }
        }
        if (same) {
            // A box first made without ownership starts keeping the object alive once an owner is
            // offered; an existing owner is kept.
            if (!box->owner && owner) {
                box->owner = std::move(owner);
            }
            lua_remove(L, -2);
            return;
        }
    }
    lua_pop(L, 1);
    void* memory = lua_newuserdata(L, sizeof(LuaObjectBox));
    auto* box = new (memory) LuaObjectBox();
    box->cls = &cls;
    box->pointer = pointer;
    box->object = object;
    box->weak = std::move(weak);
    box->owner = std::move(owner);
    // Set only after the box is constructed, so __gc does not run the destructor on raw memory.
    lua_rawgeti(L, LUA_REGISTRYINDEX, cls.metatable);
    lua_setmetatable(L, -2);
    lua_pushlightuserdata(L, const_cast<void*>(identity));
    lua_pushvalue(L, -2);
    lua_rawset(L, -4);
    lua_remove(L, -2);
}

// Calls the function lying below its nargs arguments. With five values and two arguments it sits
// at 3, the handler is inserted there, and results start at 3 once the handler is removed. On
// failure the stack is cut to 2, the error is reported and no results are left.
bool LuaRuntime::ProtectedCall(int nargs, int nresults) {
    int function = lua_gettop(L) - nargs;
    lua_rawgeti(L, LUA_REGISTRYINDEX, errorHandler);
    lua_insert(L, function);
    int status = LuaApi::PCall(L, nargs, nresults, function);
    if (status != 0) {
        // Copied before lua_settop removes the value that holds the text.
        std::string text = ErrorText(L, -1);
        lua_settop(L, function - 1);
        ReportError(text);
        return false;
    }
    lua_remove(L, function);
    return true;
}

// Same cleanup for callers that make the protected call themselves: the error must be on top, and
// base is the height to return to.
void LuaRuntime::FailedCall(int base) {
    std::string text = ErrorText(L, -1);
    lua_settop(L, base);
    ReportError(text);
}

void LuaRuntime::ReportError(const std::string& text) {
    Log::Error(text);
    // Calling a copy lets the hook replace or clear errorHook while it runs.
    ErrorHook hook = errorHook;
    if (hook) {
        hook(text);
    }
}

// Gives the same Lua function the same record for as long as somebody holds it, which lets a later
// removal find what was added. The table holds only weak references, so an expired entry is
// replaced by a new record.
std::shared_ptr<LuaFunctionRecord> LuaRuntime::RecordFor(lua_State* thread, int index) {
    index = LuaApi::AbsIndex(thread, index);
    const void* key = lua_topointer(thread, index);
    auto it = records.find(key);
    if (it != records.end()) {
        if (auto record = it->second.record.lock()) {
            return record;
        }
    }
    lua_pushvalue(thread, index);
    // This reference anchors the function, so its address cannot be reused as a key while the
    // record lives or its release is pending.
    int ref = luaL_ref(thread, LUA_REGISTRYINDEX);
    std::uint64_t serial = nextSerial++;
    auto record = std::make_shared<LuaFunctionRecord>(self.lock(), ref, key, serial);
    records[key] = CacheEntry{record, serial};
    return record;
}

// Touches only the locked list and not the Lua state, so it may be called from any thread.
void LuaRuntime::QueueRelease(int ref, const void* key, std::uint64_t serial) {
    std::lock_guard lock(releaseMutex);
    releases.push_back({ref, key, serial});
}

// Frees queued references and must run on the thread that owns the state. After Close the queue is
// just emptied.
void LuaRuntime::ReleasePending() {
    std::vector<Release> pending;
    {
        std::lock_guard lock(releaseMutex);
        // Swapping keeps the lock short and leaves the Lua work outside it.
        pending.swap(releases);
    }
    if (L == nullptr) {
        return;
    }
    for (const Release& release : pending) {
        luaL_unref(L, LUA_REGISTRYINDEX, release.ref);
        if (release.key != nullptr) {
            auto it = records.find(release.key);
            // The entry may already belong to a newer record. If serial 1 was queued and RecordFor
            // has since made serial 2 for the same function, the old reference is freed but the
            // entry stays.
            if (it != records.end() && it->second.serial == release.serial) {
                records.erase(it);
            }
        }
    }
}

std::size_t LuaRuntime::PendingReleaseCount() {
    std::lock_guard lock(releaseMutex);
    return releases.size();
}

// Breaks the event connections of live records while the state is still open. Dispose only queues
// a release, so it does not erase from records during this loop.
void LuaRuntime::Retire() {
    retired = true;
    for (auto& [key, entry] : records) {
        if (std::shared_ptr<LuaFunctionRecord> record = entry.record.lock()) {
            // Disconnecting frees the slot's callback, which may hold the last reference to the record.
            std::vector<LuaFunctionRecord::SlotConnection> connections;
            connections.swap(record->connections);
            for (LuaFunctionRecord::SlotConnection& connection : connections) {
                connection.connection.Disconnect();
            }
        }
    }
}

// Marks the state as gone without closing it here. Pending references are dropped rather than
// freed, since they belong to that state's registry.
void LuaRuntime::Close() {
    L = nullptr;
    std::lock_guard lock(releaseMutex);
    releases.clear();
    records.clear();
}

void LuaFunctionRecord::Dispose() {
    // The exchange hands the reference to one caller only, so repeated or concurrent calls queue
    // it once.
    int old = ref.exchange(LUA_NOREF);
    if (old >= 0) {
        runtime->QueueRelease(old, key, serial);
    }
}

// Decides how a call on a disposed function ends: silently on the main thread after Retire, with
// only a log entry if CanCall refuses, and otherwise with an exception.
void LuaFunctionRecord::Refuse() const {
    if (runtime->OnMainThread() && runtime->IsRetired()) {
        return;
    }
    if (runtime->CanCall()) {
        throw Exception("Call invalid function.");
    }
}

// Takes the top value off the stack and holds it in the registry. A nil gets the negative
// LUA_REFNIL, which needs no release.
LuaRef LuaRef::Pop(LuaContext c) {
    LuaRef value;
    int ref = luaL_ref(c.L, LUA_REGISTRYINDEX);
    value.inner = std::make_shared<Inner>(c.Runtime()->self.lock(), ref);
    return value;
}

LuaRef::Inner::~Inner() {
    if (ref < 0) {
        return;
    }
    // The registry may be touched only on the main thread, so elsewhere the release is queued. The
    // null key tells ReleasePending that no record belongs to it.
    if (!runtime->OnMainThread()) {
        runtime->QueueRelease(ref, nullptr, 0);
    } else if (runtime->L != nullptr) {
        luaL_unref(runtime->L, LUA_REGISTRYINDEX, ref);
    }
}

// None means there is no value to look at: an empty reference, the wrong thread or a closed state.
// A held nil reports its own type.
LuaType LuaRef::Type() const {
    if (!inner || !inner->runtime->OnMainThread() || inner->runtime->L == nullptr) {
        return LuaType::None;
    }
    lua_State* L = inner->runtime->L;
    lua_rawgeti(L, LUA_REGISTRYINDEX, inner->ref);
    auto type = static_cast<LuaType>(lua_type(L, -1));
    lua_pop(L, 1);
    return type;
}

// Pushes nothing when State is null, so a caller counting on a value has to check first. The value
// goes onto the runtime's own stack, not a coroutine's.
void LuaRef::Push() const {
    lua_State* L = State();
    if (L == nullptr) {
        return;
    }
    lua_rawgeti(L, LUA_REGISTRYINDEX, inner->ref);
}

// The thread test comes before L is read, as in CanCall, but without logging.
lua_State* LuaRef::State() const {
    return inner && inner->runtime->OnMainThread() ? inner->runtime->L : nullptr;
}

}  // namespace Engine
