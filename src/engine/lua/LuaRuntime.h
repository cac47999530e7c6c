#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/base/Delegate.h"
#include "engine/base/Object.h"
#include "engine/lua/LuaApi.h"

namespace Engine {

class LuaRuntime;

namespace detail {
int NextLuaTypeId();
}  // namespace detail

// A small process-wide number per C++ type; each state keeps its classes in a vector indexed by it.
template <class T>
int LuaTypeIdOf() {
    static const int id = detail::NextLuaTypeId();
    return id;
}

// What the state knows of one registered C++ class: its script name, its base and the registry
// references of its tables. Owned by the runtime; lives as long as the state.
struct LuaClassInfo {
    int typeId = 0;
    std::string name;
    bool registered = false;
    bool engineObject = false;
    LuaClassInfo* base = nullptr;
    void* (*upcast)(void*) = nullptr;  // this class's pointer to the base's pointer
    // Registry references.
    int metatable = -1;
    int classTable = -1;
    int methods = -1;
    int getters = -1;
    int setters = -1;
    int staticGetters = -1;
    int staticSetters = -1;
    int state = -1;  // name, base class table, item accessors read by the dispatch functions
    int classMetatable = -1;

    bool IsA(int otherTypeId) const {
        for (const LuaClassInfo* c = this; c != nullptr; c = c->base) {
            if (c->typeId == otherTypeId) {
                return true;
            }
        }
        return false;
    }
};

// The userdata behind every host object in Lua. Engine objects are observed weakly; plain host
// objects are kept alive by owner unless they were lent (owner empty).
struct LuaObjectBox {
    static constexpr std::uint64_t magicValue = 0x706c6f6d4c756142ull;
    std::uint64_t magic = magicValue;
    const LuaClassInfo* cls = nullptr;
    void* pointer = nullptr;  // typed as cls
    Object* object = nullptr;
    std::weak_ptr<Object> weak;
    std::shared_ptr<void> owner;

    bool IsAlive() const { return object == nullptr || (!weak.expired() && !object->IsDestroyed()); }
};

namespace detail {
// The runtime of the glue function running on L (its binding is upvalue 1).
LuaRuntime* RuntimeOfCall(lua_State* L);
}  // namespace detail

struct LuaContext {
    lua_State* L;
    LuaRuntime* runtime;  // null in compile-time bound glue until a conversion asks for it

    LuaRuntime* Runtime() const { return runtime != nullptr ? runtime : detail::RuntimeOfCall(L); }
};

// Overload scores: arguments of the exact types beat converted ones (numeric strings, numbers as
// text), and an overload taking every argument beats one that leaves extra trailing ones unread, as a
// single member does; then the overload reading more arguments wins.
constexpr int LuaMatchScore(bool takesAll, bool converted, int parameters) {
    int tier = (takesAll ? 3 : 1) + (converted ? 0 : 1);
    return tier << 8 | (parameters < 255 ? parameters : 255);
}
inline constexpr int LuaMatchExact = LuaMatchScore(true, false, 0);

// One exported function: the glue that converts arguments, calls the host and pushes results. The
// callable itself is stored inline, so a call reads it without another indirection.
struct LuaBinding {
    using Invoke = int (*)(LuaContext, const LuaBinding&);
    // How well the arguments from first on fit: 0 not at all; higher fits better (LuaMatchScore).
    using Match = int (*)(LuaContext, int first);

    std::string name;
    LuaRuntime* runtime = nullptr;
    Invoke invoke = nullptr;
    LuaApi::CFunction entry = nullptr;  // the C function scripts call; invoke inlined into it
    Match match = nullptr;
    int first = 1;         // Lua index of the first C++ parameter (2 for constructors)
    bool hasSelf = false;  // the first parameter is the object: "bad self" in messages
    bool isSetter = false; // the second parameter is the assigned value: "bad value"
    std::vector<const LuaBinding*> overloads;
    alignas(std::max_align_t) std::array<unsigned char, 48> storage{};

    template <class F>
    void Store(F function) {
        static_assert(std::is_trivially_copyable_v<F> && std::is_trivially_destructible_v<F>,
                      "bound callables must be member pointers, function pointers or captureless lambdas");
        static_assert(sizeof(F) <= sizeof(storage) && alignof(F) <= alignof(std::max_align_t));
        new (storage.data()) F(function);
    }
    template <class F>
    const F& Callable() const {
        return *std::launder(reinterpret_cast<const F*>(storage.data()));
    }
};

class LuaFunctionRecord;

// Per-state internals shared by the state, its references and its bridge records. Records may
// outlive the state: once closed, L is null and calls do nothing.
class LuaRuntime {
public:
    using Loader = std::function<std::optional<std::string>(const std::string& name)>;
    using ErrorHook = std::function<void(const std::string& text)>;

    explicit LuaRuntime(lua_State* L);
    LuaRuntime(const LuaRuntime&) = delete;
    LuaRuntime& operator=(const LuaRuntime&) = delete;

    lua_State* L = nullptr;
    std::thread::id mainThread;
    Loader loader;
    ErrorHook errorHook;
    std::weak_ptr<LuaRuntime> self;

    bool OnMainThread() const { return std::this_thread::get_id() == mainThread; }
    // Logs the refusal when called from another thread or after close.
    bool CanCall() const;

    LuaClassInfo* FindClass(int typeId) const {
        return typeId < static_cast<int>(classesById.size()) ? classesById[typeId] : nullptr;
    }
    LuaClassInfo* FindClass(std::type_index type) const;
    // A registered class by script name, for tools and tests that check the surface; null if none.
    const LuaClassInfo* FindClassByName(std::string_view scriptName) const;
    LuaClassInfo& GetClass(int typeId, std::type_index type, bool engineObject);
    void SetBase(LuaClassInfo& derived, LuaClassInfo& base, void* (*upcast)(void*));
    void SetPathNumber(const std::string& path, const std::string& key, double value);
    // Places the class table under its dotted script name.
    void Publish(LuaClassInfo& cls, const std::string& scriptName);
    // Pushes the table at a dotted path, creating missing levels.
    void PushPath(const std::string& path, bool create);
    LuaBinding& NewBinding(std::string name);
    // Adds to a per-class table under a name; a second binding under the same name makes an overload.
    void AddFunction(int tableRef, const std::string& key, LuaBinding& binding);

    // L is the running thread (a coroutine runs glue too); the registry is shared.
    void PushObject(lua_State* L, const LuaClassInfo& cls, void* pointer, const void* identity, Object* object,
                    std::weak_ptr<Object> weak, std::shared_ptr<void> owner);
    static LuaObjectBox* ToBox(lua_State* L, int index);

    // Protected call of the function below nargs arguments, through the error handler; on failure
    // reports the error, leaves nothing and returns false. On success leaves the results.
    bool ProtectedCall(int nargs, int nresults);
    // After a failed pcall whose handler sat at base + 1: reports the error, resets the stack to base.
    void FailedCall(int base);
    void ReportError(const std::string& text);

    std::shared_ptr<LuaFunctionRecord> RecordFor(lua_State* L, int index);
    void QueueRelease(int ref, const void* key, std::uint64_t serial);
    void ReleasePending();
    std::size_t PendingReleaseCount();
    // The state's scripts are done with (a restart replaced them): engine delegate slots let go of
    // its functions and its bridged callbacks do nothing from now on, without a log line. Main
    // thread; calling it again also lets go of what was connected since.
    void Retire();
    bool IsRetired() const { return retired; }
    void Close();

    int errorHandler = -1;
    int cache = -1;
    int factory = -1;

private:
    bool retired = false;
    struct CacheEntry {
        std::weak_ptr<LuaFunctionRecord> record;
        std::uint64_t serial;
    };
    struct Release {
        int ref;
        const void* key;
        std::uint64_t serial;
    };

    std::vector<LuaClassInfo*> classesById;
    std::vector<std::unique_ptr<LuaClassInfo>> classes;
    std::unordered_map<std::type_index, LuaClassInfo*> classesByType;
    std::map<std::pair<int, std::string>, LuaBinding*> functionsByKey;
    std::vector<std::unique_ptr<LuaBinding>> bindings;
    std::unordered_map<const void*, CacheEntry> records;
    std::uint64_t nextSerial = 1;
    std::mutex releaseMutex;
    std::vector<Release> releases;
};

// The bridge record of one Lua function: holds its registry reference while any host delegate made
// from it lives. Disposal (any thread) queues the release for the state's tick.
class LuaFunctionRecord {
public:
    LuaFunctionRecord(std::shared_ptr<LuaRuntime> runtime, int ref, const void* key, std::uint64_t serial)
        : runtime(std::move(runtime)), ref(ref), key(key), serial(serial) {}
    ~LuaFunctionRecord() { Dispose(); }
    LuaFunctionRecord(const LuaFunctionRecord&) = delete;
    LuaFunctionRecord& operator=(const LuaFunctionRecord&) = delete;

    void Dispose();
    bool IsDisposed() const { return ref.load() < 0; }

    // Calls the function with the arguments; R is converted from its first result.
    template <class R, class... Args>
    R Invoke(const Args&... args);

    // Connections made on engine delegates, so "-=" finds the one to remove and retiring the state
    // finds them all.
    struct SlotConnection {
        const void* slot;
        Connection connection;
    };
    std::vector<SlotConnection> connections;

private:
    // Logs the refusal of a call off the main thread or after close; throws for a disposed record.
    // Quiet for a retired state.
    void Refuse() const;

    std::shared_ptr<LuaRuntime> runtime;
    std::atomic<int> ref;
    const void* key;
    std::uint64_t serial;
};

// A strong reference to a Lua value, released on the main thread (deferred from other threads).
class LuaRef {
public:
    LuaRef() = default;
    // Pops the value on top of the stack.
    static LuaRef Pop(LuaContext ctx);

    bool IsValid() const { return inner != nullptr; }
    LuaType Type() const;
    bool IsNil() const { return Type() == LuaType::Nil || Type() == LuaType::None; }
    bool IsFunction() const { return Type() == LuaType::Function; }
    // Pushes the value onto the main thread of the state it came from; nothing when empty or closed.
    void Push() const;
    lua_State* State() const;
    LuaRuntime* Runtime() const { return inner ? inner->runtime.get() : nullptr; }

    template <class T>
    T As(T fallback = T{}) const;
    // Protected call with the arguments; false when it failed, was refused or this is no function.
    template <class... Args>
    bool Call(const Args&... args) const;

private:
    struct Inner {
        Inner(std::shared_ptr<LuaRuntime> runtime, int ref) : runtime(std::move(runtime)), ref(ref) {}
        Inner(const Inner&) = delete;
        Inner& operator=(const Inner&) = delete;
        ~Inner();
        std::shared_ptr<LuaRuntime> runtime;
        int ref;
    };
    std::shared_ptr<Inner> inner;
};

}  // namespace Engine
