/*
 * Binds a class name to a host and checks both at construction, so the call templates can use the
 * host without testing it again.
 */
#include "engine/java/JavaClass.h"

#include <algorithm>

#include "engine/java/JavaBridge.h"

namespace Engine {

JavaClass::JavaClass(std::string_view fullName) : JavaClass(fullName, JavaBridge::Host()) {}

JavaClass::JavaClass(std::string_view fullName, std::shared_ptr<JavaHost> javaHost)
    : name(NormalizeName(fullName)), host(std::move(javaHost)) {
    // Checked before HasClass, which would otherwise be called through a null pointer.
    if (!host) {
        throw JavaException("JavaClass: no Java host for \"" + name + "\"");
    }
    if (!host->HasClass(name)) {
        throw JavaException("JavaClass: class not found \"" + name + "\"");
    }
}

std::string JavaClass::NormalizeName(std::string_view fullName) {
    // "android/os/Looper" becomes "android.os.Looper"; dotted names pass unchanged.
    std::string name(fullName);
    std::replace(name.begin(), name.end(), '/', '.');
    return name;
}

}  // namespace Engine
