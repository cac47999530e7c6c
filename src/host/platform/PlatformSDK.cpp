/*
 * Forwards log lines and exceptions to the shared crash reporter, passing the severity as its enum
 * number, so LogError arrives as 5.
 */
#include "host/platform/PlatformSDK.h"

#include "engine/crash/CrashReporter.h"

void PlatformSDK::PrintLog(LogSeverity severity, const std::string& message) {
    Engine::CrashReporter::Instance().PrintLog(static_cast<int>(severity), message);
}

void PlatformSDK::ReportException(const std::string& name, const std::string& message,
                                  const std::string& stack) {
    Engine::CrashReporter::Instance().ReportException(name, message, stack);
}
