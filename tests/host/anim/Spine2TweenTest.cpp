/*
 * Feeds small skeleton exports to a Spine2Tween component and compares the text it logs, message
 * by message. Asset splices a JSON animations object into a fixed four-bone skeleton; Run
 * activates an object carrying the component and returns the info messages captured meanwhile.
 */
#include "host/anim/Spine2Tween.h"

#include <gtest/gtest.h>

#include "engine/base/Log.h"
#include "engine/scene/GameObject.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "support/process/ResetProcess.h"

using namespace Engine;

namespace {

class Spine2TweenTest : public PlomTest::ProcessTest {
protected:
    std::shared_ptr<SkeletonDataAsset> Asset(const std::string& animations) {
        auto asset = MakeObject<SkeletonDataAsset>("bombs");
        asset->scale = 0.01f;
        asset->skeletonJson = R"({"skeleton": {"spine": "3.8.99"},
          "bones": [{"name": "root"}, {"name": "bomb", "parent": "root"}, {"name": "other", "parent": "root"},
                    {"name": "time", "parent": "bomb"}],
          "animations": )" + animations + "}";
        return asset;
    }
    std::vector<std::string> Run(const std::shared_ptr<SkeletonDataAsset>& asset) {
        LogCapture log;
        GameObject* object = GameObject::Create("tool");
        // The component is added while the object is inactive, so its asset is in place before
        // activation. The log is read right after SetActive(true), so the text has to be written
        // during that call.
        object->SetActive(false);
        object->AddComponent<Spine2Tween>()->skeletonDataAsset = asset;
        object->SetActive(true);
        return log.Texts(LogType::Info);
    }
};

// The documented example: keys at 0, 0.25 and 0.75 of a bomb directly under the root.
TEST_F(Spine2TweenTest, WritesTheExampleText) {
    const auto lines = Run(Asset(R"({"drop": {"bones": {"bomb": {"translate": [
        {"time": 0}, {"time": 0.25}, {"time": 0.75, "x": 12.5, "y": -6.25}]}}}})"));
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0], "SkeletonAnim");
    EXPECT_EQ(lines[1], "");
    EXPECT_EQ(lines[2], "------parseTranslateTimeline-------");
    // The whole block is one message. Keys 0 and 0.25 share a position, so no move is written
    // between them; the move from 0.25 to 0.75 lasts 0.5.
    EXPECT_EQ(lines[3],
              "--root/bomb\n"
              "local localPos = commonAnim.gameObject.transform.localPosition\n"
              "local trans = commonAnim.gameObject.transform\n"
              "local localPos = trans.localPosition\n"
              "trans:SetLocalPosition(Vector2(localPos.x - 12.5, localPos.y + 6.25))\n"
              "local originPos = commonAnim.gameObject.transform.localPosition\n"
              "local originX = originPos.x\n"
              "local originY = originPos.y\n"
              "\n"
              "commonAnim:SeqStart()\n"
              "    commonAnim:LocalMove(Vector2(originX   + 12.5 , originY   - 6.25),0.5)\n"
              "commonAnim:SeqEnd(0)");
    EXPECT_EQ(lines[4], "------end-------");
}

// Only translate timelines of the four named bones write text, in animation and timeline order;
// one key moves nothing; positions are in units after the scale of 0.01, times 100; a broken
// export writes nothing beyond the first line and an error.
TEST_F(Spine2TweenTest, PicksTimelinesAndSurvivesBadData) {
    const auto lines = Run(Asset(R"({
        "b": {"bones": {"other": {"translate": [{"time": 0}, {"time": 1, "x": 1}]},
                        "time": {"translate": [{"time": 0.5, "x": 3}]},
                        "bomb": {"scale": [{"time": 0}, {"time": 1, "x": 2}]}}},
        "a": {"bones": {"bomb": {"translate": [{"time": 0}, {"time": 1, "x": 1}, {"time": 2, "x": 3, "y": 1}]}}}})"));
    // One opening message plus four for each of the two timelines written puts their blocks at 3
    // and 7. Animation "b" comes first because the JSON lists it first.
    ASSERT_EQ(lines.size(), 9u);
    EXPECT_EQ(lines[3].substr(0, lines[3].find('\n')), "--root/bomb/time");
    // The lone key has x 3, yet the offset is 0: it measures movement between keys, not a key's
    // value.
    EXPECT_NE(lines[3].find("localPos.x - 0, localPos.y - 0"), std::string::npos) << lines[3];
    // From the second key to the third: x 3 - 1 = 2, y 1 - 0 = 1, time 2 - 1 = 1.
    EXPECT_NE(lines[7].find("LocalMove(Vector2(originX   + 2 , originY   + 1),1)"), std::string::npos) << lines[7];

    auto broken = MakeObject<SkeletonDataAsset>("broken");
    broken->skeletonJson = R"({"skeleton": {"spine": "4.0.1"}})";
    // Run returns info texts only, so the exception is read from this outer capture.
    LogCapture log;
    EXPECT_EQ(Run(broken), std::vector<std::string>{"SkeletonAnim"});
    EXPECT_TRUE(log.Contains(LogType::Exception, "Spine2Tween: broken cannot be read"));
}

}  // namespace
