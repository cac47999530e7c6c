#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace Engine {

class JavaHost;
class JavaValue;

// A reference to an object of the Java host. Copies share the reference; the host is told to let
// go of the object when the last copy goes. A default JavaObject is Java null. Calls on an object
// whose host was replaced or freed throw JavaException. Main thread only.
class JavaObject {
public:
    JavaObject() = default;

    bool IsNull() const { return ref == nullptr; }
    explicit operator bool() const { return ref != nullptr; }
    // The object's class, dotted ("com.zarvoxa.android.QvContext"); "" for null.
    const std::string& ClassName() const;
    // The host's own id of the object; 0 for null.
    std::int64_t Id() const { return ref ? ref->id : 0; }
    bool operator==(const JavaObject& other) const;

    // Instance call by method name; R is void, bool, int, std::int64_t, float, double,
    // std::string or JavaObject.
    template <class R = void, class... Args>
    R Call(const std::string& method, Args&&... args) const;
    template <class T>
    T Get(const std::string& field) const;
    template <class T>
    void Set(const std::string& field, T&& value) const;

    JavaValue CallMethod(const std::string& method, const std::vector<JavaValue>& args) const;
    JavaValue GetField(const std::string& field) const;
    void SetField(const std::string& field, const JavaValue& value) const;

private:
    friend class JavaHost;

    struct Reference {
        std::weak_ptr<JavaHost> host;
        std::int64_t id = 0;
        std::string className;
        ~Reference();
    };

    explicit JavaObject(std::shared_ptr<const Reference> reference) : ref(std::move(reference)) {}
    std::shared_ptr<JavaHost> LiveHost(const char* place) const;

    std::shared_ptr<const Reference> ref;
};

}  // namespace Engine

// Completes JavaValue and the member templates above.
#include "engine/java/JavaValue.h"
