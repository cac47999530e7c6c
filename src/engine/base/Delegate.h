#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/base/Object.h"

namespace Engine {

namespace detail {

struct DelegateCoreBase {
    virtual ~DelegateCoreBase() = default;
    virtual bool RemoveId(std::uint64_t id) = 0;
};

// One distinct address per bound function, so targets bound to the same function compare equal.
template <auto Function>
struct DelegateTag {
    static constexpr char id = 0;
};

// Marks targets added under a caller-given identity.
struct DelegateIdentityTag {
    static constexpr char id = 0;
};

}  // namespace detail

// Handle to one target added to a delegate. Disconnect is safe after the delegate is gone.
class Connection {
public:
    Connection() = default;
    Connection(std::weak_ptr<detail::DelegateCoreBase> core, std::uint64_t id) : core(std::move(core)), id(id) {}

    bool Disconnect() {
        auto owner = core.lock();
        core.reset();
        return owner != nullptr && owner->RemoveId(id);
    }
    explicit operator bool() const { return !core.expired() && id != 0; }

private:
    std::weak_ptr<detail::DelegateCoreBase> core;
    std::uint64_t id = 0;
};

// Disconnects when it goes out of scope. It may hold several connections that go together, such
// as a module's hooks in several steps of the frame.
class ScopedConnection {
public:
    ScopedConnection() = default;
    ScopedConnection(Connection connection) : connection(std::move(connection)) {}
    ScopedConnection(std::initializer_list<Connection> connections) {
        for (const Connection& each : connections) {
            Add(each);
        }
    }
    ScopedConnection(ScopedConnection&& other) noexcept
        : connection(std::exchange(other.connection, {})), more(std::move(other.more)) {}
    ScopedConnection& operator=(ScopedConnection&& other) {
        if (this != &other) {
            DisconnectAll();
            connection = std::exchange(other.connection, {});
            more = std::move(other.more);
            other.more.clear();
        }
        return *this;
    }
    ScopedConnection(const ScopedConnection&) = delete;
    ScopedConnection& operator=(const ScopedConnection&) = delete;
    ~ScopedConnection() { DisconnectAll(); }

    // One more connection that goes with the others.
    void Add(Connection other) {
        if (!connection) {
            connection = std::move(other);
        } else {
            more.push_back(std::move(other));
        }
    }
    void Add(ScopedConnection other) {
        Add(std::exchange(other.connection, {}));
        for (Connection& each : other.more) {
            more.push_back(std::move(each));
        }
        other.more.clear();
    }
    // Lets go without disconnecting.
    void Release() {
        connection = {};
        more.clear();
    }

private:
    void DisconnectAll() {
        connection.Disconnect();
        for (Connection& each : more) {
            each.Disconnect();
        }
        more.clear();
    }

    Connection connection;
    std::vector<Connection> more;
};

template <class Signature>
class Delegate;

// Multicast delegate. Targets are called in the order they were added; the same target may be
// added more than once and is then called once per addition. Removal by identity removes the most
// recent matching addition. During a call, targets added are first called on the next call and
// targets removed are skipped if not yet reached. Targets bound to an object through a shared
// pointer are held weakly and skipped once the object is freed or destroyed. A target that throws
// stops the call and the exception reaches the caller; the delegate stays consistent.
template <class... Args>
class Delegate<void(Args...)> {
public:
    using Function = std::function<void(Args...)>;

    Delegate() = default;
    Delegate(Delegate&&) noexcept = default;
    Delegate& operator=(Delegate&&) noexcept = default;
    Delegate(const Delegate&) = delete;
    Delegate& operator=(const Delegate&) = delete;

    // A callable of any kind; only its connection identifies it.
    Connection Add(Function function) { return core->Push(Key{}, std::move(function), {}, nullptr); }

    // A callable that Remove(identity) finds again; `identity` is any address the caller keeps
    // unique while the target is added (the script bridge passes its record of the function).
    Connection Add(const void* identity, Function function) {
        return core->Push(Key{&detail::DelegateIdentityTag::id, identity}, std::move(function), {}, nullptr);
    }
    bool Remove(const void* identity) {
        return identity != nullptr && core->RemoveKey(Key{&detail::DelegateIdentityTag::id, identity});
    }

    template <auto Free>
    Connection Add() {
        return core->Push(Key{&detail::DelegateTag<Free>::id, nullptr},
                          [](Args... args) { std::invoke(Free, std::forward<Args>(args)...); }, {}, nullptr);
    }

    template <auto Method, class T>
    Connection Add(const std::shared_ptr<T>& target) {
        std::weak_ptr<T> weak = target;
        return core->Push(Key{&detail::DelegateTag<Method>::id, target.get()},
                          [weak](Args... args) {
                              if (auto object = weak.lock()) {
                                  std::invoke(Method, object.get(), std::forward<Args>(args)...);
                              }
                          },
                          std::weak_ptr<const void>(target), AsObject(target.get()));
    }

    // The caller keeps the target alive while it is connected.
    template <auto Method, class T>
    Connection Add(T* target) {
        return core->Push(Key{&detail::DelegateTag<Method>::id, target},
                          [target](Args... args) { std::invoke(Method, target, std::forward<Args>(args)...); },
                          {}, nullptr);
    }

    bool Remove(Connection& connection) { return connection.Disconnect(); }

    template <auto Free>
    bool Remove() {
        return core->RemoveKey(Key{&detail::DelegateTag<Free>::id, nullptr});
    }

    template <auto Method, class T>
    bool Remove(const T* target) {
        return core->RemoveKey(Key{&detail::DelegateTag<Method>::id, target});
    }
    template <auto Method, class T>
    bool Remove(const std::shared_ptr<T>& target) {
        return Remove<Method>(target.get());
    }

    void Clear() { core->Clear(); }
    std::size_t Count() const { return core->Count(); }
    bool Empty() const { return Count() == 0; }

    void Invoke(Args... args) const { core->Invoke(args...); }
    void operator()(Args... args) const { core->Invoke(args...); }

private:
    struct Key {
        const void* function = nullptr;
        const void* instance = nullptr;
        bool operator==(const Key&) const = default;
    };

    template <class T>
    static const Object* AsObject(const T* target) {
        if constexpr (std::is_base_of_v<Object, T>) {
            return target;
        } else {
            return nullptr;
        }
    }

    struct Slot {
        std::uint64_t id;
        Key key;
        Function function;
        std::weak_ptr<const void> target;
        const Object* object;  // set when the target is an engine object, read only while target lives
        bool removed = false;
    };

    struct Core final : detail::DelegateCoreBase {
        std::vector<Slot> slots;
        std::uint64_t nextId = 1;
        int depth = 0;
        bool dirty = false;

        Connection Push(Key key, Function function, std::weak_ptr<const void> target, const Object* object) {
            std::uint64_t id = nextId++;
            slots.push_back(Slot{id, key, std::move(function), std::move(target), object});
            return Connection(this->weak_from_core(), id);
        }

        std::weak_ptr<detail::DelegateCoreBase> weak_from_core() { return self; }

        void MarkRemoved(Slot& slot) {
            slot.removed = true;
            slot.function = nullptr;
            dirty = true;
            Compact();
        }

        bool RemoveId(std::uint64_t id) override {
            for (Slot& slot : slots) {
                if (slot.id == id && !slot.removed) {
                    MarkRemoved(slot);
                    return true;
                }
            }
            return false;
        }

        bool RemoveKey(Key key) {
            if (key.function == nullptr) {
                return false;
            }
            for (auto it = slots.rbegin(); it != slots.rend(); ++it) {
                if (!it->removed && it->key == key) {
                    MarkRemoved(*it);
                    return true;
                }
            }
            return false;
        }

        void Clear() {
            for (Slot& slot : slots) {
                slot.removed = true;
                slot.function = nullptr;
            }
            dirty = true;
            Compact();
        }

        std::size_t Count() const {
            std::size_t count = 0;
            for (const Slot& slot : slots) {
                count += slot.removed ? 0 : 1;
            }
            return count;
        }

        void Compact() {
            if (depth > 0 || !dirty) {
                return;
            }
            std::erase_if(slots, [](const Slot& slot) { return slot.removed; });
            dirty = false;
        }

        void Invoke(Args&... args) {
            // Keeps the core alive if a target destroys the delegate's owner.
            std::shared_ptr<Core> keep = self.lock();
            struct Depth {
                Core& core;
                explicit Depth(Core& c) : core(c) { ++core.depth; }
                ~Depth() {
                    --core.depth;
                    core.Compact();
                }
            } guard(*this);
            const std::size_t count = slots.size();
            for (std::size_t i = 0; i < count; ++i) {
                if (slots[i].removed) {
                    continue;
                }
                if (!IsLive(slots[i])) {
                    continue;
                }
                // Copy: the target may add slots and reallocate the vector.
                Function function = slots[i].function;
                function(args...);
            }
        }

        static bool IsLive(const Slot& slot) {
            if (slot.object != nullptr) {
                auto target = slot.target.lock();
                return target && !slot.object->IsDestroyed();
            }
            return true;
        }

        std::weak_ptr<Core> self;
    };

    static std::shared_ptr<Core> MakeCore() {
        auto core = std::make_shared<Core>();
        core->self = core;
        return core;
    }

    std::shared_ptr<Core> core = MakeCore();
};

}  // namespace Engine
