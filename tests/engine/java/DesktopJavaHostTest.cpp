/*
 * Checks the desktop side of the Java bridge: calls made through JavaClass and JavaObject reach a
 * DesktopJavaHost, which gives harmless answers and throws JavaException for what it does not
 * know. The fixture installs a new host with a temporary data folder, a manual clock and a message
 * sink, and resets the process-wide bridge after each test. Requests that are answered by host
 * message are checked through the list the sink fills. The default data folder is tested without
 * the fixture, by changing environment variables for one scope.
 */
#include "engine/java/DesktopJavaHost.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>

#include "engine/base/Clock.h"
#include "engine/java/JavaBridge.h"
#include "engine/java/JavaClass.h"
#include "support/TempDir.h"

namespace Engine {
namespace {

constexpr const char* QvContext = "com.zarvoxa.android.QvContext";
constexpr const char* PlatformWrapper = "com.zarvoxa.plomplom.sdks.PlatformWrapper";

// Sets or clears an environment variable for one scope.
class EnvironmentValue {
public:
    // The old value is copied first, because the pointer from getenv may not survive the change. A
    // null value clears the variable, which is not the same as setting it to an empty string.
    EnvironmentValue(const char* name, const char* value) : name(name) {
        if (const char* old = std::getenv(name)) {
            previous = old;
        }
        if (value != nullptr) {
            setenv(name, value, 1);
        } else {
            unsetenv(name);
        }
    }
    // An empty optional means that the variable was not set before, so it is removed again and not
    // left behind empty. Nested objects on one variable unwind in reverse order, which brings back
    // the outermost value last.
    ~EnvironmentValue() {
        if (previous) {
            setenv(name, previous->c_str(), 1);
        } else {
            unsetenv(name);
        }
    }

private:
    // Not copied, so the name must outlive this object; string literals do.
    const char* name;
    std::optional<std::string> previous;
};

// A desktop host on the bridge, with the host messages it posts collected.
class DesktopJavaHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        DesktopJavaHost::Settings settings;
        // Nothing in the fixture creates this folder; WritablePathIsCreatedWhenAsked expects it to
        // exist once getWritablePath has been called.
        settings.writablePath = folder / "data";
        // Shared with the fixture, so a test that advances clock moves the host's time.
        settings.clock = clock;
        host = DesktopJavaHost::Create(settings);
        JavaBridge::SetHost(host);
        // The sink captures this fixture, so TearDown has to reset the bridge before the fixture
        // goes. An entry reads like "PlatformSDK.OnSdkCheckLogin(0)".
        JavaBridge::SetMessageSink(
            [this](const std::string& object, const std::string& method, const std::string& text) {
                messages.push_back(object + "." + method + "(" + text + ")");
            });
    }
    void TearDown() override { JavaBridge::Reset(); }

    PlomTest::TempDir folder;
    std::shared_ptr<ManualClock> clock = std::make_shared<ManualClock>(100.0);
    std::shared_ptr<DesktopJavaHost> host;
    std::vector<std::string> messages;
};

// The setting wins; then PLOM_DATA_DIR; then the per-user data folder of the base-directory rules.
TEST(DesktopJavaHost, DefaultWritablePathFollowsSettings) {
    // For the three variables null means cleared, while an empty string means set but empty.
    struct Case {
        const char* name;
        const char* dataDir;
        const char* xdgDataHome;
        const char* home;
        const char* expected;
    };
    // PLOM_DATA_DIR is used as it stands, whereas "plomhost" is appended to XDG_DATA_HOME.
    // Normalising "/srv//plom/./" drops the doubled slash and the dot but keeps the closing slash.
    // A relative XDG_DATA_HOME is passed over, so HOME decides.
    const Case cases[] = {
        {"data dir", "/srv/plom", "/x/share", "/home/u", "/srv/plom"},
        {"data dir normalised", "/srv//plom/./", nullptr, "/home/u", "/srv/plom/"},
        {"xdg", nullptr, "/x/share", "/home/u", "/x/share/plomhost"},
        {"empty data dir ignored", "", "/x/share", "/home/u", "/x/share/plomhost"},
        {"relative xdg ignored", nullptr, "rel/share", "/home/u", "/home/u/.local/share/plomhost"},
        {"home", nullptr, nullptr, "/home/u", "/home/u/.local/share/plomhost"},
    };
    for (const Case& c : cases) {
        // All three variables are set or cleared in every row, so the values of the machine
        // running the test cannot leak in.
        EnvironmentValue dataDir("PLOM_DATA_DIR", c.dataDir);
        EnvironmentValue xdg("XDG_DATA_HOME", c.xdgDataHome);
        EnvironmentValue home("HOME", c.home);
        EXPECT_EQ(DesktopJavaHost::DefaultWritablePath(), c.expected) << c.name;
    }
    // Unlike a relative XDG_DATA_HOME, a relative data dir is accepted and resolved against the
    // current directory.
    EnvironmentValue dataDir("PLOM_DATA_DIR", "relative/dir");
    EXPECT_EQ(DesktopJavaHost::DefaultWritablePath(),
              (std::filesystem::current_path() / "relative/dir").string());
}

TEST_F(DesktopJavaHostTest, WritablePathIsCreatedWhenAsked) {
    const std::string path = JavaClass(QvContext).CallStatic<std::string>("getWritablePath");
    EXPECT_EQ(path, (folder.Path() / "data").string());
    EXPECT_TRUE(std::filesystem::is_directory(path));
}

// Operations that give a value answer neutrally on the desktop.
TEST_F(DesktopJavaHostTest, NeutralAnswers) {
    JavaClass context(QvContext);
    EXPECT_EQ(context.CallStatic<std::string>("getSchemeInfoJson"), "{}");
    EXPECT_FALSE(context.CallStatic<bool>("isSchemeValid", "plom://x"));
    // Nothing is returned to check here, nor by the plain activity calls further down: they pass
    // by not throwing, as an unknown operation would.
    context.CallStatic("initNativeAndroidContext");
    context.CallStatic("clearSchemeInfo");

    JavaObject meta = JavaClass("com.zarvoxa.mxp.android.MxpMetaInfo").CallStatic<JavaObject>("getInstance");
    EXPECT_EQ(meta.Call<std::string>("getApkCommentSubPlatform"), "");

    JavaClass input("com.zarvoxa.plomplom.qvengine.AndroidInput");
    EXPECT_FALSE(input.CallStatic<bool>("getUseAndroidInput"));
    // The host keeps this flag, so the false above is a starting value and not a fixed answer.
    input.CallStatic("setUseAndroidInput", true);
    EXPECT_TRUE(input.CallStatic<bool>("getUseAndroidInput"));

    JavaObject looper = JavaClass("android.os.Looper").CallStatic<JavaObject>("myLooper");
    // A second call must compare equal to the first, so the looper does not change from call to
    // call.
    EXPECT_EQ(looper, JavaClass("android.os.Looper").CallStatic<JavaObject>("myLooper"));
    context.CallStatic("setMainLooper", looper);
    JavaClass(PlatformWrapper).CallStatic("setMainLooper", looper);

    JavaObject activity = JavaBridge::CurrentActivity();
    EXPECT_EQ(activity, context.CallStatic<JavaObject>("getActivity"));
    // Notification ids count up from 1. The last argument is a long here and an int in the next
    // call, so the host has to take both.
    EXPECT_EQ(activity.Call<std::int32_t>("setNotification", "t", "c", std::int64_t{60}), 1);
    EXPECT_EQ(activity.Call<std::int32_t>("setNotification", "t", "c", 5), 2);
    activity.Call("cancelNotification", 1);
    activity.Call("cancelAll");
    activity.Call("setVibrate", 3);
    activity.Call("openFAQ", "{}");
    activity.Call("openWebview", "{\"url\":\"x\"}");
    activity.Call("gotoSystemSetting");
    activity.Call("forcePause");
    EXPECT_EQ(host->ForcePauseCount(), 1);
    // None of the calls above may post a host message.
    EXPECT_TRUE(messages.empty());
}

TEST_F(DesktopJavaHostTest, UptimeFollowsTheClock) {
    // The slash form of a class name is accepted like the dotted one.
    JavaClass systemClock("android/os/SystemClock");
    EXPECT_EQ(systemClock.CallStatic<std::int64_t>("uptimeMillis"), 0);
    clock->Advance(1.25);
    // 1.25 s is 1250 ms. The first reading was 0 although the clock stood at 100, so uptime counts
    // from a starting point and not from the clock's zero.
    EXPECT_EQ(systemClock.CallStatic<std::int64_t>("uptimeMillis"), 1250);
}

// Requests the device answers by host message get the answer of a user who declined.
TEST_F(DesktopJavaHostTest, AccountRequestsAnswerByMessage) {
    JavaClass platform(PlatformWrapper);
    platform.CallStatic("login", "qq");
    platform.CallStatic("checkLogin", "qq");
    platform.CallStatic("refreshToken");
    platform.CallStatic("getUserInfo");
    platform.CallStatic("realname", "qq");
    platform.CallStatic("pay", "qq", "{\"order\":1}");
    platform.CallStatic("logout");
    platform.CallStatic("checkRepairPay", "qq");
    platform.CallStatic("completePay", "qq", "{}");
    JavaClass("com.zarvoxa.android.ShanYanInterface")
        .CallStatic<JavaObject>("getInstance")
        .Call("requestPhone");
    JavaBridge::CurrentActivity().Call("selectPhoto");

    // Eleven requests give eight messages: logout, checkRepairPay and completePay stay silent. The
    // messages are there as soon as the calls return, with no frame or pump in between.
    const std::vector<std::string> expected = {
        "PlatformSDK.OnSdkLoginCancel()",      "PlatformSDK.OnSdkCheckLogin(0)",
        "PlatformSDK.OnSdkLoginFailed(1000)",  "PlatformSDK.OnSdkGetUserInfo({})",
        "PlatformSDK.OnSdkRealnameCallback()", "PlatformSDK.OnSdkPayCancel()",
        "PlatformSDK.OnSdkRequestPhoneFail()", "NativeTransfer.OnSelectPhotoNotify()",
    };
    EXPECT_EQ(messages, expected);
}

TEST_F(DesktopJavaHostTest, LuaStateHandOver) {
    JavaClass helper("org.keplerproject.luajava.LuaHelper");
    JavaObject pointer = JavaClass("org.keplerproject.luajava.CPtr").NewObject();
    EXPECT_EQ(pointer.Get<std::int64_t>("peer"), 0);
    // The value needs more than 32 bits, so a cut to int on the way to the host would show.
    pointer.Set("peer", std::int64_t{0x55aa00112233});
    helper.CallStatic("setLuaState", pointer);
    EXPECT_EQ(host->LuaStatePeer(), 0x55aa00112233);
    helper.CallStatic("clearLuaStateList");
    EXPECT_EQ(host->LuaStatePeer(), 0);
}

TEST_F(DesktopJavaHostTest, ExitAppReachesThePlayer) {
    int exits = 0;
    // Runs inside the exitApp call, so exits is already 1 when that call returns.
    host->onExitApp = [&exits] { ++exits; };
    JavaBridge::CurrentActivity().Call("exitApp");
    EXPECT_TRUE(host->ExitRequested());
    EXPECT_EQ(exits, 1);
}

// What the device has not got fails as it would there.
TEST_F(DesktopJavaHostTest, UnknownOperationsThrow) {
    // Each call is wrapped in a function so that it throws inside EXPECT_THROW and not while the
    // table is being built.
    struct Case {
        const char* name;
        std::function<void()> call;
    };
    // Several rows misuse an operation that does exist: getWritablePath takes no argument and
    // gives a string, so both an extra 1 and a bool result must fail. The class row throws from
    // the JavaClass constructor, before any call.
    const Case cases[] = {
        {"class", [] { JavaClass("com.example.Nothing"); }},
        {"static method", [] { JavaClass(QvContext).CallStatic("noSuchMethod"); }},
        {"instance method", [] { JavaBridge::CurrentActivity().Call("noSuchMethod"); }},
        {"too many arguments", [] { JavaClass(QvContext).CallStatic("getWritablePath", 1); }},
        {"wrong argument type", [] { JavaClass(PlatformWrapper).CallStatic("login", 5); }},
        {"static field", [] { JavaClass(QvContext).GetStatic<JavaObject>("currentActivity"); }},
        {"constructor", [] { JavaClass(QvContext).NewObject(); }},
        {"field", [] { JavaClass("org.keplerproject.luajava.CPtr").NewObject().Get<std::int64_t>("other"); }},
        {"field type", [] { JavaClass("org.keplerproject.luajava.CPtr").NewObject().Set("peer", "x"); }},
        {"result type", [] { JavaClass(QvContext).CallStatic<bool>("getWritablePath"); }},
    };
    for (const Case& c : cases) {
        EXPECT_THROW(c.call(), JavaException) << c.name;
    }
}

}  // namespace
}  // namespace Engine
