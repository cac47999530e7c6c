#pragma once

#include <string>

namespace Engine {

enum class DeviceType { Unknown, Handheld, Console, Desktop };

// Facts about the device. Filled from the machine on first use; settable so tests and the Java
// host can describe a phone. Main thread only.
class SystemInfo {
public:
    static const std::string& deviceModel();
    static const std::string& deviceName();
    static const std::string& deviceUniqueIdentifier();
    static const std::string& operatingSystem();
    static const std::string& processorType();
    static int processorCount();
    // Megabytes.
    static int systemMemorySize();
    static const std::string& graphicsDeviceName();
    static int graphicsMemorySize();
    static DeviceType deviceType();

    static void SetDeviceModel(std::string value);
    static void SetDeviceName(std::string value);
    static void SetDeviceUniqueIdentifier(std::string value);
    static void SetOperatingSystem(std::string value);
    static void SetProcessorType(std::string value);
    static void SetProcessorCount(int value);
    static void SetSystemMemorySize(int value);
    static void SetGraphicsDeviceName(std::string value);
    static void SetGraphicsMemorySize(int value);
    static void SetDeviceType(DeviceType value);
    static void Reset();
};

}  // namespace Engine
