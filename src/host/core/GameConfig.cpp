/*
 * Turns the text of the configuration file into plain fields once, at construction. Read fetches
 * the text through the caller's reader and passes it to the parsing constructor, which returns
 * early on unusable text and otherwise copies each known key through ReadString or ReadFlag.
 */
#include "host/core/GameConfig.h"

#include <nlohmann/json.hpp>

#include "engine/base/Log.h"

namespace GameCore {
namespace {

void ReadString(const nlohmann::json& document, const char* key, std::string& field) {
    auto member = document.find(key);
    if (member != document.end() && member->is_string()) {
        field = member->get<std::string>();
    }
}

void ReadFlag(const nlohmann::json& document, const char* key, bool& field) {
    auto member = document.find(key);
    // Unlike ReadString this always assigns, so a missing key or a value such as 1 or "true" in
    // quotes gives false.
    field = member != document.end() && member->is_boolean() && member->get<bool>();
}

}  // namespace

GameConfig::GameConfig(std::string_view documentText) {
    // Blank text, as from an absent file, keeps the defaults without an error line.
    if (documentText.find_first_not_of(" \t\r\n") == std::string_view::npos) {
        return;
    }
    // With exceptions turned off, a syntax error comes back as a discarded value, which is tested
    // next.
    nlohmann::json document = nlohmann::json::parse(documentText, nullptr, false);
    if (document.is_discarded()) {
        Engine::Log::Error(std::string("GameConfig: cannot parse \"") + FileName + "\"");
        return;
    }
    if (!document.is_object()) {
        Engine::Log::Error(std::string("GameConfig: \"") + FileName + "\" is not an object");
        return;
    }
    // Rows in the order the keys are read.
    ReadString(document, "dc_unique_key", _dcUniqueKey);
    ReadString(document, "channel", _channel);
    ReadString(document, "sub_channel", _subChannel);
    ReadString(document, "ci_url", _ciURL);
    ReadFlag(document, "development", _development);
    ReadFlag(document, "testflight", _testflight);
    ReadString(document, "server", _server);
    ReadString(document, "mxp_app_id", _mxpAppId);
    ReadString(document, "mobile_login_server", _mobileServerUrl);
    ReadFlag(document, "enable_poco", _enablePoco);
    ReadFlag(document, "rc_flag", _rcFlag);
}

GameConfig GameConfig::Read(const TextReader& readText) {
    if (!readText) {
        return GameConfig();
    }
    return GameConfig(readText(FileName));
}

}  // namespace GameCore
