/*
 * Plays the Java side without a VM. A call, construction or field access first appends a Record,
 * then is checked against the missing sets, and only then produces a result, so a refused
 * operation still shows in the log. Method and static field results come from the answers map,
 * while instance fields live in the object table and ignore the script. Setup calls normalise
 * class names, but the operations look names up as they receive them, so the two match only when
 * callers pass the normalised form.
 */
#include "engine/java/RecordingJavaHost.h"

#include "engine/java/JavaBridge.h"
#include "engine/java/JavaClass.h"

namespace Engine {
namespace {

std::string Arguments(const std::vector<JavaValue>& args) {
    std::string text;
    for (const JavaValue& arg : args) {
        text += (text.empty() ? "" : ", ") + arg.ToString();
    }
    return text;
}

}  // namespace

std::string RecordingJavaHost::Record::ToString() const {
    // Class-level operations have a null target and fall back to the class name.
    const std::string self = target ? JavaValue(target).ToString() : className;
    switch (kind) {
        case Kind::CallStatic:
            return "CallStatic " + className + "." + member + "(" + Arguments(args) + ")";
        case Kind::Call:
            return "Call " + self + "." + member + "(" + Arguments(args) + ")";
        case Kind::NewObject:
            return "NewObject " + className + "(" + Arguments(args) + ")";
        case Kind::GetStatic:
            return "GetStatic " + className + "." + member;
        case Kind::GetField:
            return "GetField " + self + "." + member;
        case Kind::SetField:
            return "SetField " + self + "." + member + " = " + Arguments(args);
    }
    // The switch has no default, so a compiler can warn about an unhandled Kind; only a value
    // outside the enumeration gets here.
    return "?";
}

std::shared_ptr<RecordingJavaHost> RecordingJavaHost::Create() {
    return std::make_shared<RecordingJavaHost>();
}

void RecordingJavaHost::Answer(const std::string& className, const std::string& member, JavaValue result) {
    // Captures its own copy of result, so each call returns the same value. A later Answer for the
    // same pair replaces this one.
    answers[{JavaClass::NormalizeName(className), member}] = [result](const std::vector<JavaValue>&) {
        return result;
    };
}

void RecordingJavaHost::Answer(const std::string& className, const std::string& member, Answerer answerer) {
    answers[{JavaClass::NormalizeName(className), member}] = std::move(answerer);
}

void RecordingJavaHost::SetMissingClass(const std::string& className) {
    missingClasses.insert(JavaClass::NormalizeName(className));
}

void RecordingJavaHost::SetMissingMethod(const std::string& className, const std::string& member) {
    // CheckPresent looks here for fields as well as methods, so a field can be marked missing too.
    missingMembers.insert({JavaClass::NormalizeName(className), member});
}

JavaObject RecordingJavaHost::MakeObject(const std::string& className) {
    const std::string name = JavaClass::NormalizeName(className);
    return MakeReference(objects.Add(name), name);
}

JavaObject RecordingJavaHost::Activity() {
    // Made on first use, then shared. The host's own handle keeps it counted in LiveObjectCount.
    if (activity.IsNull()) {
        activity = MakeObject(ActivityClass);
    }
    return activity;
}

void RecordingJavaHost::PostMessage(const std::string& objectName, const std::string& method,
                                    const std::string& text) {
    JavaBridge::PostMessage(objectName, method, text);
}

std::vector<std::string> RecordingJavaHost::RecordTexts() const {
    std::vector<std::string> texts;
    texts.reserve(records.size());
    for (const Record& record : records) {
        texts.push_back(record.ToString());
    }
    return texts;
}

// The reference is good only until records grows again. CheckPresent uses it at once, before an
// answerer can run and call back into this host, which would append and may move the records.
RecordingJavaHost::Record& RecordingJavaHost::Add(Kind kind, const std::string& className,
                                                  const std::string& member,
                                                  const std::vector<JavaValue>& args,
                                                  const JavaObject& target) {
    records.push_back(Record{kind, className, member, args, target});
    return records.back();
}

void RecordingJavaHost::CheckPresent(Record& record) {
    // The class is checked first, so with both marked missing the class error is the one thrown.
    if (missingClasses.contains(record.className)) {
        record.missing = true;
        throw JavaException("RecordingJavaHost: class not found \"" + record.className + "\"");
    }
    if (missingMembers.contains({record.className, record.member})) {
        record.missing = true;
        throw JavaException("RecordingJavaHost: no member \"" + record.member + "\" in \"" +
                            record.className + "\"");
    }
}

JavaValue RecordingJavaHost::Scripted(const std::string& className, const std::string& member,
                                      const std::vector<JavaValue>& args) {
    auto answer = answers.find({className, member});
    // Copy: an answerer may script new answers while it runs.
    return answer == answers.end() ? JavaValue() : Answerer(answer->second)(args);
}

bool RecordingJavaHost::HasClass(const std::string& className) {
    return !missingClasses.contains(className);
}

JavaValue RecordingJavaHost::CallStatic(const std::string& className, const std::string& method,
                                        const std::vector<JavaValue>& args) {
    CheckPresent(Add(Kind::CallStatic, className, method, args, {}));
    // Runs after CheckPresent, so a missing mark wins over a scripted answer.
    return Scripted(className, method, args);
}

JavaValue RecordingJavaHost::Call(const JavaObject& target, const std::string& method,
                                  const std::vector<JavaValue>& args) {
    CheckPresent(Add(Kind::Call, target.ClassName(), method, args, target));
    // Looked up under the object's own class name; answers scripted for a Java base class are not
    // searched.
    return Scripted(target.ClassName(), method, args);
}

JavaObject RecordingJavaHost::NewObject(const std::string& className, const std::vector<JavaValue>& args) {
    CheckPresent(Add(Kind::NewObject, className, "", args, {}));
    // The arguments are only recorded; the new object starts with no fields set.
    return MakeObject(className);
}

JavaValue RecordingJavaHost::GetStatic(const std::string& className, const std::string& field) {
    CheckPresent(Add(Kind::GetStatic, className, field, {}, {}));
    // A scripted answer, even a null one, wins over the default activity.
    if (!answers.contains({className, field}) && className == JavaBridge::PlayerClass &&
        field == "currentActivity") {
        return Activity();
    }
    return Scripted(className, field, {});
}

JavaValue RecordingJavaHost::GetField(const JavaObject& target, const std::string& field) {
    CheckPresent(Add(Kind::GetField, target.ClassName(), field, {}, target));
    return objects.Get(target.Id(), field);
}

void RecordingJavaHost::SetField(const JavaObject& target, const std::string& field, const JavaValue& value) {
    CheckPresent(Add(Kind::SetField, target.ClassName(), field, {value}, target));
    objects.Set(target.Id(), field, value);
}

void RecordingJavaHost::ReleaseObject(std::int64_t id) {
    // Dropping the object's fields can release further objects and re-enter this method; the table
    // erases the entry before that happens.
    objects.Release(id);
}

}  // namespace Engine
