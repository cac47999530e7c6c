#pragma once

#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#include "engine/base/Exception.h"

namespace Engine {

// Raised when a handle to a destroyed (or never set) object is dereferenced.
class DestroyedObjectException : public Exception {
public:
    using Exception::Exception;
};

// How the editor tools and scene saves treat an object; bit flags, kept only for scripts here.
enum class HideFlags {
    None = 0,
    HideInHierarchy = 1,
    HideInInspector = 2,
    DontSaveInEditor = 4,
    NotEditable = 8,
    DontSaveInBuild = 16,
    DontUnloadUnusedAsset = 32,
    DontSave = 52,
    HideAndDontSave = 61,
};

// Root of every engine object: an instance id, a name and a destroyed state. Objects are always
// made by MakeObject (shared ownership), so weak handles can observe them. Main thread only.
class Object : public std::enable_shared_from_this<Object> {
public:
    explicit Object(std::string name = {});
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    std::string name;
    HideFlags hideFlags = HideFlags::None;

    int GetInstanceID() const { return instanceId; }
    bool IsDestroyed() const { return destroyed; }
    // Destroy was called and the end of the frame has not come yet.
    bool IsDestroyPending() const { return destroyPending; }
    bool IsBeingDestroyed() const { return destroying; }

    // Takes effect at the end of the frame (FlushDestroyed); calling it twice is harmless.
    static void Destroy(Object* object);
    // Takes effect at once. The object stays allocated until this call returns even if its
    // owner lets go of it during tear-down.
    static void DestroyImmediate(Object* object);
    // Destroys everything Destroy queued, in the order it was queued. The player calls it last.
    static void FlushDestroyed();
    static std::size_t PendingDestroyCount();

protected:
    // Subclasses run their tear-down callbacks, release what they own and detach from their owners
    // here; the object still reads as alive until it returns.
    virtual void OnDestroyObject() {}

private:
    int instanceId;
    bool destroyed = false;
    bool destroyPending = false;
    bool destroying = false;
};

template <class T, class... Args>
std::shared_ptr<T> MakeObject(Args&&... args) {
    static_assert(std::is_base_of_v<Object, T>);
    return std::make_shared<T>(std::forward<Args>(args)...);
}

// Weak handle to an engine object: empty once the object is destroyed or freed. Dereferencing an
// empty handle throws DestroyedObjectException instead of touching freed memory. Two handles are
// equal when they observe the same object, even after it is gone.
template <class T>
class Handle {
public:
    Handle() = default;
    Handle(std::nullptr_t) {}
    Handle(const std::shared_ptr<T>& object) : ptr(object) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const std::shared_ptr<U>& object) : ptr(std::shared_ptr<T>(object)) {}
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    Handle(const Handle<U>& other) : ptr(other.Lock()) {}
    // The object must be owned by a shared pointer (MakeObject); otherwise the handle is empty.
    Handle(T* object) {
        if (object != nullptr) {
            if (auto owner = object->weak_from_this().lock()) {
                ptr = std::shared_ptr<T>(owner, object);
            }
        }
    }

    T* Get() const {
        T* object = ptr.lock().get();
        return object != nullptr && !object->IsDestroyed() ? object : nullptr;
    }
    std::shared_ptr<T> Lock() const {
        std::shared_ptr<T> object = ptr.lock();
        return object && !object->IsDestroyed() ? object : nullptr;
    }
    T* operator->() const { return &**this; }
    T& operator*() const {
        T* object = Get();
        if (object == nullptr) {
            throw DestroyedObjectException("Handle: the object was destroyed or never set");
        }
        return *object;
    }
    explicit operator bool() const { return Get() != nullptr; }
    bool IsEmpty() const { return Get() == nullptr; }
    void Reset() { ptr.reset(); }

    template <class U>
    Handle<U> Cast() const {
        return Handle<U>(std::dynamic_pointer_cast<U>(Lock()));
    }

    template <class U>
    bool operator==(const Handle<U>& other) const {
        return !ptr.owner_before(other.ptr) && !other.ptr.owner_before(ptr);
    }
    bool operator==(std::nullptr_t) const { return IsEmpty(); }

private:
    template <class U>
    friend class Handle;
    std::weak_ptr<T> ptr;
};

}  // namespace Engine
