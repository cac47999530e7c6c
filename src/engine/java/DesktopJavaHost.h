#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/base/Clock.h"
#include "engine/java/JavaHost.h"
#include "engine/java/detail/JavaObjectTable.h"

namespace Engine {

// The Java host on Linux: answers every Java operation the game makes, with the writable path from
// a setting and neutral answers elsewhere (docs/java-host.md lists each). Answers that the device
// gives by host message are posted through JavaBridge::PostMessage. Main thread only.
class DesktopJavaHost final : public JavaHost {
public:
    struct Settings {
        // "" resolves through DefaultWritablePath.
        std::string writablePath;
        // Scene objects that receive the account and photo answers.
        std::string sdkObjectName = "PlatformSDK";
        std::string photoObjectName = "NativeTransfer";
        // Source of "uptimeMillis"; a steady clock when null.
        std::shared_ptr<const Clock> clock;
    };

    static constexpr const char* ActivityClass = "org.plomhost.engine.PlomActivity";

    static std::shared_ptr<DesktopJavaHost> Create();
    static std::shared_ptr<DesktopJavaHost> Create(Settings settings);
    explicit DesktopJavaHost(Settings settings);

    // PLOM_DATA_DIR, else $XDG_DATA_HOME/plomhost, else ~/.local/share/plomhost; made absolute.
    static std::string DefaultWritablePath();
    const std::string& WritablePath() const { return writablePath; }

    // Set by plomhost to end its frame loop when the game asks the activity to exit.
    std::function<void()> onExitApp;
    bool ExitRequested() const { return exitRequested; }
    int ForcePauseCount() const { return forcePauseCount; }
    bool UseAndroidInput() const { return useAndroidInput; }
    // The Lua state handle last handed to the Lua bridge, 0 when cleared.
    std::int64_t LuaStatePeer() const { return luaStatePeer; }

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
    using Args = std::vector<JavaValue>;
    using Handler = std::function<JavaValue(const Args& args)>;
    using MethodTable = std::map<std::string, Handler>;

    void AddStatics();
    void AddActivityMethods();
    JavaObject& Single(JavaObject& slot, const char* className);
    void Answer(const std::string& objectName, const std::string& method, const std::string& text);
    static JavaValue Dispatch(const std::map<std::string, MethodTable>& table, const std::string& className,
                              const std::string& method, const Args& args, const char* place);

    Settings settings;
    std::string writablePath;
    std::shared_ptr<const Clock> clock;
    double startTime = 0;
    std::map<std::string, MethodTable> statics;
    std::map<std::string, MethodTable> methods;
    std::set<std::string> fieldClasses;
    detail::JavaObjectTable objects;
    JavaObject activity;
    JavaObject looper;
    JavaObject metaInfo;
    JavaObject shanYan;
    bool exitRequested = false;
    int forcePauseCount = 0;
    bool useAndroidInput = false;
    std::int64_t luaStatePeer = 0;
    std::int32_t nextNotificationId = 1;
};

}  // namespace Engine
