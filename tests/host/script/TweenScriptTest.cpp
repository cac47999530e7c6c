/*
 * Checks tweens on meshes, renderers, materials, transforms and the blur effect, first straight
 * from C++ and then through Lua scripts. Time moves only when a test moves it, either by handing
 * seconds to the shared tween manager or by running frames of a headless player, so expected
 * values can be worked out from start, end and elapsed time. The tween manager, scene and clock
 * are process-wide and are reset around each fixture case. Script errors do not throw into the
 * test: a hook gathers their text in the fixture, and tests compare or search it after running a
 * chunk. The truncation of blur counts is checked separately on plain numbers, with no fixture
 * state.
 */
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>

#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/postfx/BlurEffect.h"
#include "engine/render/Camera.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/Shader.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Player.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Time.h"
#include "engine/tween/TweenManager.h"
#include "host/app/HostAssembly.h"
#include "host/files/ZipFileHelper.h"
#include "host/script/LuaManager.h"
#include "host/script/Registrations.h"
#include "host/script/TweenEx.h"

namespace {

using namespace Engine;
namespace Reg = GameCore::Registrations;

// A fresh tween manager and scene per case, and a state with the tween surface registered.
class TweenScriptTest : public ::testing::Test {
protected:
    // The reset runs on both sides of a case: before it, so leftovers of another test in the
    // process cannot change tween counts, and after it, so nothing made here leaks out.
    void SetUp() override { ResetAll(); }
    void TearDown() override { ResetAll(); }
    // Tweens are dropped before the scene that holds many of their targets.
    static void ResetAll() {
        TweenManager::Instance().Reset();
        Scene::Reset();
        Time::Reset();
    }

    // Registers only the types these scripts touch, so a script using another engine type needs
    // its registration added here.
    std::unique_ptr<LuaState> MakeLua() {
        auto lua = std::make_unique<LuaState>(std::vector<LuaState::Registration>{
            &Reg::RegisterObject, &Reg::RegisterComponent, &Reg::RegisterGameObject, &Reg::RegisterTransform,
            &Reg::RegisterTweenManager, &Reg::RegisterTween, &Reg::RegisterSequence, &Reg::RegisterTweener,
            &Reg::RegisterEase, &Reg::RegisterLoopType, &Reg::RegisterUpdateType, &Reg::RegisterTweenEx});
        // The hook captures the fixture, so the state must not outlive the test case; the tests
        // keep it in a local. Text is appended, which means several errors in one case run
        // together in one string.
        lua->SetErrorHook([this](const std::string& text) { errors += text; });
        return lua;
    }
    // The three colours differ in both RGB and alpha, so a test can tell whether the first
    // vertex's colour was spread to the others or each kept its own.
    static std::shared_ptr<Mesh> ColouredMesh() {
        auto mesh = MakeObject<Mesh>();
        mesh->vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
        mesh->colors = {{0.2f, 0.4f, 0.6f, 1.0f}, {1, 0, 0, 1}, {0, 1, 0, 0.5f}};
        return mesh;
    }
    // The pointer is borrowed: the component belongs to its game object and is gone once that
    // object is destroyed or the scene is reset.
    static SpriteRenderer* NewSpriteRenderer() {
        return GameObject::Create("sprite")->AddComponent<SpriteRenderer>();
    }
    // Both arguments of the manager's update get the same value, so a tween advances by exactly
    // this step whichever of the two it follows.
    static void Step(float seconds) { TweenManager::Instance().Update(seconds, seconds); }

    // Grows until cleared; tests that run a table of chunks clear it before each row so that one
    // row's error cannot satisfy or fail the next.
    std::string errors;
};

// The mesh fade writes the first vertex's colour with the tweened alpha into every vertex colour.
TEST_F(TweenScriptTest, MeshFadeWritesEveryVertexColour) {
    // The fade starts from the first vertex's alpha, 1.0. Halfway to 0.2 on a linear ease that is
    // 1.0 + (0.2 - 1.0) * 0.5 = 0.6.
    auto mesh = ColouredMesh();
    Tweener tween = TweenEx::DOFade(mesh.get(), 0.2f, 1.0f).SetEase(Ease::Linear);
    ASSERT_TRUE(tween.IsActive());
    EXPECT_TRUE(TweenManager::Instance().IsTweening(mesh.get()));
    Step(0.5f);
    for (const Color& c : mesh->colors) {
        EXPECT_FLOAT_EQ(c.r, 0.2f);
        EXPECT_FLOAT_EQ(c.g, 0.4f);
        EXPECT_FLOAT_EQ(c.b, 0.6f);
        EXPECT_NEAR(c.a, 0.6f, 1e-5f);
    }
    // A mesh rebuilt mid-fade keeps its new vertex count.
    mesh->vertices.push_back({1, 1, 0});
    // White stands apart from the expected red of 0.2, so the final loop shows that the added
    // vertex was repainted too. The colour goes in together with its vertex to keep both lists at
    // four entries.
    mesh->colors.push_back(Color::white());
    Step(0.5f);
    ASSERT_EQ(mesh->colors.size(), 4u);
    for (const Color& c : mesh->colors) {
        EXPECT_NEAR(c.a, 0.2f, 1e-5f);
        EXPECT_FLOAT_EQ(c.r, 0.2f);
    }
    // The two half steps add up to the full duration, and a tween that completes under the default
    // settings is no longer active.
    EXPECT_FALSE(tween.IsActive());
}

// Constructors without a usable target log one line and give an empty tween; settings on it are safe.
TEST_F(TweenScriptTest, ConstructorsRefuseUnusableTargets) {
    auto bare = MakeObject<Mesh>();
    // One vertex and no colours: the mesh itself is alive, so the refusal can only come from the
    // missing colours.
    bare->vertices = {{0, 0, 0}};
    auto destroyed = ColouredMesh();
    // The shared pointer still holds the memory, so get() below returns a non-null pointer to an
    // object the engine counts as destroyed. This is a different path from the null case, although
    // both log the same line.
    Object::DestroyImmediate(destroyed.get());
    struct Case {
        const char* name;
        std::function<Tweener()> make;
        const char* line;
    };
    // The constructors are wrapped in functions and run later, inside the loop, so that their log
    // lines fall within that row's capture. The reference captures are fine because the table is
    // used only in this test.
    const Case cases[] = {
        {"null mesh", [] { return TweenEx::DOFade(nullptr, 0, 1); },
         "TweenEx::DOFade: the mesh is null or destroyed"},
        {"destroyed mesh", [&] { return TweenEx::DOFade(destroyed.get(), 0, 1); },
         "TweenEx::DOFade: the mesh is null or destroyed"},
        {"mesh without colours", [&] { return TweenEx::DOFade(bare.get(), 0, 1); },
         "TweenEx::DOFade: the mesh \"Mesh\" has no vertex colours"},
        {"null sprite renderer", [] { return TweenEx::DOColor(nullptr, Color::black(), 1, false); },
         "TweenEx::DOColor: the sprite renderer is null or destroyed"},
        {"null renderer", [] { return TweenEx::DOPropertyFloat(nullptr, 1, "_Cutoff", 1); },
         "TweenEx::DOPropertyFloat: the renderer is null or destroyed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture per row keeps earlier lines out, and comparing the whole list below
        // requires exactly one error line, not merely a matching one.
        LogCapture log;
        Tweener tween = c.make();
        EXPECT_FALSE(tween.IsActive());
        EXPECT_EQ(log.Texts(LogType::Error), std::vector<std::string>{c.line});
        // Goes through the static helpers instead of the tween's own methods, and nests them, so
        // the empty tween returned by the first must also be accepted by the second.
        EXPECT_FALSE(TweenEx::SetLoopsTween(TweenEx::SetEaseTween(tween, Ease::OutBack), 2, LoopType::Yoyo)
                         .IsActive());
    }
    // A refused constructor must not leave a tween behind in the manager either.
    EXPECT_EQ(TweenManager::Instance().TotalActiveTweens(), 0);
}

// The property setters write into the renderer's property block; the start value is the block's, or
// the shared material's where the block does not set it.
TEST_F(TweenScriptTest, PropertySettersReachThePropertyBlock) {
    SpriteRenderer* renderer = NewSpriteRenderer();
    auto material = MakeObject<Material>(Shader::Find("Sprites/Default"));
    // The preset block below does not set this property, so the float tween has to take its start,
    // 0.4, from here.
    material->SetFloat("_Glow", 0.4f);
    renderer->SetSharedMaterial(material);
    MaterialPropertyBlock preset;
    preset.SetColor("_Tint", Color(1, 1, 1, 1));
    renderer->SetPropertyBlock(preset);

    // The three starts differ in origin: the tint comes from the block (1), the glow from the
    // material (0.4), and the offset, set in neither, starts at zero.
    TweenEx::DOPropertyColor(renderer, Color(0, 0, 0, 0), "_Tint", 1.0f).SetEase(Ease::Linear);
    TweenEx::DOPropertyVector(renderer, Vector4(2, 4, 6, 8), "_Offset", 1.0f).SetEase(Ease::Linear);
    TweenEx::DOPropertyFloat(renderer, 0.8f, "_Glow", 1.0f).SetEase(Ease::Linear);
    // At half time the tint is 1 -> 0 = 0.5, the offset's w is 0 -> 8 = 4 and the glow is 0.4 +
    // 0.4 * 0.5 = 0.6.
    Step(0.5f);
    MaterialPropertyBlock block;
    renderer->GetPropertyBlock(block);
    // Three tweens over one block at once: each keeps the others' latest values.
    EXPECT_FLOAT_EQ(block.GetColor(Shader::PropertyToID("_Tint")).r, 0.5f);
    EXPECT_FLOAT_EQ(block.GetVector(Shader::PropertyToID("_Offset")).w, 4.0f);
    EXPECT_FLOAT_EQ(block.GetFloat(Shader::PropertyToID("_Glow")), 0.6f);
    Step(0.5f);
    // The block is fetched again after the step so that the checks read the values just written.
    renderer->GetPropertyBlock(block);
    EXPECT_FLOAT_EQ(block.GetColor(Shader::PropertyToID("_Tint")).a, 0.0f);
    EXPECT_FLOAT_EQ(block.GetVector(Shader::PropertyToID("_Offset")).x, 2.0f);
    EXPECT_FLOAT_EQ(block.GetFloat(Shader::PropertyToID("_Glow")), 0.8f);
    // The shared material is left alone.
    EXPECT_FLOAT_EQ(material->GetFloat("_Glow"), 0.4f);
}

// The sprite renderer's colour tween reaches the renderer through the tween's target, snaps when
// asked, and dies quietly with the renderer.
TEST_F(TweenScriptTest, SpriteRendererColourGoesThroughTheTarget) {
    SpriteRenderer* renderer = NewSpriteRenderer();
    renderer->color = Color(0, 0, 0, 1);
    Tweener tween = TweenEx::DOColor(renderer, Color(1, 1, 1, 1), 1.0f, true).SetEase(Ease::Linear);
    EXPECT_EQ(tween.GetTarget().Get(), renderer);
    Step(0.25f);
    EXPECT_NEAR(renderer->color.r * 255.0f, 64.0f, 1e-3f);  // 63.75 snapped to a whole 8-bit step
    // The getter takes only the tween and finds the renderer through its target, so it must agree
    // with the colour read directly.
    EXPECT_EQ(TweenEx::SpriteRendererGetColor(tween).r, renderer->color.r);
    TweenEx::SpriteRendererSetColor(Color(0, 1, 0, 1), tween);
    EXPECT_FLOAT_EQ(renderer->color.g, 1.0f);

    // Capturing starts before the destruction, so an error logged by either the destruction or the
    // next step would be seen.
    LogCapture log;
    Object::DestroyImmediate(renderer->gameObject());
    // Only 0.35 of the 1 second has run after this step, so the tween can be inactive only because
    // its target is gone, not because it finished.
    Step(0.1f);
    EXPECT_FALSE(tween.IsActive());
    EXPECT_TRUE(log.Texts(LogType::Error).empty());
}

// The colour accessors refuse tweens whose target is no sprite renderer.
TEST_F(TweenScriptTest, SpriteRendererAccessorsNeedASpriteRendererTarget) {
    auto mesh = ColouredMesh();
    // Built from a bare getter and setter, this tween has no target at all, while the mesh fade
    // below has one of the wrong type.
    Tweener untargeted = TweenManager::Instance().To([] { return 0.0f; }, [](float) {}, 1.0f, 1.0f);
    Tweener wrongTarget = TweenEx::DOFade(mesh.get(), 0, 1);
    EXPECT_THROW(TweenEx::SpriteRendererGetColor(untargeted), Exception);
    EXPECT_THROW(TweenEx::SpriteRendererSetColor(Color::red(), wrongTarget), Exception);
    Object::DestroyImmediate(mesh.get());
    // The same tween was refused above for its target's type; once the mesh is destroyed the
    // failure is the destroyed-object exception instead.
    EXPECT_THROW(TweenEx::SpriteRendererGetColor(wrongTarget), DestroyedObjectException);
}

// Every setting returns the very tween it was called on, as the same Lua value, and takes effect.
TEST_F(TweenScriptTest, LuaSettingsChainOnTheSameTween) {
    auto lua = MakeLua();
    auto mesh = ColouredMesh();
    lua->SetGlobal("mesh", Handle<Mesh>(mesh));
    // The table calls the settings in order on one tween and keeps what each returned; comparing
    // with ~= checks that it is the same Lua value, not just an equivalent wrapper. A mismatch
    // returns a message naming the position instead of the count.
    LuaRef result = lua->DoBuffer(R"(
        local t = mesh:DOFade(0, 1)
        local other = mesh:DOFade(1, 2)
        local id = {}
        local chained = {
            t:SetEase(Engine.Ease.OutBack), t:SetLoops(3, Engine.LoopType.Yoyo), t:SetLoops(2),
            t:SetAutoKill(false), t:SetId(id), t:SetTarget(mesh), t:SetRecyclable(),
            t:SetUpdate(Engine.UpdateType.Late, true), t:OnStart(function() end), t:OnPlay(function() end),
            t:OnPause(function() end), t:OnUpdate(function() end), t:OnStepComplete(function() end),
            t:OnComplete(function() end), t:OnKill(function() end), t:SetAs(other), t:From(), t:From(true),
            t:SetDelay(0.5), t:SetRelative(false), t:SetSpeedBased(false), t:Pause(), t:Play(),
        }
        for i, value in ipairs(chained) do
            if value ~= t then return "setting " .. i .. " gave another value" end
        end
        local s = Engine.TweenManager.NewSequence()
        if s:Append(other) ~= s or s:SetEase(Engine.Ease.Linear) ~= s then return "sequence chain" end
        return #chained
    )",
                                  "chain");
    // Checked before the count, so that a script error shows its own text first.
    EXPECT_EQ(errors, "");
    // The number of settings listed in the table; it has to change when a setting is added or
    // removed there.
    EXPECT_EQ(result.As<int>(), 23);
}

// A chain of SetEase, SetLoops and OnComplete from a script sets the tween, and the Lua callback fires
// once through the delegate bridge when the tween completes as frames run.
TEST_F(TweenScriptTest, LuaOnCompleteFiresAsFramesRun) {
    auto lua = MakeLua();
    SpriteRenderer* renderer = NewSpriteRenderer();
    lua->SetGlobal("renderer", renderer);
    lua->DoBuffer(R"(
        completed = 0
        tween = renderer:DOColor({r = 1, g = 0, b = 0, a = 1}, 0.25, false)
            :SetEase(Engine.Ease.Linear)
            :SetLoops(2, Engine.LoopType.Yoyo)
            :OnComplete(function() completed = completed + 1 end)
    )",
                  "frames");
    // Fatal on purpose: without the tween from the script, the checks below have nothing to look
    // at.
    ASSERT_EQ(errors, "");
    // Looks the script's tween up from the C++ side by its target, which shows that the settings
    // reached the real tween and not only the Lua value. The size is asserted before the first
    // element is read.
    std::vector<Tween> tweens = TweenManager::Instance().TweensByTarget(renderer);
    ASSERT_EQ(tweens.size(), 1u);
    EXPECT_EQ(tweens[0].GetEase(), Ease::Linear);
    EXPECT_EQ(tweens[0].Loops(), 2);
    EXPECT_EQ(tweens[0].GetLoopType(), LoopType::Yoyo);

    Player player({PlayerMode::Headless, 10, 0});
    // Connects the host's per-frame work, which advances the tweens, to this player. The
    // connection is kept in a local so that it lasts through both loops.
    ScopedConnection hostFrame = GameCore::AttachHostFrame(player);
    // Two loops of 0.25 seconds make 0.5 seconds in all. These four frames must stay short of
    // that, including the end of the first loop, which must not count as completion; the next four
    // must pass it.
    for (int frame = 0; frame < 4; ++frame) {
        player.Frame();
        EXPECT_EQ(lua->GetGlobal("completed").As<int>(), 0) << "frame " << frame;
    }
    for (int frame = 0; frame < 4; ++frame) {
        player.Frame();
    }
    // Exactly one, even though frames go on after the end: the callback fires neither per loop nor
    // again later.
    EXPECT_EQ(lua->GetGlobal("completed").As<int>(), 1);
    // The fallback is true, so a chunk that returns nothing fails the check instead of passing as
    // inactive.
    EXPECT_EQ(lua->DoBuffer("return tween:IsActive()", "after").As<bool>(true), false);
    EXPECT_EQ(errors, "");
}

// A tween reaching a script again is the value the script already holds; the kinds keep their members.
TEST_F(TweenScriptTest, LuaTweensKeepOneValueAndTheirKind) {
    auto lua = MakeLua();
    auto mesh = ColouredMesh();
    // Has no vertex colours, so the fade on it is refused. That refusal is a log line and not a
    // Lua error, which is why the row using it still expects empty error text.
    auto bare = MakeObject<Mesh>();
    lua->SetGlobal("mesh", Handle<Mesh>(mesh));
    lua->SetGlobal("bare", Handle<Mesh>(bare));
    auto material = MakeObject<Material>(Shader::Find("Sprites/Default"));
    lua->SetGlobal("material", Handle<Material>(material));
    lua->SetGlobal("renderer", NewSpriteRenderer());
    struct Case {
        const char* name;
        const char* chunk;
        const char* expected;
    };
    // Results are compared as text, so numbers appear as strings. The kill rows return how many
    // tweens were killed, and the number id is set as 7 but looked up as 7.0, so the two must
    // match by value.
    const Case cases[] = {
        {"sequence append returns it",
         "local s = Engine.TweenManager.NewSequence() return tostring(s:Append(mesh:DOFade(0, 1)) == s)",
         "true"},
        {"tweener has From", "return type(mesh:DOFade(0, 1).From)", "function"},
        {"sequence has no From", "return type(Engine.TweenManager.NewSequence().From)", "nil"},
        {"tweener has no Append", "return type(mesh:DOFade(0, 1).Append)", "nil"},
        {"ease codes",
         "return Engine.Ease.OutQuad .. ',' .. Engine.Ease.OutBack .. ',' .. Engine.Ease.InOutFlash",
         "6,27,35"},
        {"loop types",
         "return Engine.LoopType.Restart .. ',' .. Engine.LoopType.Yoyo .. ',' .. "
         "Engine.LoopType.Incremental",
         "0,1,2"},
        {"kill by a table id",
         "local id = {} mesh:DOFade(0, 1):SetId(id) return Engine.TweenManager.Kill(id)", "1"},
        {"kill by a number id", "mesh:DOFade(0, 1):SetId(7) return Engine.TweenManager.Kill(7.0)", "1"},
        {"kill by target", "mesh:DOFade(0, 1) return Engine.TweenManager.Kill(mesh)", "1"},
        {"float To through the bridge",
         "local v = 0 local t = Engine.TweenManager.To(function() return v end, function(x) v = x end, 1, 1)"
         " t:SetEase(Engine.Ease.Linear) t:Complete() return v",
         "1"},
        {"transform shortcut",
         "local go = Engine.GameObject('moved') go.transform:DOLocalMoveX(5, 1):Complete()"
         " return go.transform.localPosition.x",
         "5"},
        {"colour accessors through the tween",
         "local t = renderer:DOColor({r = 1, g = 1, b = 1, a = 1}, 1, false)"
         " Engine.Tween.SpriteRendererSetColor({r = 0, g = 0.5, b = 0, a = 1}, t)"
         " return Engine.Tween.SpriteRendererGetColor(t).g",
         "0.5"},
        {"rotate mode", "return Engine.RotateMode.FastBeyond360", "1"},
        {"material shortcut",
         "local t = material:DOFloat(0.5, '_Glow', 1) t:Complete() return tostring(t:IsActive())", "false"},
        {"refused constructor gives an empty tween",
         "return tostring(bare:DOFade(0, 1):SetEase(Engine.Ease.Linear):IsActive())", "false"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        EXPECT_EQ(lua->DoBuffer(c.chunk, c.name).As<std::string>("<nil>"), c.expected);
        EXPECT_EQ(errors, "");
        // The rows share one state and one mesh. Without this, fades left by earlier rows would
        // still target the mesh, and the kill by target would count more than 1.
        TweenManager::Instance().KillAll();
    }
    // The material row completed its tween at once, so the end value 0.5 was written before the
    // tween went away, and killing tweens does not undo it.
    EXPECT_FLOAT_EQ(material->GetFloat("_Glow"), 0.5f);
}

// Values that are no tween, id or target are Lua errors naming the member.
TEST_F(TweenScriptTest, LuaBadArgumentsAreErrors) {
    auto lua = MakeLua();
    auto mesh = ColouredMesh();
    lua->SetGlobal("mesh", Handle<Mesh>(mesh));
    struct Case {
        const char* name;
        const char* chunk;
        const char* message;
    };
    // Messages are matched as substrings. The value passed after the colon call counts as argument
    // 1. The last row borrows From from a tweener, because a sequence has no such member to call.
    const Case cases[] = {
        {"SetAs with a number", "mesh:DOFade(0, 1):SetAs(3)", "Engine.Tween.SetAs: bad argument #1"},
        {"SetId with a boolean", "mesh:DOFade(0, 1):SetId(true)", "Engine.Tween.SetId: bad argument #1"},
        {"SetTarget with a string", "mesh:DOFade(0, 1):SetTarget('x')", "Engine.Tween.SetTarget"},
        {"callback a number", "mesh:DOFade(0, 1):OnComplete(1)", "expect valid Delegate"},
        {"From on a sequence", "local from = mesh:DOFade(0, 1).From from(Engine.TweenManager.NewSequence())",
         "Engine.Tweener.From"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        errors.clear();
        // The return value is ignored: a failing chunk reports through the error hook, and the
        // cleared string then holds only this row's text.
        lua->DoBuffer(c.chunk, c.name);
        EXPECT_NE(errors.find(c.message), std::string::npos) << errors;
    }
}

// The manager's registration lists carry the tween surface: a script chains on a shortcut's tween.
TEST_F(TweenScriptTest, ManagerStateOffersTheTweenSurface) {
    // Uses the script manager's own state instead of the fixture's hand-picked registrations, so a
    // type left out of the manager's lists would show up here.
    GameCore::LuaManager manager;
    manager.Init(nullptr);
    LuaRef result = manager.DoString(R"(
        local go = Engine.GameObject('surface')
        local t = go.transform:DOLocalMoveY(2, 1)
        local same = t:SetEase(Engine.Ease.OutBack):SetLoops(1, Engine.LoopType.Restart) == t
        return tostring(same) .. ',' .. type(Engine.Sequence) .. ',' .. type(Engine.TweenManager.NewSequence)
    )");
    EXPECT_EQ(result.As<std::string>("<nil>"), "true,table,function");
    // The fixture's reset does not cover this singleton, so the test drops it itself.
    GameCore::ZipFileHelper::ResetInstance();
}

}  // namespace

namespace {

// One row of the truncation table. The progress is not limited to 0..1: rows also pass an
// overshoot and a NaN.
struct BlurStepCase {
    const char* name;
    int start;
    int end;
    float progress;
    int expected;
};

// Needs no setup, since the step is a pure calculation on the row's numbers.
class BlurStepTest : public ::testing::TestWithParam<BlurStepCase> {};

// Counts are interpolated and truncated toward zero, so a rising count steps up late and a falling
// one steps down early, on both sides of zero.
TEST_P(BlurStepTest, TruncatesTowardZero) {
    const BlurStepCase& c = GetParam();
    EXPECT_EQ(TweenEx::BlurStep(c.start, c.end, c.progress), c.expected);
}

// Worked rows: 0 to 2 at 0.49 is 0.98 and gives 0; 2 to 0 at 0.25 is 1.5 and gives 1; 0 to -2 at
// 0.75 is -1.5 and gives -1. In the extremes row the distance between the ends does not fit an
// int. Row names become test names, so they may hold only letters and digits, unlike the free text
// in the tables above.
INSTANTIATE_TEST_SUITE_P(
    Truncation, BlurStepTest,
    ::testing::Values(BlurStepCase{"RisingBeforeHalf", 0, 2, 0.49f, 0}, BlurStepCase{"RisingAtHalf", 0, 2, 0.5f, 1},
                      BlurStepCase{"RisingAtEnd", 0, 2, 1.0f, 2}, BlurStepCase{"FallingQuarter", 2, 0, 0.25f, 1},
                      BlurStepCase{"FallingJustBeforeEnd", 2, 0, 0.99f, 0},
                      BlurStepCase{"NegativeTowardZero", 0, -2, 0.75f, -1},
                      BlurStepCase{"OvershootingEase", 0, 2, 1.2f, 2},
                      BlurStepCase{"ExtremesDoNotOverflow", std::numeric_limits<int>::min(),
                                   std::numeric_limits<int>::max(), 1.0f, std::numeric_limits<int>::max()},
                      BlurStepCase{"NaNProgressKeepsTheStart", 3, 9, std::numeric_limits<float>::quiet_NaN(), 3}),
    [](const auto& row) { return std::string(row.param.name); });

}  // namespace

// The tween runs the blur effect's three settings; the effect is the target and its destruction
// ends the tween.
TEST_F(TweenScriptTest, BlurTweensDownsampleIterationsAndSize) {
    GameObject* object = GameObject::Create("camera");
    object->AddComponent<Camera>();
    auto* blur = object->AddComponent<PostFx::BlurEffect>();
    blur->downsample = 0;
    blur->blurIterations = 1;
    blur->blurSize = 1.0f;
    Tweener tween = TweenEx::DOBlur(blur, 2, 4, 3.0f, 2.0f).SetEase(Ease::Linear);
    EXPECT_TRUE(TweenManager::Instance().IsTweening(blur));
    // Progress is 0.9 / 2 = 0.45. The downsample is 0.9 and truncates to 0, the iterations are 1 +
    // 3 * 0.45 = 2.35 and give 2, and the size, a float, stays at 1 + 2 * 0.45 = 1.9.
    Step(0.9f);
    EXPECT_EQ(blur->downsample, 0);
    EXPECT_EQ(blur->blurIterations, 2);
    EXPECT_NEAR(blur->blurSize, 1.9f, 1e-5f);
    // Brings progress to 0.5, where the downsample reaches 1 exactly, the first point at which
    // truncation lets it step up.
    Step(0.1f);
    EXPECT_EQ(blur->downsample, 1);
    Step(1.0f);
    EXPECT_EQ(blur->downsample, 2);
    EXPECT_EQ(blur->blurIterations, 4);
    EXPECT_FLOAT_EQ(blur->blurSize, 3.0f);
    EXPECT_FALSE(tween.IsActive());
    // A null effect gives an empty tween, as with the other constructors.
    EXPECT_FALSE(TweenEx::DOBlur(nullptr, 1, 1, 1, 1).IsActive());
}
