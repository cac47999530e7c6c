#pragma once

#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace Engine {

// The crash reporter's desktop form: reports become text files in a folder (the host's error-log
// folder) with the extra device data, the scene data and the recent log lines, and one line on
// stderr. Any thread may call; a process-wide instance is reached through Instance().
class CrashReporter {
public:
    using ExtraInfoProvider = std::function<std::vector<std::pair<std::string, std::string>>()>;

    struct Report {
        std::string name;
        std::string message;
        std::string stack;
        std::string path;  // the file written, "" when no folder is set or the write failed
    };

    static CrashReporter& Instance();

    void Init(const std::string& applicationId);
    bool IsInitialized() const;
    void SetReportFolder(const std::string& folder);
    // Asked for its entries each time a report is built.
    void SetExtraInfoProvider(ExtraInfoProvider provider);
    void AddSceneData(const std::string& key, const std::string& value);
    // Kept in a ring of the most recent lines, written into the next report.
    void PrintLog(int severity, const std::string& message);
    // Writes the report; returns what was written.
    Report ReportException(const std::string& name, const std::string& message, const std::string& stack);

    std::vector<Report> Reports() const;
    std::vector<std::string> RecentLog() const;
    // Forgets everything (tests).
    void Reset();

    static constexpr std::size_t RecentLogLines = 200;

private:
    mutable std::mutex mutex;
    std::string applicationId;
    bool initialized = false;
    std::string folder;
    ExtraInfoProvider provider;
    std::vector<std::pair<std::string, std::string>> sceneData;
    std::deque<std::string> recentLog;
    std::vector<Report> reports;
};

}  // namespace Engine
