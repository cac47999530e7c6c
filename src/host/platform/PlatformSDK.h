#pragma once

#include <string>

// The platform SDK bridge. For now only the crash reporter's log and exception sinks that the Lua
// crash path calls; account, payment and sharing come with the platform services. Any thread.
class PlatformSDK {
public:
    // Crash-report log severities, numbered as the crash reporter numbers them.
    enum class LogSeverity {
        Log = 0,
        LogDebug = 1,
        LogInfo = 2,
        LogWarning = 3,
        LogAssert = 4,
        LogError = 5,
        LogException = 6
    };

    // Passed to the crash reporter whether or not it has been initialised.
    static void PrintLog(LogSeverity severity, const std::string& message);
    static void ReportException(const std::string& name, const std::string& message,
                                const std::string& stack);
};
