/*
 * Gathers facts about a Linux machine into one shared state and lets callers read or override
 * them. The first accessor call builds the state, which probes uname, sysconf, /proc/cpuinfo and
 * /etc/machine-id. Setters then replace single fields, and Reset probes the machine again. String
 * getters return references into the shared state, so a later set or Reset changes the text behind
 * a reference a caller still holds.
 */
#include "engine/scene/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <thread>

namespace Engine {
namespace {

// An unreadable or empty file gives an empty string, which ApplicationDeviceId passes on as an
// empty id.
std::string FirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

std::string CpuModel() {
    std::ifstream in("/proc/cpuinfo");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("model name", 0) == 0) {
            std::size_t colon = line.find(':');
            if (colon != std::string::npos) {
                // Skips the blanks after the colon: "model name : X1" gives "X1", and a line with
                // nothing after the colon gives an empty string.
                std::size_t start = line.find_first_not_of(' ', colon + 1);
                return start == std::string::npos ? std::string{} : line.substr(start);
            }
        }
    }
    return {};
}

// The machine id must not leave the machine as it is; an application-specific digest of it
// identifies the device just as well.
std::string ApplicationDeviceId(const std::string& machineId) {
    // Without this, machines that have no id would share the digest of the bare prefix.
    if (machineId.empty()) {
        return {};
    }
    // FNV-1a over the prefix and the id; the two seeds below give the two 64-bit halves of the
    // result.
    auto fnv = [&machineId](std::uint64_t seed) {
        std::uint64_t hash = seed;
        for (char c : std::string("plomhost/") + machineId) {
            // A plain char may be signed; the cast stops a byte above 127 from flipping the upper
            // bits of the hash.
            hash ^= static_cast<unsigned char>(c);
            hash *= 1099511628211ULL;
        }
        return hash;
    };
    // Two halves of 16 zero-padded hex digits and the terminator: 16 + 16 + 1 = 33.
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(fnv(14695981039346656037ULL)),
                  static_cast<unsigned long long>(fnv(0x9e3779b97f4a7c15ULL)));
    return text;
}

// Member initialisers run before the constructor body, so their values remain as fallbacks where
// uname or sysconf fails.
struct SystemState {
    std::string deviceModel = "PC";
    std::string deviceName;
    std::string deviceUniqueIdentifier;
    std::string operatingSystem = "Linux";
    std::string processorType = CpuModel();
    int processorCount = static_cast<int>(std::thread::hardware_concurrency());
    int systemMemorySize = 0;
    std::string graphicsDeviceName = "Software Rasterizer";
    int graphicsMemorySize = 0;
    DeviceType deviceType = DeviceType::Desktop;

    SystemState() {
        utsname names{};
        if (uname(&names) == 0) {
            deviceName = names.nodename;
            operatingSystem = std::string(names.sysname) + " " + names.release;
            deviceModel = std::string("PC ") + names.machine;
        }
        deviceUniqueIdentifier = ApplicationDeviceId(FirstLine("/etc/machine-id"));
        long pages = sysconf(_SC_PHYS_PAGES);
        long pageSize = sysconf(_SC_PAGE_SIZE);
        if (pages > 0 && pageSize > 0) {
            // Widened before multiplying, as the byte count can pass 32 bits: 4194304 pages of
            // 4096 bytes give 16384 megabytes.
            systemMemorySize = static_cast<int>(static_cast<long long>(pages) * pageSize / (1024 * 1024));
        }
    }
};

SystemState& State() {
    static SystemState state;
    return state;
}

}  // namespace

const std::string& SystemInfo::deviceModel() { return State().deviceModel; }
const std::string& SystemInfo::deviceName() { return State().deviceName; }
const std::string& SystemInfo::deviceUniqueIdentifier() { return State().deviceUniqueIdentifier; }
const std::string& SystemInfo::operatingSystem() { return State().operatingSystem; }
const std::string& SystemInfo::processorType() { return State().processorType; }
int SystemInfo::processorCount() { return State().processorCount; }
int SystemInfo::systemMemorySize() { return State().systemMemorySize; }
const std::string& SystemInfo::graphicsDeviceName() { return State().graphicsDeviceName; }
int SystemInfo::graphicsMemorySize() { return State().graphicsMemorySize; }
DeviceType SystemInfo::deviceType() { return State().deviceType; }

// The setters store values unchecked, so a negative count is read back as it is.
void SystemInfo::SetDeviceModel(std::string value) { State().deviceModel = std::move(value); }
void SystemInfo::SetDeviceName(std::string value) { State().deviceName = std::move(value); }
void SystemInfo::SetDeviceUniqueIdentifier(std::string value) { State().deviceUniqueIdentifier = std::move(value); }
void SystemInfo::SetOperatingSystem(std::string value) { State().operatingSystem = std::move(value); }
void SystemInfo::SetProcessorType(std::string value) { State().processorType = std::move(value); }
void SystemInfo::SetProcessorCount(int value) { State().processorCount = value; }
void SystemInfo::SetSystemMemorySize(int value) { State().systemMemorySize = value; }
void SystemInfo::SetGraphicsDeviceName(std::string value) { State().graphicsDeviceName = std::move(value); }
void SystemInfo::SetGraphicsMemorySize(int value) { State().graphicsMemorySize = value; }
void SystemInfo::SetDeviceType(DeviceType value) { State().deviceType = value; }
void SystemInfo::Reset() { State() = SystemState{}; }

}  // namespace Engine
