#include <gtest/gtest.h>

#include "../../engine/skeleton/SkeletonFixtures.h"
#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/skeleton/Attachment.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonData.h"
#include "engine/tween/TweenManager.h"
#include "host/app/GameEngine.h"
#include "host/scene/SceneComponents.h"
#include "host/script/LuaManager.h"
#include "support/process/ResetProcess.h"

namespace {

class SkeletonScript : public PlomTest::ProcessTest {
protected:
    void SetUp() override {
        RegisterSceneComponents();
        (void)GameCore::GameEngine::Instance();
        manager.Init(nullptr);
        // Scripts hold assets weakly, as the asset manager hands them out: the test keeps it.
        manager.MainLuaState()->SetGlobal("heroData", asset);
    }
    std::string Run(const std::string& chunk) { return manager.DoString(chunk).As<std::string>("<nil>"); }

    std::shared_ptr<Engine::SkeletonDataAsset> asset = SkeletonFixtures::DataAsset();
    GameCore::LuaManager manager;
};

// Scripts add a skeleton by its registry name, drive its state by animation names and hear its
// listeners through the delegate bridge.
TEST_F(SkeletonScript, CreatesAndDrivesSkeletons) {
    EXPECT_EQ(Run(R"(
        local o = Engine.GameObject('hero')
        local s = o:AddComponent('SkeletonComponent')
        s.skeletonDataAsset = heroData
        local log = {}
        s.state.Start = {'+=', function(e) log[#log + 1] = 'start ' .. e.Animation end}
        local entry = s.state:SetAnimation(0, 'walk', false)
        entry.Complete = {'+=', function(e) log[#log + 1] = 'complete ' .. e.Animation end}
        entry.Event = {'+=', function(e, ev) log[#log + 1] = ev.Name .. ' ' .. ev.Int end}
        for i = 1, 11 do s:Update(0.1) end
        local body = s.skeleton:FindBone('body')
        return table.concat(log, ',') .. ' x=' .. math.floor(body.x + 0.5) .. ' found=' ..
            tostring(o:GetComponent('SkeletonComponent') == s and o:GetComponent(Engine.SkeletonComponent) == s)
    )"), "start walk,step 3,complete walk x=100 found=true");
}

// The extension operations as methods of the component.
TEST_F(SkeletonScript, ExtensionsAsMethods) {
    EXPECT_EQ(Run(R"(
        local s = Engine.GameObject('hero'):AddComponent('SkeletonComponent')
        s.skeletonDataAsset = heroData
        local done = 0
        local last = s:PlayList({'walk', 'blink'}, false)
        s:OnComplete(function(e) done = done + 1 end)
        for i = 1, 25 do s:Update(0.1) end
        s:GotoAndStopByProgress('walk', 0.5)
        local p = s:GetBonePositionBySlot('body', 'walk', 1)
        local names = s:GetAllSlotNameList()
        return last.Animation .. ' ' .. done .. ' ' .. math.floor(s.skeleton:FindBone('body').x + 0.5) .. ' ' ..
            math.floor(p.x + 0.5) .. ' ' .. table.concat(names, ',') .. ' ' .. tostring(s:HasAnimation('idle'))
    )"), "blink 1 50 100 body,arm,glow,shield true");
}

// Skeleton fades tween the skeleton's alpha and one region attachment's; a missing attachment
// gives an empty tween and a line.
TEST_F(SkeletonScript, FadesTweenSkeletonAndSlot) {
    EXPECT_EQ(Run(R"(
        local s = Engine.GameObject('hero'):AddComponent('SkeletonComponent')
        s.skeletonDataAsset = heroData
        s:DOFade(0, 1):SetEase(Engine.Ease.Linear)
        s:DOSlotFade('glow', 'glow', 0, 1):SetEase(Engine.Ease.Linear)
        local missing = s:DOSlotFade('glow', 'nothing', 0, 1)
        fade = s
        return tostring(missing:IsActive())
    )"), "false");
    Engine::TweenManager::Instance().Update(0.5f, 0.5f);
    EXPECT_EQ(Run("return string.format('%.2f %.2f', fade.skeleton.a, 0)"), "0.50 0.00");
    auto* glow = dynamic_cast<Engine::RegionAttachment*>(asset->GetSkeletonData(false)->defaultSkin->GetAttachment(2, "glow"));
    ASSERT_NE(glow, nullptr);
    EXPECT_NEAR(glow->color.a, 0.5f, 1e-4);
}

// Listener pairs remove by the script function itself (another function of the same text
// removes nothing); slots take textures and sprites, repacked or not.
TEST_F(SkeletonScript, ListenerPairsAndReplacedPictures) {
    EXPECT_EQ(Run(R"(
        local s = Engine.GameObject('hero'):AddComponent('SkeletonComponent')
        s.skeletonDataAsset = heroData
        local heard = {}
        local f = function(e) heard[#heard + 1] = 'f' end
        local g = function(e) heard[#heard + 1] = 'g ' .. e.Animation end
        s.state:AddStartListener(f)
        s.state:AddStartListener(g)
        s.state:AddStartListener(function(e) heard[#heard + 1] = 'h' end)
        s.state:RemoveStartListener(f)
        s.state:RemoveStartListener(function(e) heard[#heard + 1] = 'h' end)
        local e = s:Play('walk')
        e:AddCompleteListener(f)
        e:AddEventListener(function(entry, ev) heard[#heard + 1] = ev.Name end)
        e:RemoveCompleteListener(f)
        e:AddCompleteListener(g)
        for i = 1, 11 do s:Update(0.1) end
        s:ReplaceSlotAttachment('body', 'body', Engine.Texture2D(200, 100))
        local b = s:GetAttachmentBoundsBySlot('body', 'walk', 0)
        local flag = Engine.Sprite.Create(Engine.Texture2D(16, 8), {x = 0, y = 0, width = 16, height = 8}, {x = 0.5, y = 0.5})
        s:ReplaceSlotAttachments({'arm'}, {'arm'}, {flag}, true)
        s:SetMaterialOverride('Sprites/Default', 3100)
        local ok, err = pcall(function() s:ReplaceSlotAttachments({'arm', 'body'}, {'arm'}, {flag}, false) end)
        return table.concat(heard, ',') .. string.format(' %.1f %.1f ', b.z, b.w) .. tostring(ok) .. ' ' ..
            tostring(string.find(err, '2 slot names, 1 attachment keys and 1 sprites', 1, true) ~= nil)
    )"), "g walk,h,step,g walk 1.0 0.5 false true");
}

// The common UI animation reaches skeletons from scripts: the one on its object, those below, and
// a fade without one is an error the script can catch.
TEST_F(SkeletonScript, CommonAnimationFadesSkeletons) {
    EXPECT_EQ(Run(R"(
        local o = Engine.GameObject('item')
        local s = o:AddComponent('SkeletonComponent')
        s.skeletonDataAsset = heroData
        local a = o:AddComponent('UICommonAnimation')
        local found = a.skeletonAnim == s
        a:SetSpineChildrenAlpha(0.5)
        local half = s.skeleton.a
        a:FadeSpineContainer(0, 0.25, 0)
        local bare = Engine.GameObject('bare'):AddComponent('UICommonAnimation')
        local ok = pcall(function() bare:FadeSpine(0, 1) end)
        return tostring(found) .. ' ' .. half .. ' ' .. tostring(ok)
    )"), "true 0.5 false");
}

// Without data the component refuses to hand out its parts: a script error, not a crash.
TEST_F(SkeletonScript, ComponentWithoutDataIsAnError) {
    const std::string result = Run(R"(
        local s = Engine.GameObject('empty'):AddComponent('SkeletonComponent')
        local ok, err = pcall(function() return s.state end)
        return tostring(ok) .. ' ' .. tostring(err))");
    EXPECT_NE(result.find("false"), std::string::npos) << result;
    EXPECT_NE(result.find("has no skeleton to drive"), std::string::npos) << result;
}

// A skeleton drawn inside the UI from scripts: its children per sub-mesh, the sizes and depth
// passed to them, the skeleton's buffers; without a skeleton everything reads empty.
TEST_F(SkeletonScript, UISpineFromScripts) {
    EXPECT_EQ(Run(R"(
        local o = Engine.GameObject('hero')
        local s = o:AddComponent('SkeletonComponent')
        s.skeletonDataAsset = heroData
        s:Initialize(false)
        local ui = o:AddComponent(UISpine)
        ui.width = 250
        ui.depth = 3
        ui.customCorner = Engine.Vector4(1, 2, 3, 4)
        ui.useCustomCorner = true
        local child = o.transform:GetChild(2):GetComponent('UIWidget')
        local bare = Engine.GameObject('bare'):AddComponent(UISpine)
        bare:UpdateUISpineMeshRenderers()
        return ui.subMeshCount .. ' ' .. ui.subMaterialCount .. ' ' .. o.transform.childCount .. ' ' ..
            tostring(ui.spineSkeletonRenderer == s) .. ' ' .. ui.spineMeshRendererBuffers.Count .. ' ' ..
            ui.spineCurrentInstructions.Count .. ' ' .. ui.spineMeshGenerator.vertexCount .. ' ' ..
            child.name .. ' ' .. child.width .. ' ' .. child.depth .. ' ' .. child.relativeDepth .. ' ' ..
            tostring(child.useCustomCorner) .. ' ' .. ui.width .. ' | ' ..
            bare.subMeshCount .. ' ' .. tostring(bare.spineMeshGenerator) .. ' ' .. tostring(bare.spineSkeletonRenderer)
    )"), "3 3 3 true 3 3 16 UISpineMesh_3 2 3 2 true 250 | 0 nil nil");
}

}  // namespace
