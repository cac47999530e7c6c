/*
 * Keeps one process-wide set of sinks and settings behind a single lock, and hands each accepted
 * line to stderr, to the sinks or to both. LogCapture is itself a sink: it registers on
 * construction, copies lines into its own list under its own mutex, and unregisters on
 * destruction.
 */
#include "engine/base/Log.h"

#include <cstdio>
#include <map>

namespace Engine {
namespace {

// The mutex is recursive because sinks run while it is held: a sink that logs locks it again on
// the same thread, which would deadlock a plain mutex. The map is ordered by id, so sinks run in
// the order they were added.
struct LogState {
    std::recursive_mutex mutex;
    std::map<int, Log::Sink> sinks;
    int nextId = 1;
    bool echo = false;
    LogType minimum = LogType::Info;
};

// Built on first use, so code that logs during static initialization finds it ready.
LogState& State() {
    static LogState state;
    return state;
}

}  // namespace

std::string_view Log::TypeName(LogType type) {
    switch (type) {
        case LogType::Info: return "info";
        case LogType::Warning: return "warning";
        case LogType::Error: return "error";
        case LogType::Exception: return "exception";
    }
    return "?";
}

void Log::Write(LogType type, std::string_view message) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    // Relies on the declaration order of LogType: with a minimum of Error, Info and Warning are
    // dropped and Exception passes.
    if (type < state.minimum) {
        return;
    }
    if (state.sinks.empty() || state.echo) {
        // A string_view need not end in a null character, hence the explicit lengths.
        std::fprintf(stderr, "[%.*s] %.*s\n", static_cast<int>(TypeName(type).size()), TypeName(type).data(),
                     static_cast<int>(message.size()), message.data());
    }
    for (auto& [id, sink] : state.sinks) {
        sink(type, message);
    }
}

int Log::AddSink(Sink sink) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    int id = state.nextId++;
    state.sinks.emplace(id, std::move(sink));
    return id;
}

void Log::RemoveSink(int id) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.sinks.erase(id);
}

void Log::SetEcho(bool echo) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.echo = echo;
}

void Log::SetMinimumType(LogType type) {
    LogState& state = State();
    std::lock_guard lock(state.mutex);
    state.minimum = type;
}

LogCapture::LogCapture() {
    // The sink holds this object's address, so the object must stay where it is while registered.
    sinkId = Log::AddSink([this](LogType type, std::string_view text) {
        std::lock_guard lock(mutex);
        lines.push_back({type, std::string(text)});
    });
}

// RemoveSink waits for the log's lock, so a Write in progress on another thread finishes before
// the members go away.
LogCapture::~LogCapture() { Log::RemoveSink(sinkId); }

std::vector<LogCapture::Line> LogCapture::Lines() const {
    std::lock_guard lock(mutex);
    return lines;
}

std::vector<std::string> LogCapture::Texts(LogType type) const {
    std::lock_guard lock(mutex);
    std::vector<std::string> result;
    for (const Line& line : lines) {
        if (line.type == type) {
            result.push_back(line.text);
        }
    }
    return result;
}

bool LogCapture::Contains(std::string_view text) const {
    std::lock_guard lock(mutex);
    for (const Line& line : lines) {
        if (line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool LogCapture::Contains(LogType type, std::string_view text) const {
    std::lock_guard lock(mutex);
    for (const Line& line : lines) {
        if (line.type == type && line.text.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

void LogCapture::Clear() {
    std::lock_guard lock(mutex);
    lines.clear();
}

}  // namespace Engine
