/*
 * Gathers scene data, recent log lines and an optional provider's entries, then writes them into a
 * text file when an exception is reported. One mutex guards all the fields, and it is not
 * recursive, so no method may call another while holding it. ReportException therefore takes the
 * lock twice, with the provider called in between. Each report is also printed to stderr and kept
 * in memory until Reset, whether or not a file was written.
 */
#include "engine/crash/CrashReporter.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>

namespace Engine {
namespace {

// localtime_r fills a local struct, where localtime would share a static one between threads. The
// longest format passed here gives 19 characters, well inside the buffer.
std::string TimeStamp(const char* format) {
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    std::strftime(text, sizeof text, format, &local);
    return text;
}

}  // namespace

CrashReporter& CrashReporter::Instance() {
    static CrashReporter instance;
    return instance;
}

void CrashReporter::Init(const std::string& id) {
    std::lock_guard lock(mutex);
    applicationId = id;
    initialized = true;
}

bool CrashReporter::IsInitialized() const {
    std::lock_guard lock(mutex);
    return initialized;
}

void CrashReporter::SetReportFolder(const std::string& path) {
    std::lock_guard lock(mutex);
    folder = path;
}

void CrashReporter::SetExtraInfoProvider(ExtraInfoProvider extra) {
    std::lock_guard lock(mutex);
    provider = std::move(extra);
}

void CrashReporter::AddSceneData(const std::string& key, const std::string& value) {
    std::lock_guard lock(mutex);
    // A known key is overwritten in place, so each key appears once and the report lists keys in
    // the order they were first added.
    for (auto& entry : sceneData) {
        if (entry.first == key) {
            entry.second = value;
            return;
        }
    }
    sceneData.emplace_back(key, value);
}

void CrashReporter::PrintLog(int severity, const std::string& message) {
    std::lock_guard lock(mutex);
    recentLog.push_back(std::to_string(severity) + " " + message);
    // One line is added per call, so dropping one is enough: the 201st line pushes out the first.
    if (recentLog.size() > RecentLogLines) {
        recentLog.pop_front();
    }
}

CrashReporter::Report CrashReporter::ReportException(const std::string& name, const std::string& message,
                                                     const std::string& stack) {
    ExtraInfoProvider extra;
    {
        std::lock_guard lock(mutex);
        extra = provider;
    }
    // The provider may log; ask it outside the lock.
    std::vector<std::pair<std::string, std::string>> extraInfo;
    if (extra) {
        extraInfo = extra();
    }

    std::lock_guard lock(mutex);
    Report report{name, message, stack, ""};
    if (!folder.empty()) {
        std::error_code error;
        // With the error_code overload a failure does not throw; it shows up later as a stream
        // that did not open.
        std::filesystem::create_directories(folder, error);
        // The lock is held, so the count tells apart reports made within one second (with two
        // stored, the name ends in -3), and the process id separates processes sharing the folder.
        auto path = std::filesystem::path(folder) /
                    ("crash-" + TimeStamp("%Y%m%d-%H%M%S") + "-" + std::to_string(getpid()) + "-" +
                     std::to_string(reports.size() + 1) + ".txt");
        std::ofstream out(path, std::ios::binary);
        out << "application: " << applicationId << "\n"
            << "time: " << TimeStamp("%Y-%m-%d %H:%M:%S") << "\n"
            << "name: " << name << "\n"
            << "message: " << message << "\n\n[stack]\n"
            << stack << "\n\n[device]\n";
        for (const auto& [key, value] : extraInfo) {
            out << key << ": " << value << "\n";
        }
        out << "\n[scene]\n";
        for (const auto& [key, value] : sceneData) {
            out << key << ": " << value << "\n";
        }
        out << "\n[log]\n";
        for (const std::string& line : recentLog) {
            out << line << "\n";
        }
        // Buffered text may only fail when it reaches the disk, so flush before testing the
        // stream; on failure the path stays empty.
        out.flush();
        if (out) {
            report.path = path.string();
        }
    }
    std::fprintf(stderr, "crash report: %s: %s%s%s\n", name.c_str(), message.c_str(),
                 report.path.empty() ? "" : " -> ", report.path.c_str());
    reports.push_back(report);
    return report;
}

std::vector<CrashReporter::Report> CrashReporter::Reports() const {
    std::lock_guard lock(mutex);
    return reports;
}

std::vector<std::string> CrashReporter::RecentLog() const {
    std::lock_guard lock(mutex);
    return {recentLog.begin(), recentLog.end()};
}

void CrashReporter::Reset() {
    std::lock_guard lock(mutex);
    applicationId.clear();
    initialized = false;
    folder.clear();
    provider = nullptr;
    sceneData.clear();
    recentLog.clear();
    reports.clear();
}

}  // namespace Engine
