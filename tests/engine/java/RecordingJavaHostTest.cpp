/*
 * Checks the host that records Java operations as text, answers them from a script and counts the
 * objects still referenced. RecordingJavaScope puts such a host behind the bridge, so calls made
 * through JavaClass and JavaObject end up in its records. The two lifetime tests create their
 * hosts directly, because they examine what happens when references or the host itself go away.
 */
#include "engine/java/RecordingJavaHost.h"

#include <gtest/gtest.h>

#include "engine/java/JavaBridge.h"
#include "engine/java/JavaClass.h"
#include "support/java/RecordingJavaScope.h"

namespace Engine {
namespace {

using PlomTest::RecordingJavaScope;

// The hand-over of a Lua state, as the engine makes it, is recorded call by call with arguments.
TEST(RecordingJavaHost, RecordsCallsInOrderWithArguments) {
    RecordingJavaScope java;
    // Objects are numbered across all classes in order of creation: this looper is #1 and the CPtr
    // made below is #2. MakeObject leaves no record, so the expected list starts with myLooper.
    JavaObject looper = java.Host().MakeObject("android.os.Looper");
    java.Host().Answer("android.os.Looper", "myLooper", looper);

    JavaObject mainLooper = JavaClass("android.os.Looper").CallStatic<JavaObject>("myLooper");
    JavaClass("com.zarvoxa.android.QvContext").CallStatic("setMainLooper", mainLooper);
    JavaClass helper("org.keplerproject.luajava.LuaHelper");
    helper.CallStatic("clearLuaStateList");
    JavaObject pointer = JavaClass("org.keplerproject.luajava.CPtr").NewObject();
    // 0x7f001234 is 2130711092 in decimal, which the record shows with an L because it is a long.
    pointer.Set("peer", std::int64_t{0x7f001234});
    helper.CallStatic("setLuaState", pointer);
    // No answer is scripted, so null comes back and reads as 0; the record is what counts. It
    // names the class with dots although slashes were passed.
    JavaClass("android/os/SystemClock").CallStatic<std::int64_t>("uptimeMillis");

    EXPECT_EQ(mainLooper, looper);
    // This read is recorded as well: it is the GetField entry that closes the expected list, so it
    // must stay ahead of the comparison.
    EXPECT_EQ(pointer.Get<std::int64_t>("peer"), 0x7f001234);
    const std::vector<std::string> expected = {
        "CallStatic android.os.Looper.myLooper()",
        "CallStatic com.zarvoxa.android.QvContext.setMainLooper(android.os.Looper#1)",
        "CallStatic org.keplerproject.luajava.LuaHelper.clearLuaStateList()",
        "NewObject org.keplerproject.luajava.CPtr()",
        "SetField org.keplerproject.luajava.CPtr#2.peer = 2130711092L",
        "CallStatic org.keplerproject.luajava.LuaHelper.setLuaState(org.keplerproject.luajava.CPtr#2)",
        "CallStatic android.os.SystemClock.uptimeMillis()",
        "GetField org.keplerproject.luajava.CPtr#2.peer",
    };
    EXPECT_EQ(java.Calls(), expected);
}

// Scripted answers by value or by function; unscripted calls answer null; fields read back.
TEST(RecordingJavaHost, AnswersFromScript) {
    RecordingJavaScope java;
    java.Host().Answer("com.zarvoxa.android.QvContext", "getWritablePath", JavaValue("/data/x"));
    // A function answer sees the arguments of each call, so one script entry gives true for "ok"
    // and false for "no".
    java.Host().Answer(
        "com.zarvoxa.android.QvContext", "isSchemeValid",
        [](const std::vector<JavaValue>& args) { return JavaValue(args.at(0).As<std::string>() == "ok"); });
    JavaClass context("com.zarvoxa.android.QvContext");

    EXPECT_EQ(context.CallStatic<std::string>("getWritablePath"), "/data/x");
    EXPECT_TRUE(context.CallStatic<bool>("isSchemeValid", "ok"));
    EXPECT_FALSE(context.CallStatic<bool>("isSchemeValid", "no"));
    // Never scripted, so the host's null reads as an empty string.
    EXPECT_EQ(context.CallStatic<std::string>("getSchemeInfoJson"), "");
    EXPECT_EQ(java.Calls().back(), "CallStatic com.zarvoxa.android.QvContext.getSchemeInfoJson()");
}

// A class or method marked missing fails as on the device, and the attempt is still recorded.
TEST(RecordingJavaHost, MissingClassOrMethodThrows) {
    RecordingJavaScope java;
    java.Host().SetMissingClass("com.zarvoxa.plomplom.qvengine.AndroidInput");
    java.Host().SetMissingMethod("android.os.SystemClock", "uptimeMillis");
    java.Host().SetMissingMethod(RecordingJavaHost::ActivityClass, "exitApp");

    // Naming the class is enough to throw; no method has to be called on it.
    EXPECT_THROW(JavaClass("com.zarvoxa.plomplom.qvengine.AndroidInput"), JavaException);
    EXPECT_THROW(JavaClass("android/os/SystemClock").CallStatic<std::int64_t>("uptimeMillis"), JavaException);
    EXPECT_THROW(JavaBridge::CurrentActivity().Call("exitApp"), JavaException);
    // Only exitApp was marked missing, so another method of the same activity still goes through.
    JavaBridge::CurrentActivity().Call("forcePause");

    // ASSERT stops the test here on a shorter list, which the indexing below would otherwise run
    // past.
    ASSERT_EQ(java.Host().Records().size(), 5u);
    EXPECT_TRUE(java.Host().Records()[0].missing);
    EXPECT_TRUE(java.Host().Records()[2].missing);
    EXPECT_FALSE(java.Host().Records()[4].missing);
    EXPECT_EQ(java.Calls()[2], "Call android.app.Activity#1.exitApp()");
}

TEST(RecordingJavaHost, PostsHostMessages) {
    RecordingJavaScope java;
    java.Host().PostMessage("PlatformSDK", "OnSdkLoginFailed", "42");
    java.Host().PostMessage("NativeTransfer", "OnSelectPhotoNotify", "");
    const std::vector<RecordingJavaScope::Message> expected = {{"PlatformSDK", "OnSdkLoginFailed", "42"},
                                                               {"NativeTransfer", "OnSelectPhotoNotify", ""}};
    EXPECT_EQ(java.Messages(), expected);
}

// The host is told when the last reference to an object goes, also through fields and records.
TEST(RecordingJavaHost, ReleasesObjectsWithTheirLastReference) {
    auto host = RecordingJavaHost::Create();
    {
        JavaObject outer = host->MakeObject("a.Outer");
        JavaObject inner = host->MakeObject("a.Inner");
        // The field now refers to inner as well, so inner can be released only once outer has let
        // go of it.
        host->SetField(outer, "child", inner);
        EXPECT_EQ(host->LiveObjectCount(), 2u);
        // The SetField record names both objects; clearing it makes sure that no record keeps them
        // counted after the block.
        host->ClearRecords();
    }
    EXPECT_EQ(host->LiveObjectCount(), 0u);
}

// An object whose host was replaced is not silently called on the new one.
TEST(RecordingJavaHost, ObjectOfAFreedHostThrows) {
    JavaObject orphan;
    {
        auto host = RecordingJavaHost::Create();
        // The local pointer is the host's last owner, so the host ends with this block while
        // orphan lives on without keeping it alive.
        orphan = host->MakeObject("a.B");
    }
    EXPECT_THROW(orphan.Call("m"), JavaException);
    // A null object gives the same exception type, not a quiet null answer.
    EXPECT_THROW(JavaObject().Call("m"), JavaException);
}

}  // namespace
}  // namespace Engine
