// Script surface of the platform services built so far: the crash reporter's sinks.
#include "engine/lua/LuaState.h"
#include "host/platform/PlatformSDK.h"
#include "host/script/Registrations.h"

namespace GameCore::Registrations {

void RegisterPlatformSDK(::Engine::LuaState& lua) {
    using P = ::PlatformSDK;
    lua.Class<P>("PlatformSDK")
        .Static("PrintLog",
                [](int severity, const std::string& message) {
                    P::PrintLog(static_cast<P::LogSeverity>(severity), message);
                })
        .Static("ReportException", &P::ReportException);
}

}  // namespace GameCore::Registrations
