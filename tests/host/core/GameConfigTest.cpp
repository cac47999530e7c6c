/*
 * Checks how a GameConfig takes its values from JSON text and how Read obtains that text through a
 * callback. Both table tests build a config straight from a document and pass it to ExpectConfig,
 * which compares all eleven getters, so a case also proves that the keys it leaves out stay at
 * their defaults. The table of bad documents captures the log around each construction as well.
 */
#include "host/core/GameConfig.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"

namespace GameCore {
namespace {

// The member initializers are the defaults a GameConfig must show. Most cases name just the
// members that differ, but the "every key" case fills them by position, so reordering members of
// the same type would silently swap its expectations.
struct Expected {
    std::string dcUniqueKey, channel, subChannel, ciUrl;
    bool development = false, testFlight = false;
    std::string server, mxpAppId, mobileServerUrl;
    bool enablePoco = false, rcFlag = false;
};

void ExpectConfig(const GameConfig& config, const Expected& e, const char* name) {
    EXPECT_EQ(config.DcUniqueKey(), e.dcUniqueKey) << name;
    EXPECT_EQ(config.Channel(), e.channel) << name;
    EXPECT_EQ(config.SubChannel(), e.subChannel) << name;
    EXPECT_EQ(config.CiUrl(), e.ciUrl) << name;
    EXPECT_EQ(config.Development(), e.development) << name;
    EXPECT_EQ(config.TestFlight(), e.testFlight) << name;
    EXPECT_EQ(config.Server(), e.server) << name;
    EXPECT_EQ(config.MxpAppId(), e.mxpAppId) << name;
    EXPECT_EQ(config.MobileServerUrl(), e.mobileServerUrl) << name;
    EXPECT_EQ(config.EnablePoco(), e.enablePoco) << name;
    EXPECT_EQ(config.RcFlag(), e.rcFlag) << name;
}

// Each key is typed: strings take string members, flags only JSON booleans; anything else keeps
// the default without an error.
TEST(GameConfig, ReadsTypedMembers) {
    struct Case {
        const char* name;
        const char* document;
        Expected expected;
    };
    // One badly typed member must not stop the others: enable_poco as 1 stays false while rc_flag
    // beside it still reads true.
    const Case cases[] = {
        {"development and channel",
         R"({"development": true, "channel": "x"})",
         {.channel = "x", .development = true}},
        {"string flag reads false", R"({"development": "true"})", {}},
        {"number flag reads false", R"({"enable_poco": 1, "rc_flag": true})", {.rcFlag = true}},
        {"non-string string keeps default", R"({"server": 5, "ci_url": null, "channel": ["a"]})", {}},
        {"every key",
         R"({"dc_unique_key": "k", "channel": "c", "sub_channel": "s", "ci_url": "http://ci", "development": false,
             "testflight": true, "server": "srv", "mxp_app_id": "app", "mobile_login_server": "m",
             "enable_poco": true, "rc_flag": false, "unknown": 1})",
         {"k", "c", "s", "http://ci", false, true, "srv", "app", "m", true, false}},
        {"keys are exact", R"({"Channel": "x", "channel ": "y"})", {}},
        {"byte order mark", "\xEF\xBB\xBF{\"channel\": \"bom\"}", {.channel = "bom"}},
        {"utf-8 text", R"({"channel": "小米"})", {.channel = "小米"}},
    };
    for (const Case& c : cases) {
        ExpectConfig(GameConfig(c.document), c.expected, c.name);
    }
}

// A missing, empty or non-object document gives the defaults; only a broken one is worth a line.
TEST(GameConfig, BadDocumentsGiveDefaults) {
    struct Case {
        const char* name;
        const char* document;
        const char* error;
    };
    // Valid JSON of another type and text that cannot be parsed get different messages. In the
    // last two rows the channel "x" must not leak into the config, although it comes before the
    // broken spot.
    const Case cases[] = {
        {"empty", "", nullptr},
        {"blank", " \n\t", nullptr},
        {"array", R"(["channel", "x"])", "GameConfig: \"assets/config.json\" is not an object"},
        {"string", R"("channel")", "GameConfig: \"assets/config.json\" is not an object"},
        {"truncated", R"({"channel": "x")", "GameConfig: cannot parse \"assets/config.json\""},
        {"trailing garbage", R"({"channel": "x"} y)", "GameConfig: cannot parse \"assets/config.json\""},
    };
    for (const Case& c : cases) {
        // Has to exist before the config is built, because the constructor does the logging.
        Engine::LogCapture log;
        ExpectConfig(GameConfig(c.document), {}, c.name);
        std::vector<std::string> expected;
        if (c.error != nullptr) {
            expected.push_back(c.error);
        }
        // Comparing the whole list catches a surplus line as well as a missing one.
        EXPECT_EQ(log.Texts(Engine::LogType::Error), expected) << c.name;
    }
}

TEST(GameConfig, ReadAsksForTheConfigFile) {
    std::vector<std::string> asked;
    GameConfig config = GameConfig::Read([&asked](const std::string& fileName) {
        asked.push_back(fileName);
        return std::string(R"({"ci_url": "http://ci.local"})");
    });
    // A single entry means that the reader was called exactly once.
    EXPECT_EQ(asked, std::vector<std::string>{"assets/config.json"});
    EXPECT_EQ(config.CiUrl(), "http://ci.local");
    // A null reader is accepted and leaves the default.
    EXPECT_EQ(GameConfig::Read(nullptr).CiUrl(), "");

    config.SetServer("override");
    EXPECT_EQ(config.Server(), "override");
    EXPECT_STREQ(GameConfig::DLLName, "corvel");
}

}  // namespace
}  // namespace GameCore
