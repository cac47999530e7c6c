#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/java/JavaHost.h"

namespace Engine {

// A Java class by its full name, bound to a host (the bridge's current one unless given). Names may
// be dotted or slashed ("android/os/SystemClock"); the host always sees them dotted. Constructing a
// class the host does not have throws JavaException, as finding it on the device does.
class JavaClass {
public:
    explicit JavaClass(std::string_view fullName);
    JavaClass(std::string_view fullName, std::shared_ptr<JavaHost> host);

    const std::string& Name() const { return name; }
    static std::string NormalizeName(std::string_view fullName);

    template <class R = void, class... Args>
    R CallStatic(const std::string& method, Args&&... args) const {
        return host->CallStatic(name, method, std::vector<JavaValue>{JavaValue(std::forward<Args>(args))...})
            .template As<R>();
    }
    template <class T>
    T GetStatic(const std::string& field) const {
        return host->GetStatic(name, field).template As<T>();
    }
    template <class... Args>
    JavaObject NewObject(Args&&... args) const {
        return host->NewObject(name, std::vector<JavaValue>{JavaValue(std::forward<Args>(args))...});
    }

private:
    std::string name;
    std::shared_ptr<JavaHost> host;
};

}  // namespace Engine
