#pragma once

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <utility>
#include <vector>

#include "engine/base/Color.h"
#include "engine/base/Delegate.h"
#include "engine/base/Log.h"
#include "engine/base/Object.h"
#include "engine/base/Quaternion.h"
#include "engine/base/Rect.h"
#include "engine/base/Vector2.h"
#include "engine/base/Vector3.h"
#include "engine/base/Vector4.h"
#include "engine/lua/LuaRuntime.h"

// Conversions between C++ and Lua values. LuaStack<T> offers Is (overload matching), Get (throws
// LuaArgumentError naming what was expected) and Push.
namespace Engine {

template <class T, class Enable = void>
struct LuaStack;

namespace detail {

[[noreturn]] void ThrowExpected(LuaContext c, int index, std::string_view expected);
// The typed pointer of the object at index, or null for nil when allowed. A destroyed engine object
// is an error for a reference and null for a pointer or handle.
void* CheckObject(LuaContext c, int index, int typeId, bool allowNil, LuaObjectBox** boxOut = nullptr);
bool IsObject(LuaContext c, int index, int typeId);
[[noreturn]] void ThrowUnregistered(const char* typeName);
float GetFloatField(LuaContext c, int index, const char* key, float fallback);

template <class T>
concept LuaSharedFromThis = requires(T* p) { p->weak_from_this(); };

// Pushes a host object, keeping it alive through owner when one is given.
template <class T>
void PushPointer(LuaContext c, T* p, std::shared_ptr<void> owner) {
    if (p == nullptr) {
        LuaApi::PushNil(c.L);
        return;
    }
    using Plain = std::remove_cv_t<T>;
    const LuaClassInfo* cls = c.Runtime()->FindClass(LuaTypeIdOf<Plain>());
    void* pointer = const_cast<Plain*>(p);
    const void* identity = pointer;
    if constexpr (std::is_polymorphic_v<Plain>) {
        identity = dynamic_cast<const void*>(p);
        if (typeid(*p) != typeid(Plain)) {
            const LuaClassInfo* dynamic = c.Runtime()->FindClass(std::type_index(typeid(*p)));
            if (dynamic != nullptr && dynamic->registered) {
                cls = dynamic;
                pointer = const_cast<void*>(identity);
            }
        }
    }
    if (cls == nullptr || !cls->registered) {
        ThrowUnregistered(typeid(Plain).name());
    }
    if constexpr (std::is_base_of_v<Object, Plain>) {
        Object* object = const_cast<Plain*>(p);
        if (object->IsDestroyed()) {
            LuaApi::PushNil(c.L);  // a destroyed object reads as nil to scripts
            return;
        }
        c.Runtime()->PushObject(c.L, *cls, pointer, identity, object, object->weak_from_this(), std::move(owner));
    } else {
        if constexpr (LuaSharedFromThis<Plain>) {
            if (!owner) {
                owner = std::const_pointer_cast<void>(std::static_pointer_cast<const void>(p->weak_from_this().lock()));
            }
        }
        c.Runtime()->PushObject(c.L, *cls, pointer, identity, nullptr, {}, std::move(owner));
    }
}

// Pushes a plain object living inside another script-visible object (a field, a returned
// reference): it shares the parent's owner, or reads as destroyed with the parent engine object.
template <class T>
void PushInside(LuaContext c, T* p, const LuaObjectBox* parent) {
    using Plain = std::remove_cv_t<T>;
    if (parent == nullptr || std::is_base_of_v<Object, Plain>) {
        PushPointer(c, p, {});
    } else if (parent->owner) {
        PushPointer(c, p, std::shared_ptr<void>(parent->owner, const_cast<Plain*>(p)));
    } else if (parent->object != nullptr) {
        const LuaClassInfo* cls = c.Runtime()->FindClass(LuaTypeIdOf<Plain>());
        if (cls == nullptr || !cls->registered) {
            ThrowUnregistered(typeid(Plain).name());
        }
        void* pointer = const_cast<Plain*>(p);
        c.Runtime()->PushObject(c.L, *cls, pointer, pointer, parent->object, parent->weak, {});
    } else {
        PushPointer(c, p, {});
    }
}

}  // namespace detail

// Registered host classes, by reference or by value. Values pushed are copied into a new object
// that Lua owns.
template <class T, class Enable>
struct LuaStack {
    static_assert(std::is_class_v<T>, "no Lua conversion for this type");
    static constexpr bool isObject = true;
    static bool Is(LuaContext c, int i) { return detail::IsObject(c, i, LuaTypeIdOf<T>()); }
    static T& Get(LuaContext c, int i) {
        return *static_cast<T*>(detail::CheckObject(c, i, LuaTypeIdOf<T>(), false));
    }
    static void Push(LuaContext c, const T& value) {
        if constexpr (std::is_copy_constructible_v<T> && !std::is_base_of_v<Object, T>) {
            auto copy = std::make_shared<T>(value);
            detail::PushPointer(c, copy.get(), copy);
        } else {
            detail::PushPointer(c, &value, {});
        }
    }
    // A move-only value returned by a host member moves into a new object Lua owns.
    static void Push(LuaContext c, T&& value)
        requires(!std::is_base_of_v<Object, T> && std::is_move_constructible_v<T> && !std::is_copy_constructible_v<T>)
    {
        auto moved = std::make_shared<T>(std::move(value));
        detail::PushPointer(c, moved.get(), moved);
    }
};

template <class T>
constexpr bool LuaIsObjectType = requires { LuaStack<T>::isObject; };

// Whether Get would take the value, conversions included; Is alone says whether it is of the exact
// type. Conversions that convert offer Accepts.
template <class S>
bool LuaAccepts(LuaContext c, int i) {
    if constexpr (requires { S::Accepts(c, i); }) {
        return S::Accepts(c, i);
    } else {
        return S::Is(c, i);
    }
}

template <class T>
struct LuaStack<T, std::enable_if_t<std::is_arithmetic_v<T> && !std::is_same_v<T, bool>>> {
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) == LuaType::Number; }
    static bool Accepts(LuaContext c, int i) {
        double value = 0;
        return LuaApi::CheckNumber(c.L, i, &value);
    }
    // Numeric strings convert, as in the Lua libraries.
    static T Get(LuaContext c, int i) {
        double value = 0;
        if (!LuaApi::CheckNumber(c.L, i, &value)) {
            detail::ThrowExpected(c, i, "number");
        }
        if constexpr (std::is_integral_v<T>) {
            // Truncates like Lua 5.1, but refuses what T cannot hold instead of wrapping.
            constexpr double low = static_cast<double>(std::numeric_limits<T>::lowest());
            const double high = std::ldexp(1.0, std::numeric_limits<T>::digits);
            if (!(value > low - 1.0 && value < high)) {
                throw LuaArgumentError(i, "number out of range");
            }
        }
        return static_cast<T>(value);
    }
    static void Push(LuaContext c, T value) { LuaApi::PushNumber(c.L, static_cast<double>(value)); }
};

template <class T>
struct LuaStack<T, std::enable_if_t<std::is_enum_v<T>>> {
    using Underlying = std::underlying_type_t<T>;
    static bool Is(LuaContext c, int i) { return LuaStack<Underlying>::Is(c, i); }
    static bool Accepts(LuaContext c, int i) { return LuaStack<Underlying>::Accepts(c, i); }
    static T Get(LuaContext c, int i) { return static_cast<T>(LuaStack<Underlying>::Get(c, i)); }
    static void Push(LuaContext c, T value) { LuaStack<Underlying>::Push(c, static_cast<Underlying>(value)); }
};

template <>
struct LuaStack<bool> {
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) == LuaType::Boolean; }
    static bool Get(LuaContext c, int i) {
        if (LuaApi::Type(c.L, i) != LuaType::Boolean) {
            detail::ThrowExpected(c, i, "boolean");
        }
        return LuaApi::ToBoolean(c.L, i);
    }
    static void Push(LuaContext c, bool value) { LuaApi::PushBoolean(c.L, value); }
};

// Numbers are accepted where a string is expected, as the Lua libraries do.
template <>
struct LuaStack<std::string> {
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) == LuaType::String; }
    static bool Accepts(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        return type == LuaType::String || type == LuaType::Number;
    }
    static std::string Get(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        if (type == LuaType::String) {
            std::size_t size = 0;
            const char* data = LuaApi::ToString(c.L, i, &size);
            return std::string(data, size);
        }
        if (type == LuaType::Number) {
            LuaApi::PushValue(c.L, i);  // converting a copy leaves the argument a number
            std::size_t size = 0;
            const char* data = LuaApi::ToString(c.L, -1, &size);
            std::string text(data, size);
            LuaApi::SetTop(c.L, -2);
            return text;
        }
        detail::ThrowExpected(c, i, "string");
    }
    static void Push(LuaContext c, const std::string& value) {
        LuaApi::PushString(c.L, value.data(), value.size());
    }
};

template <>
struct LuaStack<std::string_view> {
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) == LuaType::String; }
    // Valid while the argument stays on the stack, i.e. for the call.
    static std::string_view Get(LuaContext c, int i) {
        if (LuaApi::Type(c.L, i) != LuaType::String) {
            detail::ThrowExpected(c, i, "string");
        }
        std::size_t size = 0;
        const char* data = LuaApi::ToString(c.L, i, &size);
        return std::string_view(data, size);
    }
    static void Push(LuaContext c, std::string_view value) {
        LuaApi::PushString(c.L, value.data(), value.size());
    }
};

template <>
struct LuaStack<const char*> {
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) == LuaType::String; }
    static const char* Get(LuaContext c, int i) { return LuaStack<std::string_view>::Get(c, i).data(); }
    static void Push(LuaContext c, const char* value) {
        if (value == nullptr) {
            LuaApi::PushNil(c.L);
        } else {
            LuaApi::PushString(c.L, value, std::char_traits<char>::length(value));
        }
    }
};

// Engine value types cross as plain tables of numbers ({x=, y=}, {r=, g=, b=, a=}), copied each way.
// Missing fields read as the type's default.
template <class T>
struct LuaValueFields;

#define PLOM_LUA_VALUE_FIELDS(Type, ...)                                  \
    template <>                                                          \
    struct LuaValueFields<Type> {                                        \
        static constexpr std::pair<const char*, float Type::*> fields[] = {__VA_ARGS__}; \
    }

PLOM_LUA_VALUE_FIELDS(Vector2, {"x", &Vector2::x}, {"y", &Vector2::y});
PLOM_LUA_VALUE_FIELDS(Vector3, {"x", &Vector3::x}, {"y", &Vector3::y}, {"z", &Vector3::z});
PLOM_LUA_VALUE_FIELDS(Vector4, {"x", &Vector4::x}, {"y", &Vector4::y}, {"z", &Vector4::z}, {"w", &Vector4::w});
PLOM_LUA_VALUE_FIELDS(Quaternion, {"x", &Quaternion::x}, {"y", &Quaternion::y}, {"z", &Quaternion::z},
                      {"w", &Quaternion::w});
PLOM_LUA_VALUE_FIELDS(Color, {"r", &Color::r}, {"g", &Color::g}, {"b", &Color::b}, {"a", &Color::a});
PLOM_LUA_VALUE_FIELDS(Rect, {"x", &Rect::x}, {"y", &Rect::y}, {"width", &Rect::width}, {"height", &Rect::height});

#undef PLOM_LUA_VALUE_FIELDS

template <class T>
struct LuaStack<T, std::void_t<decltype(LuaValueFields<T>::fields)>> {
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) == LuaType::Table; }
    static T Get(LuaContext c, int i) {
        if (LuaApi::Type(c.L, i) != LuaType::Table) {
            detail::ThrowExpected(c, i, "table");
        }
        T value{};
        for (const auto& [key, field] : LuaValueFields<T>::fields) {
            value.*field = detail::GetFloatField(c, i, key, value.*field);
        }
        return value;
    }
    static void Push(LuaContext c, const T& value) {
        constexpr int count = static_cast<int>(std::size(LuaValueFields<T>::fields));
        LuaApi::CreateTable(c.L, 0, count);
        for (const auto& [key, field] : LuaValueFields<T>::fields) {
            LuaApi::PushNumber(c.L, value.*field);
            LuaApi::SetField(c.L, -2, key);
        }
    }
};

template <>
struct LuaStack<LuaRef> {
    static bool Is(LuaContext c, int i) { return LuaApi::Type(c.L, i) != LuaType::None; }
    static LuaRef Get(LuaContext c, int i) {
        LuaApi::PushValue(c.L, i);
        return LuaRef::Pop(c);
    }
    static void Push(LuaContext c, const LuaRef& value) {
        if (value.Runtime() == c.Runtime()) {
            value.Push();
        } else {
            LuaApi::PushNil(c.L);
        }
    }
};

template <class T>
struct LuaStack<T*, std::enable_if_t<std::is_class_v<T>>> {
    using Plain = std::remove_cv_t<T>;
    static bool Is(LuaContext c, int i) {
        return LuaApi::Type(c.L, i) == LuaType::Nil || detail::IsObject(c, i, LuaTypeIdOf<Plain>());
    }
    static T* Get(LuaContext c, int i) {
        return static_cast<Plain*>(detail::CheckObject(c, i, LuaTypeIdOf<Plain>(), true));
    }
    static void Push(LuaContext c, T* value) { detail::PushPointer(c, value, {}); }
};

template <class T>
struct LuaStack<std::shared_ptr<T>> {
    using Plain = std::remove_cv_t<T>;
    static bool Is(LuaContext c, int i) { return LuaStack<T*>::Is(c, i); }
    static std::shared_ptr<T> Get(LuaContext c, int i) {
        LuaObjectBox* box = nullptr;
        auto* p = static_cast<Plain*>(detail::CheckObject(c, i, LuaTypeIdOf<Plain>(), true, &box));
        if (p == nullptr) {
            return nullptr;
        }
        if (box->object != nullptr) {
            return std::shared_ptr<T>(box->weak.lock(), p);
        }
        return std::shared_ptr<T>(box->owner, p);  // lent objects come back without an owner
    }
    static void Push(LuaContext c, const std::shared_ptr<T>& value) {
        if constexpr (std::is_base_of_v<Object, Plain>) {
            detail::PushPointer(c, value.get(), {});
        } else {
            detail::PushPointer(c, value.get(), std::const_pointer_cast<Plain>(value));
        }
    }
};

template <class T>
struct LuaStack<Handle<T>> {
    static bool Is(LuaContext c, int i) { return LuaStack<T*>::Is(c, i); }
    static Handle<T> Get(LuaContext c, int i) { return Handle<T>(LuaStack<T*>::Get(c, i)); }
    static void Push(LuaContext c, const Handle<T>& value) { detail::PushPointer(c, value.Get(), {}); }
};

// An object made by a script's constructor call: the script value owns it, engine objects included.
template <class T>
struct LuaOwned {
    std::shared_ptr<T> object;
};

template <class T>
struct LuaStack<LuaOwned<T>> {
    static void Push(LuaContext c, const LuaOwned<T>& value) {
        detail::PushPointer(c, value.object.get(), value.object);
    }
};

// The delegate bridge. A callback argument is nil, a function, or {"+=", f} / {"-=", f}.
enum class LuaDelegateOp { Set, Add, Remove };

namespace detail {
LuaDelegateOp ReadDelegate(LuaContext c, int index, std::shared_ptr<LuaFunctionRecord>& record);
}  // namespace detail

template <class Signature>
struct LuaDelegateArg;

template <class R, class... Args>
struct LuaDelegateArg<R(Args...)> {
    LuaDelegateOp op = LuaDelegateOp::Set;
    std::shared_ptr<LuaFunctionRecord> record;
    std::function<R(Args...)> function;

    static LuaDelegateArg Get(LuaContext c, int i) {
        LuaDelegateArg arg;
        arg.op = detail::ReadDelegate(c, i, arg.record);
        if (arg.record) {
            arg.function = [record = arg.record](Args... args) -> R {
                return record->template Invoke<R, std::decay_t<Args>...>(args...);
            };
        }
        return arg;
    }
};

template <class R, class... Args>
struct LuaStack<std::function<R(Args...)>> {
    static bool Is(LuaContext c, int i) {
        LuaType type = LuaApi::Type(c.L, i);
        return type == LuaType::Nil || type == LuaType::Function || type == LuaType::Table;
    }
    // The operation code is ignored where a callback is a plain argument.
    static std::function<R(Args...)> Get(LuaContext c, int i) {
        return LuaDelegateArg<R(Args...)>::Get(c, i).function;
    }
};

// Applies a bridged value to an engine delegate slot: set replaces, "+=" appends, "-=" removes the
// most recent addition of the same Lua function.
template <class... Args>
void LuaAssignDelegate(Delegate<void(Args...)>& slot, LuaDelegateArg<void(Args...)>&& arg) {
    switch (arg.op) {
        case LuaDelegateOp::Set:
            slot.Clear();
            [[fallthrough]];
        case LuaDelegateOp::Add:
            if (arg.function) {
                Connection connection = slot.Add(std::move(arg.function));
                auto& list = arg.record->connections;
                std::erase_if(list, [](const LuaFunctionRecord::SlotConnection& c) { return !c.connection; });
                list.push_back({&slot, std::move(connection)});
            }
            break;
        case LuaDelegateOp::Remove:
            if (arg.record) {
                auto& list = arg.record->connections;
                for (std::size_t i = list.size(); i-- > 0;) {
                    if (list[i].slot == &slot) {
                        bool removed = list[i].connection.Disconnect();
                        list.erase(list.begin() + static_cast<std::ptrdiff_t>(i));
                        if (removed) {
                            break;
                        }
                    }
                }
            }
            break;
    }
}

// What bridged assignments leave in a std::function slot: its callbacks in the order they were
// added, each with the record it came from (none for a host callback that was there before). The list
// is immutable and shared, so a call keeps its list when a callback reassigns the slot, and a copy the
// host took stays as it was.
template <class R, class... Args>
struct LuaCallbackList {
    struct Entry {
        std::shared_ptr<LuaFunctionRecord> record;
        std::function<R(Args...)> function;
    };
    std::shared_ptr<const std::vector<Entry>> entries;

    // Calls every callback in order; the result is the last one's.
    R operator()(Args... args) const {
        std::shared_ptr<const std::vector<Entry>> keep = entries;
        if constexpr (std::is_void_v<R>) {
            for (const Entry& entry : *keep) {
                entry.function(args...);
            }
        } else {
            R result{};
            for (const Entry& entry : *keep) {
                result = entry.function(args...);
            }
            return result;
        }
    }
};

// A std::function slot takes the same operations as an engine delegate: set replaces, "+=" appends,
// "-=" removes the most recent addition of the same Lua function.
template <class R, class... Args>
void LuaAssignDelegate(std::function<R(Args...)>& slot, LuaDelegateArg<R(Args...)>&& arg) {
    using List = LuaCallbackList<R, Args...>;
    std::vector<typename List::Entry> entries;
    if (arg.op != LuaDelegateOp::Set) {
        if (const List* list = slot.template target<List>()) {
            entries = *list->entries;
        } else if (slot) {
            entries.push_back({nullptr, slot});
        }
    }
    if (arg.op == LuaDelegateOp::Remove) {
        auto last = std::find_if(entries.rbegin(), entries.rend(), [&arg](const typename List::Entry& entry) {
            return arg.record != nullptr && entry.record == arg.record;
        });
        if (last == entries.rend()) {
            return;
        }
        entries.erase(std::next(last).base());
    } else if (arg.function) {
        entries.push_back({std::move(arg.record), std::move(arg.function)});
    }
    if (entries.empty()) {
        slot = nullptr;
    } else {
        slot = List{std::make_shared<const std::vector<typename List::Entry>>(std::move(entries))};
    }
}

template <class T>
struct LuaIsDelegateSlot : std::false_type {};
template <class... Args>
struct LuaIsDelegateSlot<Delegate<void(Args...)>> : std::true_type {
    using Arg = LuaDelegateArg<void(Args...)>;
};
template <class R, class... Args>
struct LuaIsDelegateSlot<std::function<R(Args...)>> : std::true_type {
    using Arg = LuaDelegateArg<R(Args...)>;
};

namespace detail {

// The first result of a call, or R's default when it is missing or does not convert.
template <class R>
R ResultAt(LuaContext c, int index) {
    LuaType type = LuaApi::Type(c.L, index);
    if (type == LuaType::Nil || type == LuaType::None) {
        return R{};
    }
    try {
        return LuaStack<std::remove_cvref_t<R>>::Get(c, index);
    } catch (const LuaArgumentError& error) {
        Log::Error(std::string("LuaFunctionRecord::Invoke: result ") + error.what());
        return R{};
    }
}

}  // namespace detail

template <class R, class... Args>
R LuaFunctionRecord::Invoke(const Args&... args) {
    LuaRuntime& rt = *runtime;
    // The thread is checked first: only the main thread may read L, which closing clears.
    bool onMain = rt.OnMainThread();
    lua_State* L = onMain ? rt.L : nullptr;
    int function = ref.load(std::memory_order_relaxed);
    if (L == nullptr || function < 0 || rt.IsRetired()) {
        Refuse();
        if constexpr (!std::is_void_v<R>) {
            return R{};
        } else {
            return;
        }
    }
    LuaContext c{L, &rt};
    int base = LuaApi::GetTop(L);
    LuaApi::PushRef(L, rt.errorHandler);
    LuaApi::PushRef(L, function);
    try {
        (LuaStack<Args>::Push(c, args), ...);
    } catch (...) {
        LuaApi::SetTop(L, base);
        throw;
    }
    constexpr int results = std::is_void_v<R> ? 0 : 1;
    if (LuaApi::PCall(L, static_cast<int>(sizeof...(Args)), results, base + 1) != 0) {
        rt.FailedCall(base);
        if constexpr (!std::is_void_v<R>) {
            return R{};
        } else {
            return;
        }
    }
    if constexpr (!std::is_void_v<R>) {
        R result = detail::ResultAt<R>(c, base + 2);
        LuaApi::SetTop(L, base);
        return result;
    } else {
        LuaApi::SetTop(L, base);
    }
}

template <class T>
T LuaRef::As(T fallback) const {
    if (!inner || !inner->runtime->OnMainThread() || inner->runtime->L == nullptr) {
        return fallback;
    }
    LuaContext c{inner->runtime->L, inner->runtime.get()};
    Push();
    T result = fallback;
    if (LuaApi::Type(c.L, -1) != LuaType::Nil) {
        try {
            result = LuaStack<std::remove_cvref_t<T>>::Get(c, LuaApi::GetTop(c.L));
        } catch (const LuaArgumentError&) {
            result = fallback;
        }
    }
    LuaApi::SetTop(c.L, -2);
    return result;
}

template <class... Args>
bool LuaRef::Call(const Args&... args) const {
    if (!inner || !inner->runtime->CanCall()) {
        return false;
    }
    LuaContext c{inner->runtime->L, inner->runtime.get()};
    int base = LuaApi::GetTop(c.L);
    Push();
    if (LuaApi::Type(c.L, -1) != LuaType::Function) {
        LuaApi::SetTop(c.L, base);
        return false;
    }
    try {
        (LuaStack<Args>::Push(c, args), ...);
    } catch (...) {
        LuaApi::SetTop(c.L, base);
        throw;
    }
    return inner->runtime->ProtectedCall(static_cast<int>(sizeof...(Args)), 0);
}

}  // namespace Engine
