#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <string>
#include <string_view>

namespace Engine {
class Object;
}

namespace GameCore {

// The scripts' logging front: five levels, one global threshold, and a time-stamped line written to
// the engine log in one call. Any thread may log; the threshold is the only state besides the time
// source that tests inject.
class Log {
public:
    enum class LogType { None = 0, Exception = 1, Error = 2, Warning = 3, Info = 4 };

    // A wall-clock date and time of the local zone.
    struct LocalTime {
        int year = 1970;
        int month = 1;
        int day = 1;
        int hour = 0;
        int minute = 0;
        int second = 0;
        int millisecond = 0;
    };
    using TimeSource = std::function<LocalTime()>;

    static inline std::atomic<LogType> CurLogType{LogType::Info};

    // An empty source restores the system's local time.
    static void SetTimeSource(TimeSource source);
    static LocalTime Now();
    // The time stamp prefix: "2021-03-09 9:05:07.042 ".
    static std::string FormatTime(const LocalTime& time);

    // The context object is accepted for the scripts' sake; the engine log has no place to link it.
    static void LogTemp(std::string_view message, const Engine::Object* context = nullptr);
    static void LogInfo(std::string_view message, const Engine::Object* context = nullptr);
    static void LogWarning(std::string_view message, const Engine::Object* context = nullptr);
    static void LogError(std::string_view message, const Engine::Object* context = nullptr);
    // The time stamp alone as an information line, then the exception's type and message on the
    // engine log's exception channel.
    static void LogException(const std::exception& error, const Engine::Object* context = nullptr);

private:
    static constexpr const char* TimeFormat = "yyyy-MM-dd H:mm:ss.fff ";
};

}  // namespace GameCore
