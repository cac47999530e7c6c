/*
 * Links object references to the host that made them. Each reference holds its host weakly: calls
 * lock it and pass the object back to the host, and the last copy to go reports the id for
 * release.
 */
#include "engine/java/JavaHost.h"

namespace Engine {

JavaObject JavaHost::MakeReference(std::int64_t id, std::string className) {
    auto reference = std::make_shared<JavaObject::Reference>();
    reference->host = weak_from_this();
    reference->id = id;
    reference->className = std::move(className);
    return JavaObject(std::move(reference));
}

JavaObject::Reference::~Reference() {
    // When the host is already being destroyed the lock fails, so its own member objects do not
    // call back into it.
    if (auto owner = host.lock()) {
        owner->ReleaseObject(id);
    }
}

const std::string& JavaObject::ClassName() const {
    static const std::string none;
    return ref ? ref->className : none;
}

bool JavaObject::operator==(const JavaObject& other) const {
    if (!ref || !other.ref) {
        return !ref && !other.ref;
    }
    // Ids are unique only within a host, so the hosts must match too. Comparing ownership works
    // even after a host has expired.
    return ref->id == other.ref->id && !ref->host.owner_before(other.ref->host) &&
           !other.ref->host.owner_before(ref->host);
}

std::shared_ptr<JavaHost> JavaObject::LiveHost(const char* place) const {
    if (!ref) {
        throw JavaException(std::string(place) + ": the object is null");
    }
    auto host = ref->host.lock();
    if (!host) {
        throw JavaException(std::string(place) + ": the Java host of " + ref->className + " is gone");
    }
    // The returned pointer keeps the host alive until the call made through it ends.
    return host;
}

JavaValue JavaObject::CallMethod(const std::string& method, const std::vector<JavaValue>& args) const {
    return LiveHost("JavaObject::Call")->Call(*this, method, args);
}

JavaValue JavaObject::GetField(const std::string& field) const {
    return LiveHost("JavaObject::Get")->GetField(*this, field);
}

void JavaObject::SetField(const std::string& field, const JavaValue& value) const {
    LiveHost("JavaObject::Set")->SetField(*this, field, value);
}

}  // namespace Engine
