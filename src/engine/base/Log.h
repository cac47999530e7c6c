#pragma once

#include <exception>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Engine {

enum class LogType { Info, Warning, Error, Exception };

// The engine log. Any thread may write; sinks are called under the log's lock, in the writer's
// thread. With no sink installed, lines go to stderr as "[warning] text".
class Log {
public:
    using Sink = std::function<void(LogType, std::string_view)>;

    static void Info(std::string_view message) { Write(LogType::Info, message); }
    static void Warning(std::string_view message) { Write(LogType::Warning, message); }
    static void Error(std::string_view message) { Write(LogType::Error, message); }
    static void Exception(const std::exception& error) { Write(LogType::Exception, error.what()); }
    static void Exception(std::string_view message) { Write(LogType::Exception, message); }
    static void Write(LogType type, std::string_view message);

    // Returns an id for RemoveSink. While any sink is installed the stderr default is silent unless
    // SetEcho(true).
    static int AddSink(Sink sink);
    static void RemoveSink(int id);
    static void SetEcho(bool echo);
    // Lines below this severity are dropped before reaching any sink.
    static void SetMinimumType(LogType type);

    static std::string_view TypeName(LogType type);
};

// Collects every log line while alive; tests check exact lines through it.
class LogCapture {
public:
    struct Line {
        LogType type;
        std::string text;
    };

    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<Line> Lines() const;
    std::vector<std::string> Texts(LogType type) const;
    bool Contains(std::string_view text) const;
    bool Contains(LogType type, std::string_view text) const;
    void Clear();

private:
    mutable std::mutex mutex;
    std::vector<Line> lines;
    int sinkId;
};

}  // namespace Engine
