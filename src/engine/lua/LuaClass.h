/*
 * Builds the glue between Lua and C++ members at compile time. LuaClass takes a callable, deduces
 * its signature with LuaSignature, fills a LuaBinding with the functions that call and match it,
 * and hands that to the runtime under a table and key. When a script uses the member, an entry
 * function gets at the callable, LuaInvoker converts the stack arguments, makes the call and
 * pushes the results. Field and event access skip LuaInvoker and use the small access structs.
 * Failures travel as C++ exceptions up to the entry function, which turns them into a Lua error.
 */
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>

#include "engine/lua/LuaStack.h"

namespace Engine {

namespace detail {

// Leaves the finished message on top of the stack, where LuaApi::Error takes it.
void PushArgumentError(lua_State* L, const LuaBinding& b, const LuaArgumentError& error);

// The C function of one bound member. Host exceptions become a message first; the Lua error is
// raised only after every C++ frame of the call is gone.
template <LuaBinding::Invoke Invoke>
int LuaDirectEntry(lua_State* L) {
    // The closure carries its binding as upvalue 1, so one instantiation serves all bindings with
    // the same Invoke.
    const auto* b = static_cast<const LuaBinding*>(LuaApi::ToUserdata(L, LuaApi::UpvalueIndex(1)));
    try {
        return Invoke(LuaContext{L, b->runtime}, *b);
    } catch (const LuaArgumentError& error) {
        PushArgumentError(L, *b, error);
    } catch (const std::exception& error) {
        LuaApi::PushString(L, error.what(), std::char_traits<char>::length(error.what()));
    }
    LuaApi::Error(L);
}

// Left undefined: a callable whose operator() is not the const form specialised below, such as a
// mutable lambda, does not compile.
template <class Op>
struct LuaCallOperator;

template <class F>
struct LuaSignature : LuaCallOperator<decltype(&F::operator())> {};

template <class R, class... A>
struct LuaSignature<R (*)(A...)> {
    using Return = R;
    using Args = std::tuple<A...>;
};
// noexcept is part of a function's type since C++17 and needs a specialisation of its own.
template <class R, class... A>
struct LuaSignature<R (*)(A...) noexcept> : LuaSignature<R (*)(A...)> {};

// Puts the object in front of the parameters, so int C::F(float) const has Args of const C& and
// float, and self is converted like any other argument.
#define PLOM_LUA_MEMBER_SIGNATURE(Qualifiers, Self)            \
    template <class R, class C, class... A>                    \
    struct LuaSignature<R (C::*)(A...) Qualifiers> {           \
        using Return = R;                                      \
        using Args = std::tuple<Self, A...>;                   \
        using Class = C;                                       \
    };
PLOM_LUA_MEMBER_SIGNATURE(, C&)
PLOM_LUA_MEMBER_SIGNATURE(const, const C&)
PLOM_LUA_MEMBER_SIGNATURE(noexcept, C&)
PLOM_LUA_MEMBER_SIGNATURE(const noexcept, const C&)
#undef PLOM_LUA_MEMBER_SIGNATURE

// Lambdas: the call operator's signature without the closure type.
template <class R, class L, class... A>
struct LuaCallOperator<R (L::*)(A...) const> {
    using Return = R;
    using Args = std::tuple<A...>;
};

template <class A>
using LuaArg = LuaStack<std::remove_cvref_t<A>>;

// A returned lvalue reference to a host object is pushed as that object (lent), not as a copy.
template <class R>
void PushResult(LuaContext c, R&& result) {
    using Plain = std::remove_cvref_t<R>;
    // Callers name R explicitly, so the declared return type decides here. A const reference fails
    // this test and is pushed like a value.
    if constexpr (std::is_lvalue_reference_v<R> && !std::is_const_v<std::remove_reference_t<R>> &&
                  LuaIsObjectType<Plain>) {
        PushPointer(c, &result, {});
    } else {
        LuaStack<Plain>::Push(c, std::forward<R>(result));
    }
}

template <class T>
struct LuaIsTuple : std::false_type {};
template <class... T>
struct LuaIsTuple<std::tuple<T...>> : std::true_type {};

template <class F, class R, class Args>
struct LuaInvoker;

template <class F, class R, class... A>
struct LuaInvoker<F, R, std::tuple<A...>> {
    static int Invoke(LuaContext c, const LuaBinding& b) {
        return Call(c, b.Callable<F>(), b.first, std::index_sequence_for<A...>{});
    }
    template <auto Function>
    static int InvokeFixed(LuaContext c, const LuaBinding& b) {
        return Call(c, Function, b.first, std::index_sequence_for<A...>{});
    }
    // Assumes the arguments start at 1, which holds for the kinds BindFixed is given but would not
    // for a constructor. The context has no runtime, and the binding is read only to word an
    // argument error.
    template <auto Function>
    static int EntryFixed(lua_State* L) {
        try {
            return Call(LuaContext{L, nullptr}, Function, 1, std::index_sequence_for<A...>{});
        } catch (const LuaArgumentError& error) {
            PushArgumentError(L, *static_cast<const LuaBinding*>(LuaApi::ToUserdata(L, LuaApi::UpvalueIndex(1))),
                              error);
        } catch (const std::exception& error) {
            LuaApi::PushString(L, error.what(), std::char_traits<char>::length(error.what()));
        }
        LuaApi::Error(L);
    }
    // Rates this overload for the arguments on the stack, 0 meaning it cannot be called. Extra
    // arguments are allowed but reported to the score as takesAll false.
    static int Match(LuaContext c, int first) {
        constexpr int count = static_cast<int>(sizeof...(A));
        // Arguments before first do not count: a constructor has first 2, so a stack top of 4
        // leaves 3 given.
        int given = LuaApi::GetTop(c.L) - (first - 1);
        if (given < count) {
            return 0;
        }
        bool takesAll = given == count;
        if (MatchAll(c, first, std::index_sequence_for<A...>{})) {
            return LuaMatchScore(takesAll, false, count);
        }
        if (AcceptAll(c, first, std::index_sequence_for<A...>{})) {
            return LuaMatchScore(takesAll, true, count);
        }
        return 0;
    }

private:
    template <std::size_t... I>
    static bool MatchAll([[maybe_unused]] LuaContext c, [[maybe_unused]] int first, std::index_sequence<I...>) {
        // With no parameters the fold is true, so such a function matches any argument list.
        return (LuaArg<A>::Is(c, first + static_cast<int>(I)) && ...);
    }
    template <std::size_t... I>
    static bool AcceptAll([[maybe_unused]] LuaContext c, [[maybe_unused]] int first, std::index_sequence<I...>) {
        return (LuaAccepts<LuaArg<A>>(c, first + static_cast<int>(I)) && ...);
    }
    // Converts every argument before calling, so a bad one throws before the function has run. The
    // tuple takes the exact type Get returns, so a reference stays a reference instead of becoming
    // a copy.
    template <std::size_t... I>
    static int Call(LuaContext c, const F& f, int first, std::index_sequence<I...>) {
        // Braces fix the conversion order, so the first bad argument is the one reported.
        std::tuple<decltype(LuaArg<A>::Get(c, 0))...> args{LuaArg<A>::Get(c, first + static_cast<int>(I))...};
        using Plain = std::remove_cvref_t<R>;
        if constexpr (std::is_void_v<R>) {
            std::apply(f, std::move(args));
            return 0;
        } else if constexpr (std::is_lvalue_reference_v<R> && !std::is_const_v<std::remove_reference_t<R>> &&
                             LuaIsObjectType<Plain> && sizeof...(A) > 0) {
            // A reference returned by a method is taken to live inside the object it was called on.
            auto& result = std::apply(f, std::move(args));
            // The first argument's box is passed along so the result can be tied to its owner. A
            // function without parameters has no such box and takes the last branch.
            PushInside(c, &result, LuaRuntime::ToBox(c.L, first));
            return 1;
        } else if constexpr (LuaIsTuple<std::remove_cvref_t<R>>::value) {
            // A tuple returns several values, as in ok, value = dict:TryGetValue(key).
            auto results = std::apply(f, std::move(args));
            // results is a local, so the const reference steers PushResult away from lending a
            // pointer into it. The comma fold pushes left to right, which makes the first element
            // the first Lua result.
            std::apply([&c](auto&... values) { (PushResult<const std::remove_cvref_t<decltype(values)>&>(c, values), ...); }, results);
            return static_cast<int>(std::tuple_size_v<std::remove_cvref_t<R>>);
        } else {
            PushResult<R>(c, std::apply(f, std::move(args)));
            return 1;
        }
    }
};

template <class F>
using LuaInvokerOf = LuaInvoker<F, typename LuaSignature<F>::Return, typename LuaSignature<F>::Args>;

// T is the registered class, C the class declaring the field (T or one of its bases).
template <class T, class C, class M>
struct LuaFieldAccess {
    using Pointer = M C::*;
    static int Get(LuaContext c, const LuaBinding& b) {
        LuaObjectBox* box = nullptr;
        // The checked pointer is a T*, so it is cast to T first and only then converted to C&;
        // with several bases C may lie at another address.
        C& self = *static_cast<T*>(CheckObject(c, 1, LuaTypeIdOf<T>(), false, &box));
        M& field = self.*(b.Callable<Pointer>());
        if constexpr (LuaIsObjectType<M>) {
            // Pushes a reference to the field along with its owner's box, so obj.a.b = 1 changes
            // the field inside obj.
            PushInside(c, &field, box);
        } else {
            LuaStack<M>::Push(c, field);
        }
        return 1;
    }
    static int Set(LuaContext c, const LuaBinding& b) {
        C& self = LuaStack<T>::Get(c, 1);
        if constexpr (LuaIsDelegateSlot<M>::value) {
            // The callback is converted before the slot is touched, so if the conversion throws,
            // the old callback stays in place.
            auto arg = LuaIsDelegateSlot<M>::Arg::Get(c, 2);
            LuaAssignDelegate(self.*(b.Callable<Pointer>()), std::move(arg));
        } else {
            self.*(b.Callable<Pointer>()) = LuaArg<M>::Get(c, 2);
        }
        return 0;
    }
};

// An accessor returning a delegate slot by reference: Delegate<...>& (C::*)().
template <class F>
struct LuaEventAccess {
    static int Set(LuaContext c, const LuaBinding& b) {
        using Sig = LuaSignature<F>;
        using Self = std::tuple_element_t<0, typename Sig::Args>;
        using Slot = std::remove_cvref_t<typename Sig::Return>;
        auto& self = LuaArg<Self>::Get(c, 1);
        auto arg = LuaIsDelegateSlot<Slot>::Arg::Get(c, 2);
        // The accessor runs last, after both conversions, and the slot it returns by reference is
        // assigned directly.
        LuaAssignDelegate(std::invoke(b.Callable<F>(), self), std::move(arg));
        return 0;
    }
};

template <class M>
struct LuaStaticFieldAccess {
    static int Get(LuaContext c, const LuaBinding& b) {
        // M& lets PushResult lend an object variable, so script changes reach the variable; a
        // const M is pushed like a value.
        PushResult<M&>(c, *b.Callable<M*>());
        return 1;
    }
    static int Set(LuaContext c, const LuaBinding& b) {
        M& target = *b.Callable<M*>();
        if constexpr (LuaIsDelegateSlot<M>::value) {
            // There is no object on the stack, so the new value is argument 1 rather than 2.
            LuaAssignDelegate(target, LuaIsDelegateSlot<M>::Arg::Get(c, 1));
        } else {
            target = LuaArg<M>::Get(c, 1);
        }
        return 0;
    }
};

}  // namespace detail

// The kind does not pick the table; it decides in NewBinding where arguments start and whether the
// first is the object.
enum class LuaBindingKind { Static, Method, Constructor, Getter, Setter };

// Registers one C++ class with a state under a script name. Each call adds one script member;
// a name given twice becomes one member choosing between overloads by argument count and types.
// Bound callables are member pointers, function pointers or captureless lambdas (whose first
// parameter, T& or const T&, is the object for Method and Property).
template <class T>
class LuaClass {
public:
    LuaClass(LuaRuntime& runtime, LuaClassInfo& cls) : runtime(runtime), cls(cls) {}

    template <class... Args>
    LuaClass& Constructor() {
        auto make = [](Args... args) -> LuaOwned<T> {
            // MakeObject builds engine objects, while other classes are held by shared_ptr; both
            // come back as LuaOwned, so the script value owns them.
            if constexpr (std::is_base_of_v<Object, T>) {
                return {MakeObject<T>(std::forward<Args>(args)...)};
            } else {
                return {std::make_shared<T>(std::forward<Args>(args)...)};
            }
        };
        // Stored as __call on the class's metatable, so Foo(1, 2) in Lua arrives with the Foo
        // table as argument 1 and the values from 2 on. "new" only goes into the binding's name.
        return Bind(cls.classMetatable, "__call", "new", make, LuaBindingKind::Constructor);
    }
    // A factory returning LuaOwned<T>, std::shared_ptr<T> or T*; the script value owns only LuaOwned.
    template <class F>
    LuaClass& Constructor(F factory) {
        return Bind(cls.classMetatable, "__call", "new", factory, LuaBindingKind::Constructor);
    }
    template <class F>
    LuaClass& Method(const std::string& name, F function) {
        return Bind(cls.methods, name, name, function, LuaBindingKind::Method);
    }
    template <class F>
    LuaClass& Static(const std::string& name, F function) {
        return Bind(cls.classTable, name, name, function, LuaBindingKind::Static);
    }
    // Bound at compile time: the call skips reading its binding, for the hottest members.
    template <auto Function>
    LuaClass& Method(const std::string& name) {
        return BindFixed<Function>(cls.methods, name, LuaBindingKind::Method);
    }
    template <auto Function>
    LuaClass& Static(const std::string& name) {
        return BindFixed<Function>(cls.classTable, name, LuaBindingKind::Static);
    }
    template <auto Getter>
    LuaClass& Property(const std::string& name) {
        return BindFixed<Getter>(cls.getters, name, LuaBindingKind::Getter);
    }
    template <auto Getter, auto Setter>
    LuaClass& Property(const std::string& name) {
        BindFixed<Getter>(cls.getters, name, LuaBindingKind::Getter);
        return BindFixed<Setter>(cls.setters, name, LuaBindingKind::Setter);
    }
    template <class G>
    LuaClass& Property(const std::string& name, G getter) {
        return Bind(cls.getters, name, name, getter, LuaBindingKind::Getter);
    }
    template <class G, class S>
    LuaClass& Property(const std::string& name, G getter, S setter) {
        Bind(cls.getters, name, name, getter, LuaBindingKind::Getter);
        return Bind(cls.setters, name, name, setter, LuaBindingKind::Setter);
    }
    template <class S>
    LuaClass& WriteOnlyProperty(const std::string& name, S setter) {
        return Bind(cls.setters, name, name, setter, LuaBindingKind::Setter);
    }
    // Read and write; an engine delegate or std::function field is a write-only callback slot.
    template <class M, class C>
    LuaClass& Field(const std::string& name, M C::*field) {
        // M C::* also matches methods, with M a function type; those belong in Method.
        static_assert(std::is_base_of_v<C, T> && !std::is_function_v<M>);
        using Access = detail::LuaFieldAccess<T, C, M>;
        if constexpr (!LuaIsDelegateSlot<M>::value) {
            Raw<&Access::Get>(cls.getters, name, field, LuaBindingKind::Getter);
        }
        return Raw<&Access::Set>(cls.setters, name, field, LuaBindingKind::Setter);
    }
    template <class M, class C>
    LuaClass& ReadOnlyField(const std::string& name, M C::*field) {
        static_assert(std::is_base_of_v<C, T> && !std::is_function_v<M>);
        return Raw<&detail::LuaFieldAccess<T, C, M>::Get>(cls.getters, name, field, LuaBindingKind::Getter);
    }
    // A callback slot reached through an accessor returning the delegate by reference.
    template <class F>
    LuaClass& Event(const std::string& name, F accessor) {
        return Raw<&detail::LuaEventAccess<F>::Set>(cls.setters, name, accessor, LuaBindingKind::Setter);
    }
    template <class G>
    LuaClass& StaticProperty(const std::string& name, G getter) {
        return Bind(cls.staticGetters, name, name, getter, LuaBindingKind::Static);
    }
    template <class G, class S>
    LuaClass& StaticProperty(const std::string& name, G getter, S setter) {
        // Kind Static marks both accessors as having no self, so the setter finds the new value at
        // argument 1.
        Bind(cls.staticGetters, name, name, getter, LuaBindingKind::Static);
        return Bind(cls.staticSetters, name, name, setter, LuaBindingKind::Static);
    }
    template <class M>
    LuaClass& StaticField(const std::string& name, M* variable) {
        using Access = detail::LuaStaticFieldAccess<M>;
        if constexpr (!LuaIsDelegateSlot<M>::value) {
            Raw<&Access::Get>(cls.staticGetters, name, variable, LuaBindingKind::Static);
        }
        return Raw<&Access::Set>(cls.staticSetters, name, variable, LuaBindingKind::Static);
    }
    template <class M>
    LuaClass& ReadOnlyStaticField(const std::string& name, M* variable) {
        return Raw<&detail::LuaStaticFieldAccess<M>::Get>(cls.staticGetters, name, variable, LuaBindingKind::Static);
    }
    // obj[number] reads and writes, for list-like classes.
    template <class G, class S>
    LuaClass& Indexer(G get, S set) {
        // Bound with kind Method, so the object is argument 1, the number 2 and, for set, the
        // value 3.
        Bind(cls.state, "itemGet", "[]", get, LuaBindingKind::Method);
        return Bind(cls.state, "itemSet", "[]", set, LuaBindingKind::Method);
    }
    // Links this class to an exported base: objects answer to the base's members, and values of
    // this class are accepted where the base is expected.
    template <class B>
    LuaClass& Base() {
        static_assert(std::is_base_of_v<B, T> && !std::is_same_v<B, T>);
        LuaClassInfo& base = runtime.GetClass(LuaTypeIdOf<B>(), typeid(B), std::is_base_of_v<Object, B>);
        // Going from T to B may shift the address under multiple inheritance, so the runtime gets
        // a function that passes through T. The void pointer must hold a T*.
        runtime.SetBase(cls, base, [](void* p) -> void* { return static_cast<B*>(static_cast<T*>(p)); });
        return *this;
    }

private:
    template <class F>
    LuaClass& Bind(int table, const std::string& key, const std::string& member, F function,
                   LuaBindingKind kind) {
        using Invoker = detail::LuaInvokerOf<F>;
        LuaBinding& binding = NewBinding(member, kind);
        binding.Store(function);
        binding.invoke = &Invoker::Invoke;
        binding.entry = &detail::LuaDirectEntry<&Invoker::Invoke>;
        binding.match = &Invoker::Match;
        // The binding is filled in completely before AddFunction hands it to the runtime.
        runtime.AddFunction(table, key, binding);
        return *this;
    }
    template <auto Function>
    LuaClass& BindFixed(int table, const std::string& key, LuaBindingKind kind) {
        using Invoker = detail::LuaInvokerOf<decltype(Function)>;
        LuaBinding& binding = NewBinding(key, kind);
        // No Store here: the callable is part of the two function pointers, so Callable must not
        // be read from this binding.
        binding.invoke = &Invoker::template InvokeFixed<Function>;
        binding.entry = &Invoker::template EntryFixed<Function>;
        binding.match = &Invoker::Match;
        runtime.AddFunction(table, key, binding);
        return *this;
    }
    template <LuaBinding::Invoke Invoke, class P>
    LuaClass& Raw(int table, const std::string& key, P pointer, LuaBindingKind kind) {
        LuaBinding& binding = NewBinding(key, kind);
        binding.Store(pointer);
        binding.invoke = Invoke;
        binding.entry = &detail::LuaDirectEntry<Invoke>;
        // Reports an exact match without looking at the stack; a wrong type is found later, when
        // the access function converts it.
        binding.match = [](LuaContext, int) { return LuaMatchExact; };
        runtime.AddFunction(table, key, binding);
        return *this;
    }
    LuaBinding& NewBinding(const std::string& member, LuaBindingKind kind) {
        LuaBinding& binding = runtime.NewBinding(cls.name + "." + member);
        // A constructor call has the class table first: Foo(5) puts Foo at 1 and 5 at 2.
        binding.first = kind == LuaBindingKind::Constructor ? 2 : 1;
        // Static accessors come in with kind Static, so they get neither this flag nor isSetter.
        binding.hasSelf = kind == LuaBindingKind::Method || kind == LuaBindingKind::Getter ||
                          kind == LuaBindingKind::Setter;
        binding.isSetter = kind == LuaBindingKind::Setter;
        return binding;
    }

    LuaRuntime& runtime;
    LuaClassInfo& cls;
};

// Registers an enumeration as a table of its member names with their values as numbers.
template <class E>
class LuaEnum {
public:
    LuaEnum(LuaRuntime& runtime, std::string path) : runtime(runtime), path(std::move(path)) {}
    LuaEnum& Value(const std::string& name, E value) {
        // The value is handed over as a double, so a 64-bit one beyond 2^53 may be rounded.
        runtime.SetPathNumber(path, name, static_cast<double>(static_cast<std::underlying_type_t<E>>(value)));
        return *this;
    }

private:
    LuaRuntime& runtime;
    std::string path;
};

}  // namespace Engine
