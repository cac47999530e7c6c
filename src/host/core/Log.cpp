/*
 * Builds time-stamped lines and hands them to the engine log. LogInfo, LogWarning and LogError
 * test the threshold and then share Write, which takes the time from Now; LogTemp calls Write
 * directly and ignores the threshold. LogException has its own path. The replaceable time source
 * sits behind a mutex, while the threshold is a separate atomic.
 */
#include "host/core/Log.h"

#include <cxxabi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <mutex>
#include <typeinfo>

#include "engine/base/Log.h"

namespace GameCore {
namespace {

struct TimeSourceState {
    std::mutex mutex;
    Log::TimeSource source;
};

// The function-local static is built on first use, so logging also works from another file's
// static initialisers.
TimeSourceState& SourceState() {
    static TimeSourceState state;
    return state;
}

Log::LocalTime SystemLocalTime() {
    // One clock reading feeds both the seconds and the milliseconds; two readings could fall on
    // either side of a second boundary.
    auto now = std::chrono::system_clock::now();
    auto milliseconds =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    // tm counts years from 1900 and months from 0, so March 2021 arrives as 121 and 2.
    return {local.tm_year + 1900,
            local.tm_mon + 1,
            local.tm_mday,
            local.tm_hour,
            local.tm_min,
            local.tm_sec,
            static_cast<int>(milliseconds < 0 ? 0 : milliseconds)};
}

// At Warning (3), errors (2) pass and information (4) does not.
bool Passes(Log::LogType threshold) {
    return Log::CurLogType.load() >= threshold;
}

void Write(Engine::LogType type, std::string_view prefix, std::string_view message) {
    std::string line = Log::FormatTime(Log::Now());
    line += prefix;
    line += message;
    Engine::Log::Write(type, line);
}

std::string TypeName(const std::exception& error) {
    // Through the reference, typeid gives the dynamic type, so a derived exception is reported
    // under its own name.
    const char* mangled = typeid(error).name();
    int status = 0;
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status),
                                                     std::free);
    return status == 0 && demangled ? std::string(demangled.get()) : std::string(mangled);
}

}  // namespace

void Log::SetTimeSource(TimeSource source) {
    TimeSourceState& state = SourceState();
    std::lock_guard lock(state.mutex);
    state.source = std::move(source);
}

Log::LocalTime Log::Now() {
    TimeSource source;
    {
        TimeSourceState& state = SourceState();
        std::lock_guard lock(state.mutex);
        // The source is copied here and called after the lock is released, so a source that calls
        // SetTimeSource cannot deadlock.
        source = state.source;
    }
    return source ? source() : SystemLocalTime();
}

std::string Log::FormatTime(const LocalTime& time) {
    // Follows TimeFormat; snprintf rather than a date library so the hour keeps no leading zero.
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %d:%02d:%02d.%03d ", time.year, time.month, time.day,
                  time.hour, time.minute, time.second, time.millisecond);
    return text;
}

void Log::LogTemp(std::string_view message, const Engine::Object*) {
    Write(Engine::LogType::Info, "Temp: ", message);
}

void Log::LogInfo(std::string_view message, const Engine::Object*) {
    if (Passes(LogType::Info)) {
        Write(Engine::LogType::Info, {}, message);
    }
}

void Log::LogWarning(std::string_view message, const Engine::Object*) {
    if (Passes(LogType::Warning)) {
        Write(Engine::LogType::Warning, {}, message);
    }
}

void Log::LogError(std::string_view message, const Engine::Object*) {
    if (Passes(LogType::Error)) {
        Write(Engine::LogType::Error, {}, message);
    }
}

void Log::LogException(const std::exception& error, const Engine::Object*) {
    if (CurLogType.load() == LogType::None) {
        return;
    }
    // These are two engine calls, so another thread's line may land between them.
    Engine::Log::Info(FormatTime(Now()));
    Engine::Log::Exception(TypeName(error) + ": " + error.what());
}

}  // namespace GameCore
