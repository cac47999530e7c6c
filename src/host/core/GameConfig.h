#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace GameCore {

// The build's own configuration, read from "assets/config.json". Every value starts at its default
// ("" or false); a document that is missing, empty, unparsable or not an object keeps them all.
// Built and read on the main thread.
class GameConfig {
public:
    // File name of the native support library.
    static constexpr const char* DLLName = "corvel";
    static constexpr const char* FileName = "assets/config.json";

    using TextReader = std::function<std::string(const std::string& fileName)>;

    GameConfig() = default;
    // Parses a document's text; member types that do not match keep the default.
    explicit GameConfig(std::string_view documentText);
    // Reads FileName through the given reader (the engine passes the file utility's text reader).
    static GameConfig Read(const TextReader& readText);

    const std::string& DcUniqueKey() const { return _dcUniqueKey; }
    const std::string& Channel() const { return _channel; }
    const std::string& SubChannel() const { return _subChannel; }
    const std::string& CiUrl() const { return _ciURL; }
    bool Development() const { return _development; }
    bool TestFlight() const { return _testflight; }
    const std::string& Server() const { return _server; }
    void SetServer(std::string value) { _server = std::move(value); }
    const std::string& MxpAppId() const { return _mxpAppId; }
    const std::string& MobileServerUrl() const { return _mobileServerUrl; }
    bool EnablePoco() const { return _enablePoco; }
    bool RcFlag() const { return _rcFlag; }

private:
    std::string _dcUniqueKey;
    std::string _channel;
    std::string _subChannel;
    std::string _ciURL;
    bool _development = false;
    bool _testflight = false;
    std::string _server;
    std::string _mxpAppId;
    std::string _mobileServerUrl;
    bool _enablePoco = false;
    bool _rcFlag = false;
};

}  // namespace GameCore
