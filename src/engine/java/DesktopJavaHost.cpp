/*
 * Answers Java calls from two tables of handlers, keyed by class name and then method name, which
 * the constructor fills once. CallStatic looks in statics and Call in methods, both through
 * Dispatch; a handler usually checks its arguments with Expect, then returns a value, changes a
 * member or posts a message through Answer. Java objects exist here only as ids in the object
 * table, each paired with a class name that selects the methods it answers to. Handlers capture
 * the host's address, so they are usable only while that host lives.
 */
#include "engine/java/DesktopJavaHost.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <system_error>

#include "engine/base/Log.h"
#include "engine/java/JavaBridge.h"

namespace Engine {
namespace {

constexpr const char* QvContext = "com.zarvoxa.android.QvContext";
constexpr const char* MxpMetaInfo = "com.zarvoxa.mxp.android.MxpMetaInfo";
constexpr const char* PlatformWrapper = "com.zarvoxa.plomplom.sdks.PlatformWrapper";
constexpr const char* ShanYanInterface = "com.zarvoxa.android.ShanYanInterface";
constexpr const char* AndroidInput = "com.zarvoxa.plomplom.qvengine.AndroidInput";
constexpr const char* Looper = "android.os.Looper";
constexpr const char* SystemClock = "android.os.SystemClock";
constexpr const char* LuaHelper = "org.keplerproject.luajava.LuaHelper";
constexpr const char* CPtr = "org.keplerproject.luajava.CPtr";

using Type = JavaValue::Type;

// Tells whether a value may be passed where another type is wanted. Besides an exact match it
// allows the widenings int to long and float to double, and null for a string or an object.
// Nothing narrows: a long given for an int is refused, and so is null for a boolean.
bool Fits(Type given, Type wanted) {
    if (given == wanted) {
        return true;
    }
    switch (wanted) {
        case Type::Long:
            return given == Type::Int;
        case Type::Double:
            return given == Type::Float;
        case Type::String:
        case Type::Object:
            return given == Type::Null;
        default:
            return false;
    }
}

// A call with arguments the method does not take fails as a signature mismatch does on the device.
void Expect(const std::string& method, const std::vector<JavaValue>& args, const std::vector<Type>& types) {
    // The counts are compared first, so the loop never reads past the end of args.
    bool fits = args.size() == types.size();
    for (std::size_t i = 0; fits && i < types.size(); ++i) {
        fits = Fits(args[i].GetType(), types[i]);
    }
    if (!fits) {
        // Lists the types that were given, so calling pay with a single int reports "no method
        // pay(int)".
        std::string given;
        for (const JavaValue& arg : args) {
            given += (given.empty() ? "" : ", ") + std::string(JavaValue::TypeName(arg.GetType()));
        }
        throw JavaException("DesktopJavaHost: no method " + method + "(" + given + ")");
    }
}

// Uses the overload that reports through an error code, so a failure returns the path as it was
// given instead of throwing. Normalizing works on the text alone: "/a/../b" becomes "/b" without
// following symbolic links.
std::string Absolute(const std::string& path) {
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    return error ? path : absolute.lexically_normal().string();
}

// Tries HOME, then the user's entry in the password database, then the temporary folder. An empty
// HOME counts as unset.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    if (const passwd* user = getpwuid(getuid()); user != nullptr && user->pw_dir != nullptr) {
        return user->pw_dir;
    }
    return std::filesystem::temp_directory_path().string();
}

}  // namespace

std::shared_ptr<DesktopJavaHost> DesktopJavaHost::Create() {
    return Create(Settings());
}

std::shared_ptr<DesktopJavaHost> DesktopJavaHost::Create(Settings settings) {
    return std::make_shared<DesktopJavaHost>(std::move(settings));
}

// Members are initialized in the order the class declares them, and three of these depend on that:
// writablePath and clock read the settings member after it took over the argument, and startTime
// reads the clock chosen just before. Reordering the declarations would read members that are not
// yet built.
DesktopJavaHost::DesktopJavaHost(Settings hostSettings)
    : settings(std::move(hostSettings)),
      writablePath(settings.writablePath.empty() ? DefaultWritablePath() : Absolute(settings.writablePath)),
      clock(settings.clock ? settings.clock : std::make_shared<SteadyClock>()),
      startTime(clock->Now()) {
    AddStatics();
    AddActivityMethods();
}

// PLOM_DATA_DIR is taken as the folder itself, while the other two choices get "plomhost"
// appended: XDG_DATA_HOME=/data gives /data/plomhost. A relative PLOM_DATA_DIR is resolved against
// the working directory.
std::string DesktopJavaHost::DefaultWritablePath() {
    if (const char* dataDir = std::getenv("PLOM_DATA_DIR"); dataDir != nullptr && *dataDir != '\0') {
        return Absolute(dataDir);
    }
    // Relative values of XDG_DATA_HOME are invalid and ignored, as the base-directory rules say.
    if (const char* dataHome = std::getenv("XDG_DATA_HOME");
        dataHome != nullptr && std::filesystem::path(dataHome).is_absolute()) {
        return (std::filesystem::path(dataHome) / "plomhost").lexically_normal().string();
    }
    return (std::filesystem::path(HomeFolder()) / ".local" / "share" / "plomhost")
        .lexically_normal()
        .string();
}

// Makes the object on first request and hands out the same one afterwards, so repeated calls
// return references that compare equal. It cannot run in the constructor, because MakeReference
// needs weak_from_this, which is empty until make_shared has finished. The slot itself holds a
// reference, so the id is not released while the host lives.
JavaObject& DesktopJavaHost::Single(JavaObject& slot, const char* className) {
    if (slot.IsNull()) {
        slot = MakeReference(objects.Add(className), className);
    }
    return slot;
}

// Without a message sink the text is only queued, so the Java call returns to the script before
// its answer arrives; with a sink the receiver runs inside the call.
void DesktopJavaHost::Answer(const std::string& objectName, const std::string& method,
                             const std::string& text) {
    JavaBridge::PostMessage(objectName, method, text);
}

void DesktopJavaHost::AddStatics() {
    // Accepts whatever arguments it is given, unlike the handlers that call Expect.
    auto none = [](const Args&) { return JavaValue(); };
    // References into a std::map survive later insertions, so this one stays usable while other
    // classes are added below.
    MethodTable& context = statics[QvContext];
    context["getWritablePath"] = [this](const Args& args) {
        Expect("getWritablePath", args, {});
        std::error_code error;
        std::filesystem::create_directories(writablePath, error);
        // A folder that cannot be created is only logged; the caller still gets the path and meets
        // the error when it uses it.
        if (error) {
            Log::Error("DesktopJavaHost::getWritablePath: cannot create \"" + writablePath +
                       "\": " + error.message());
        }
        return JavaValue(writablePath);
    };
    context["initNativeAndroidContext"] = none;
    context["setMainLooper"] = [](const Args& args) {
        Expect("setMainLooper", args, {Type::Object});
        return JavaValue();
    };
    context["getActivity"] = [this](const Args& args) {
        Expect("getActivity", args, {});
        return JavaValue(Single(activity, ActivityClass));
    };
    context["clearSchemeInfo"] = none;
    context["getSchemeInfoJson"] = [](const Args& args) {
        Expect("getSchemeInfoJson", args, {});
        return JavaValue("{}");
    };
    context["isSchemeValid"] = [](const Args& args) {
        Expect("isSchemeValid", args, {Type::String});
        return JavaValue(false);
    };

    // The static getInstance goes into statics and the instance method into methods under the same
    // class name. Call finds the second table through the class name stored in the object that
    // getInstance returned.
    statics[MxpMetaInfo]["getInstance"] = [this](const Args& args) {
        Expect("getInstance", args, {});
        return JavaValue(Single(metaInfo, MxpMetaInfo));
    };
    methods[MxpMetaInfo]["getApkCommentSubPlatform"] = [](const Args& args) {
        Expect("getApkCommentSubPlatform", args, {});
        return JavaValue("");
    };

    // No account or payment service on the desktop: each request gets the answer a user who
    // declined would give, so scripts waiting on it move on.
    MethodTable& platform = statics[PlatformWrapper];
    // Refers to the string inside the settings member, not to a local copy, so the handlers that
    // capture it by reference can still use it after this function returns.
    const std::string& sdk = settings.sdkObjectName;
    platform["setMainLooper"] = [](const Args& args) {
        Expect("setMainLooper", args, {Type::Object});
        return JavaValue();
    };
    platform["login"] = [this, &sdk](const Args& args) {
        Expect("login", args, {Type::String});
        Answer(sdk, "OnSdkLoginCancel", "");
        return JavaValue();
    };
    platform["logout"] = none;
    platform["checkLogin"] = [this, &sdk](const Args& args) {
        Expect("checkLogin", args, {Type::String});
        Answer(sdk, "OnSdkCheckLogin", "0");
        return JavaValue();
    };
    platform["refreshToken"] = [this, &sdk](const Args& args) {
        Expect("refreshToken", args, {});
        Answer(sdk, "OnSdkLoginFailed", "1000");
        return JavaValue();
    };
    platform["getUserInfo"] = [this, &sdk](const Args& args) {
        Expect("getUserInfo", args, {});
        Answer(sdk, "OnSdkGetUserInfo", "{}");
        return JavaValue();
    };
    platform["realname"] = [this, &sdk](const Args& args) {
        Expect("realname", args, {Type::String});
        Answer(sdk, "OnSdkRealnameCallback", "");
        return JavaValue();
    };
    platform["checkRepairPay"] = [](const Args& args) {
        Expect("checkRepairPay", args, {Type::String});
        return JavaValue();
    };
    platform["pay"] = [this, &sdk](const Args& args) {
        Expect("pay", args, {Type::String, Type::String});
        Answer(sdk, "OnSdkPayCancel", "");
        return JavaValue();
    };
    platform["completePay"] = [](const Args& args) {
        Expect("completePay", args, {Type::String, Type::String});
        return JavaValue();
    };

    statics[ShanYanInterface]["getInstance"] = [this](const Args& args) {
        Expect("getInstance", args, {});
        return JavaValue(Single(shanYan, ShanYanInterface));
    };
    methods[ShanYanInterface]["requestPhone"] = [this, &sdk](const Args& args) {
        Expect("requestPhone", args, {});
        Answer(sdk, "OnSdkRequestPhoneFail", "");
        return JavaValue();
    };

    statics[AndroidInput]["getUseAndroidInput"] = [this](const Args& args) {
        Expect("getUseAndroidInput", args, {});
        return JavaValue(useAndroidInput);
    };
    statics[AndroidInput]["setUseAndroidInput"] = [this](const Args& args) {
        Expect("setUseAndroidInput", args, {Type::Bool});
        // Expect has already established that there is exactly one argument and that it is a
        // boolean, which the index and the conversion rely on.
        useAndroidInput = args[0].As<bool>();
        return JavaValue();
    };

    statics[Looper]["myLooper"] = [this](const Args& args) {
        Expect("myLooper", args, {});
        return JavaValue(Single(looper, Looper));
    };
    statics[SystemClock]["uptimeMillis"] = [this](const Args& args) {
        Expect("uptimeMillis", args, {});
        // Time counts from the construction of the host, not from the start of the machine. With
        // startTime 10.0 and a clock reading of 12.5 the result is 2500; the cast drops any
        // fraction of a millisecond.
        return JavaValue(static_cast<std::int64_t>((clock->Now() - startTime) * 1000.0));
    };

    statics[LuaHelper]["clearLuaStateList"] = [this](const Args& args) {
        Expect("clearLuaStateList", args, {});
        luaStatePeer = 0;
        return JavaValue();
    };
    statics[LuaHelper]["setLuaState"] = [this](const Args& args) {
        Expect("setLuaState", args, {Type::Object});
        JavaObject pointer = args[0].As<JavaObject>();
        // The peer is read once, here, through the object's own host. Setting the field on the
        // pointer object later does not change luaStatePeer until setLuaState is called again, and
        // a null object stores 0.
        luaStatePeer = pointer ? pointer.Get<std::int64_t>("peer") : 0;
        return JavaValue();
    };
    // Indexing inserts an empty table, which is enough for HasClass to find the class. JavaClass
    // refuses a class that HasClass does not know, so without these entries CPtr could not be
    // constructed through it, nor the player's static field read.
    statics[CPtr];
    fieldClasses.insert(CPtr);
    statics[JavaBridge::PlayerClass];
    statics[ActivityClass];
}

void DesktopJavaHost::AddActivityMethods() {
    MethodTable& methodsOf = methods[ActivityClass];
    // Builds a handler that checks its arguments and does nothing else. The types are copied into
    // a vector because the array behind an initializer_list does not outlive the call; the name is
    // kept as a bare pointer, so pass a string literal.
    auto takes = [](const char* name, std::initializer_list<Type> types) {
        return [name, list = std::vector<Type>(types)](const Args& args) {
            Expect(name, args, list);
            return JavaValue();
        };
    };
    methodsOf["forcePause"] = [this](const Args& args) {
        Expect("forcePause", args, {});
        ++forcePauseCount;
        return JavaValue();
    };
    methodsOf["exitApp"] = [this](const Args& args) {
        Expect("exitApp", args, {});
        // Set before the callback runs, so code called from onExitApp already sees ExitRequested()
        // as true. Without a callback the flag is the only trace of the request.
        exitRequested = true;
        if (onExitApp) {
            onExitApp();
        }
        return JavaValue();
    };
    methodsOf["selectPhoto"] = [this](const Args& args) {
        Expect("selectPhoto", args, {});
        Answer(settings.photoObjectName, "OnSelectPhotoNotify", "");
        return JavaValue();
    };
    methodsOf["openFAQ"] = takes("openFAQ", {Type::String});
    methodsOf["openWebview"] = takes("openWebview", {Type::String});
    methodsOf["gotoSystemSetting"] = takes("gotoSystemSetting", {});
    methodsOf["setNotification"] = [this](const Args& args) {
        Expect("setNotification", args, {Type::String, Type::String, Type::Long});
        // Ids run 1, 2, 3 and so on and are not given out again after a cancel, since the cancel
        // handlers only check their arguments.
        return JavaValue(nextNotificationId++);
    };
    methodsOf["cancelNotification"] = takes("cancelNotification", {Type::Int});
    methodsOf["cancelAll"] = takes("cancelAll", {});
    methodsOf["setVibrate"] = takes("setVibrate", {Type::Int});
}

// Finds the class, then the method, and runs its handler. There is one handler per name, so
// overloads are not told apart, and base classes are not searched. The place only prefixes the
// error text.
JavaValue DesktopJavaHost::Dispatch(const std::map<std::string, MethodTable>& table,
                                    const std::string& className, const std::string& method, const Args& args,
                                    const char* place) {
    auto owner = table.find(className);
    if (owner == table.end()) {
        throw JavaException(std::string(place) + ": class not found \"" + className + "\"");
    }
    auto handler = owner->second.find(method);
    if (handler == owner->second.end()) {
        throw JavaException(std::string(place) + ": no method \"" + method + "\" in \"" + className + "\"");
    }
    return handler->second(args);
}

// Only statics is consulted, so a class that has instance methods alone must still get an entry
// there to be found.
bool DesktopJavaHost::HasClass(const std::string& className) {
    return statics.contains(className);
}

JavaValue DesktopJavaHost::CallStatic(const std::string& className, const std::string& method,
                                      const Args& args) {
    return Dispatch(statics, className, method, args, "DesktopJavaHost::CallStatic");
}

// The id must be in this host's table before the class name is used for the lookup. An object
// whose class has no entry in methods, such as the looper, fails as "class not found".
JavaValue DesktopJavaHost::Call(const JavaObject& target, const std::string& method, const Args& args) {
    if (!objects.Contains(target.Id())) {
        throw JavaException("DesktopJavaHost::Call: not an object of this host: " +
                            JavaValue(target).ToString());
    }
    return Dispatch(methods, target.ClassName(), method, args, "DesktopJavaHost::Call");
}

// The host keeps no reference of its own to the new object, unlike those made by Single, so the id
// is released as soon as the caller drops its last copy.
JavaObject DesktopJavaHost::NewObject(const std::string& className, const Args& args) {
    if (className != CPtr) {
        throw JavaException("DesktopJavaHost::NewObject: no constructor for \"" + className + "\"");
    }
    Expect("CPtr", args, {});
    return MakeReference(objects.Add(className), className);
}

// Shares its slot with the static getActivity, so both ways of asking give equal objects.
JavaValue DesktopJavaHost::GetStatic(const std::string& className, const std::string& field) {
    if (className == JavaBridge::PlayerClass && field == "currentActivity") {
        return Single(activity, ActivityClass);
    }
    throw JavaException("DesktopJavaHost::GetStatic: no field \"" + field + "\" in \"" + className + "\"");
}

JavaValue DesktopJavaHost::GetField(const JavaObject& target, const std::string& field) {
    if (!objects.Contains(target.Id()) || !fieldClasses.contains(target.ClassName()) || field != "peer") {
        throw JavaException("DesktopJavaHost::GetField: no field \"" + field + "\" in \"" +
                            target.ClassName() + "\"");
    }
    JavaValue value = objects.Get(target.Id(), field);
    // A peer that was never set reads as 0, the default value of a long field in Java.
    return value.IsNull() ? JavaValue(std::int64_t{0}) : value;
}

void DesktopJavaHost::SetField(const JavaObject& target, const std::string& field, const JavaValue& value) {
    if (!objects.Contains(target.Id()) || !fieldClasses.contains(target.ClassName()) || field != "peer") {
        throw JavaException("DesktopJavaHost::SetField: no field \"" + field + "\" in \"" +
                            target.ClassName() + "\"");
    }
    if (!Fits(value.GetType(), Type::Long)) {
        throw JavaException("DesktopJavaHost::SetField: \"peer\" takes a long, not " + value.ToString());
    }
    // Converting first keeps the field a long even when an int was given.
    objects.Set(target.Id(), field, JavaValue(value.As<std::int64_t>()));
}

// Reached from the destructor of the shared reference, when no JavaObject holds the id any longer.
void DesktopJavaHost::ReleaseObject(std::int64_t id) {
    objects.Release(id);
}

}  // namespace Engine
