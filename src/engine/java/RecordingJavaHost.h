#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/java/JavaHost.h"
#include "engine/java/detail/JavaObjectTable.h"

namespace Engine {

// A Java host for tests: records every operation in order with its arguments, answers from a
// script (null when unscripted; fields read back what was set), reports chosen classes or methods
// as missing by throwing JavaException as the device does, and posts host messages. Every class is
// present unless marked missing. The player's "currentActivity" is an object of ActivityClass
// unless scripted otherwise. Main thread only.
class RecordingJavaHost final : public JavaHost {
public:
    enum class Kind { CallStatic, Call, NewObject, GetStatic, GetField, SetField };

    struct Record {
        Kind kind;
        std::string className;
        // Method or field name; "" for NewObject.
        std::string member;
        std::vector<JavaValue> args;
        // The object called, or null for class-level operations.
        JavaObject target;
        // The operation threw because its class or member was marked missing.
        bool missing = false;
        // "CallStatic a.B.m(1, "x")", "Call a.B#2.m()", "NewObject a.B()", "GetStatic a.B.f",
        // "GetField a.B#2.f", "SetField a.B#2.f = 5L".
        std::string ToString() const;
    };

    using Answerer = std::function<JavaValue(const std::vector<JavaValue>& args)>;

    static constexpr const char* ActivityClass = "android.app.Activity";

    static std::shared_ptr<RecordingJavaHost> Create();

    // Scripts the result of a method (static, or instance by the object's class) or a static field.
    void Answer(const std::string& className, const std::string& member, JavaValue result);
    void Answer(const std::string& className, const std::string& member, Answerer answerer);
    void SetMissingClass(const std::string& className);
    void SetMissingMethod(const std::string& className, const std::string& member);

    // An object of this host, to use in answers.
    JavaObject MakeObject(const std::string& className);
    JavaObject Activity();
    // Sends a host message the way the Java layer answers.
    void PostMessage(const std::string& objectName, const std::string& method, const std::string& text);

    const std::vector<Record>& Records() const { return records; }
    std::vector<std::string> RecordTexts() const;
    void ClearRecords() { records.clear(); }
    std::size_t LiveObjectCount() const { return objects.Count(); }

    bool HasClass(const std::string& className) override;
    JavaValue CallStatic(const std::string& className, const std::string& method,
                         const std::vector<JavaValue>& args) override;
    JavaValue Call(const JavaObject& target, const std::string& method,
                   const std::vector<JavaValue>& args) override;
    JavaObject NewObject(const std::string& className, const std::vector<JavaValue>& args) override;
    JavaValue GetStatic(const std::string& className, const std::string& field) override;
    JavaValue GetField(const JavaObject& target, const std::string& field) override;
    void SetField(const JavaObject& target, const std::string& field, const JavaValue& value) override;

protected:
    void ReleaseObject(std::int64_t id) override;

private:
    using Key = std::pair<std::string, std::string>;

    Record& Add(Kind kind, const std::string& className, const std::string& member,
                const std::vector<JavaValue>& args, const JavaObject& target);
    void CheckPresent(Record& record);
    JavaValue Scripted(const std::string& className, const std::string& member,
                       const std::vector<JavaValue>& args);

    std::vector<Record> records;
    std::map<Key, Answerer> answers;
    std::set<std::string> missingClasses;
    std::set<Key> missingMembers;
    detail::JavaObjectTable objects;
    JavaObject activity;
};

}  // namespace Engine
