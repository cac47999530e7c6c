#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/java/JavaValue.h"

namespace Engine {

// The backend behind the Java bridge: the desktop host, the recording host of the tests, or one
// day a JNI host on the device. Class names arrive dotted. Every operation throws JavaException
// for a class, method or field the host does not have. Hosts are made by std::make_shared, so the
// objects they hand out can tell when their host is gone. Main thread only.
class JavaHost : public std::enable_shared_from_this<JavaHost> {
public:
    JavaHost() = default;
    virtual ~JavaHost() = default;
    // Hosts keep handlers bound to themselves.
    JavaHost(const JavaHost&) = delete;
    JavaHost& operator=(const JavaHost&) = delete;

    virtual bool HasClass(const std::string& className) = 0;
    virtual JavaValue CallStatic(const std::string& className, const std::string& method,
                                 const std::vector<JavaValue>& args) = 0;
    virtual JavaValue Call(const JavaObject& target, const std::string& method,
                           const std::vector<JavaValue>& args) = 0;
    virtual JavaObject NewObject(const std::string& className, const std::vector<JavaValue>& args) = 0;
    virtual JavaValue GetStatic(const std::string& className, const std::string& field) = 0;
    virtual JavaValue GetField(const JavaObject& target, const std::string& field) = 0;
    virtual void SetField(const JavaObject& target, const std::string& field, const JavaValue& value) = 0;

protected:
    // The last JavaObject naming the id is gone; a JNI host deletes its global reference here.
    virtual void ReleaseObject(std::int64_t id) = 0;
    // Wraps an id of this host's own as a JavaObject that calls back into this host.
    JavaObject MakeReference(std::int64_t id, std::string className);

private:
    friend class JavaObject;
};

}  // namespace Engine
