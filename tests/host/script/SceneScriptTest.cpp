// The scene as scripts reach it: component types by class and name, the extensions on components,
// scene objects and transforms, rendering classes, array arguments, and the registered surface
// held against the member tables of the program's own classes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/Log.h"
#include "engine/lua/LuaState.h"
#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/Player.h"
#include "host/app/GameEngine.h"
#include "host/app/GameMain.h"
#include "host/files/ZipFileHelper.h"
#include "host/scene/BatchUtil.h"
#include "host/scene/SceneComponents.h"
#include "host/script/LuaManager.h"
#include "support/lua/ScriptHostFixture.h"
#include "support/process/ResetProcess.h"

namespace {

// Base for the tests here that run chunks against a private manager. GoogleTest builds a new
// fixture object for each test, so globals left by one chunk don't reach the next test through
// `manager`.
class SceneScript : public PlomTest::ProcessTest {
protected:
    void SetUp() override {
        // Keep both registrations ahead of manager.Init. The tests name component types such as
        // 'TransformFollower' and look up GameCore.GameEngine in the state reached through the
        // manager, so those entries have to be in place when it is initialised.
        RegisterSceneComponents();
        // The engine installs the registration of GameCore.GameEngine when it is first made.
        (void)GameCore::GameEngine::Instance();
        manager.Init(nullptr);
    }
    // A chunk must return its result. Numbers come back as their text, so a chunk returning 1 + 2
    // + 3 compares equal to "6". "<nil>" is the fallback handed to As, which keeps it apart from
    // the "nil" that a chunk produces itself with tostring.
    std::string Run(const std::string& chunk) { return manager.DoString(chunk).As<std::string>("<nil>"); }
    // The error text of a chunk expected to fail, or "no error".
    std::string ErrorOf(const std::string& chunk) {
        // The chunk becomes the body of a function run by pcall, so it has to be statements that
        // still parse when " end)" follows on the same line; a trailing Lua line comment would
        // swallow the rest. A syntax error is not caught by this pcall, because the whole text
        // then fails to load. The `and`/`or` pair works as a conditional because 'no error' is a
        // true value in Lua.
        return Run("local ok, err = pcall(function() " + chunk + " end) return ok and 'no error' or tostring(err)");
    }
    // Whether the class registered under `scriptName` (or one of its bases) has `member` in any
    // of its tables: methods, properties, statics.
    bool HasMember(const std::string& scriptName, const std::string& member) {
        // Walks from the class to its bases, so Engine.Camera may list members that only
        // Engine.Behaviour or Engine.Component registers. A name that isn't registered gives a
        // null class, the loop never runs and the answer is false.
        lua_State* L = manager.MainLuaState()->Native();
        const Engine::LuaClassInfo* cls = manager.MainLuaState()->Runtime().FindClassByName(scriptName);
        for (; cls != nullptr; cls = cls->base) {
            // Instance members and statics sit in separate tables, and properties in separate
            // getter and setter tables. A member found in just one of them counts, so a read-only
            // or write-only property still passes.
            for (int ref : {cls->methods, cls->getters, cls->setters, cls->classTable, cls->staticGetters,
                            cls->staticSetters}) {
                Engine::LuaApi::PushRef(L, ref);
                Engine::LuaApi::PushString(L, member.data(), member.size());
                // A raw read looks at the table itself: no __index handler runs, so a property is
                // found by its registered accessor and is never evaluated. That lets the check
                // work without an instance of the class.
                Engine::LuaApi::RawGet(L, -2);
                const bool found = Engine::LuaApi::Type(L, -1) != Engine::LuaType::Nil;
                // PushRef left the table and RawGet replaced the key with the value, so two slots
                // are in use; setting the top to -3 removes both. This happens before the early
                // return, so the Lua stack is level on either way out.
                Engine::LuaApi::SetTop(L, -3);
                if (found) {
                    return true;
                }
            }
        }
        return false;
    }
    // Scripts construct by calling the class table, as in Engine.GameObject('o'), and Lua resolves
    // such a call through __call in that table's metatable. Unlike HasMember, this does not walk
    // to the bases: a derived class has to be constructible through its own metatable.
    bool IsConstructible(const std::string& scriptName) {
        lua_State* L = manager.MainLuaState()->Native();
        const Engine::LuaClassInfo* cls = manager.MainLuaState()->Runtime().FindClassByName(scriptName);
        if (cls == nullptr) {
            return false;
        }
        Engine::LuaApi::PushRef(L, cls->classMetatable);
        Engine::LuaApi::GetField(L, -1, "__call");
        const bool found = Engine::LuaApi::Type(L, -1) == Engine::LuaType::Function;
        // Drops the metatable and the field value, the two slots pushed above, so that repeated
        // calls don't grow the stack.
        Engine::LuaApi::SetTop(L, -3);
        return found;
    }

    // Declared before `manager`, so it is destroyed after it and still exists while the manager
    // shuts down.
    Engine::LogCapture capture;
    GameCore::LuaManager manager;
};

// Cuts a space-separated list into words. Runs of spaces add no empty words, and an empty list
// gives an empty vector, so a row such as IgnoreCertificateHandler is held only to its
// registration and its constructible flag.
std::vector<std::string> Split(const std::string& names) {
    std::vector<std::string> out;
    std::size_t start = 0;
    while (start < names.size()) {
        std::size_t space = names.find(' ', start);
        if (space == std::string::npos) {
            // The end of the text acts as a final space, so the last word is taken too. For "uv
            // colors" the second search fails, space becomes 9, "colors" is cut from 3 to 9, and
            // start becomes 10, which ends the loop.
            space = names.size();
        }
        if (space > start) {
            out.push_back(names.substr(start, space - start));
        }
        start = space + 1;
    }
    return out;
}

// One row of the surface table, run as one test of its own. The strings are literals, so the
// pointers stay valid for as long as the program runs.
struct SurfaceCase {
    const char* name;  // the script name
    // Compared for equality, so the row fails both when a class loses its constructor and when one
    // that scripts shouldn't create gains one.
    bool constructible;
    // Space-separated for Split. Rows wrap over several adjacent literals, which C++ joins with
    // nothing between them, so each wrapped line has to end in a space or two names fuse into one
    // that no class has.
    const char* members;
};

// The member tables of the program's own classes built so far, and the engine members the scene
// work promises; a missing member fails by class and name.
const SurfaceCase surfaceCases[] = {
    {"GameCore.GameEngine", false,
     "Init RestartGame Update OnApplicationQuit OnApplicationPause OnApplicationFocus GarbageCollect onInitFinish "
     "onApplicationQuit onApplicationPause onApplicationFocus originResolution GameConfig Instance AssetManager "
     "FileManager LuaManager Resolution Language Behaviour MainTaskPool"},
    {"GameCore.GameConfig", true,
     "DLLName Channel SubChannel CiUrl DcUniqueKey Development TestFlight EnablePoco Server MxpAppId "
     "MobileServerUrl RcFlag"},
    {"GameCore.Log", true, "LogTemp LogInfo LogError LogException LogWarning CurLogType"},
    {"EngineEventDispatcher", false,
     "DispatchEvent HasEventListener AddEventListener RemoveEventListener RemoveAllEventListeners"},
    {"GameCore.EventObject", true, "COMPLETE"},
    // GetTouches joins with the touch input.
    {"GameCore.HelpUtil", false, "getGMT8ByDate getUUID GetTimeStampMS appExit checkOnlyChinese IsRegexMatch"},
    {"GameCore.FileEntry", true, "path name timestamp"},
    {"GameCore.VirtualFile", true,
     "Path Category Resolution Language Filename Size Hash Md5 VirtualName RelativePath RealPath"},
    {"GameCore.VirtualFileEntryConfig", true, "filename size hash md5"},
    {"GameCore.VirtualFileGroupConfig", true, "path category resolution language file"},
    {"GameCore.VirtualFileTableConfig", true, "CreateFromFile CreateFromContent getFiles AddVirtualFileEntry layout"},
    {"GameCore.VirtualFileManager", true,
     "Init SearchFile LoadVirtualTable FindFilesByCategory ClearTable GetRealPathByVirtualName "
     "GetVirtualFileByVirtualName AddVirtualFile AddOrUpdateVirtualFile IsVirtualFileRealExist WriteFilesJson "
     "AssetPath CachePath DlcPath TempPath UserDataPath ErrorLogPath StatsLogPath WritablePath"},
    {"GameCore.Crypto", true,
     "md5 md5bytes md5bytesHash decryptAES encryptAES HexStringToByte ByteArrayToHexString EncryptAESByCorvelKey "
     "DecryptAESByCorvelKey"},
    {"GameCore.FileUtility", false,
     "IsAbsolutePath ReadBytesFromFile ReadTextFromFile WriteBytesToFile WriteTextToFile IsDirectoryExist "
     "IsFileExist CopyFile GetFileSize GetFileMD5 CopyDirectory GetFullPath Normalize PathCombine DeleteFile "
     "RenameFile GetLastWriteTime ListFiles ClearDirectory DeleteDirectory DeleteAppData GetDirectoryName "
     "CreateDirectory RemoveDirectory checkDirectory ListDirectorys DecodeTextFromFile"},
    {"ZipFileHelper", true, "ExtractZip IsCompleteFlag IsExtractErrorFlag extractedCount totalCount Instance"},
    {"GameCore.AssetManager", true,
     "LoadAssetsAsync GarbageCollect ReloadAssetConfig IsAssetLoaded Init IsAssetExist "
     "GetNotExistDependBundleVirtualFiles GetNotExistDependBundleFileNames GetPrefab HasAsset GetTexture2D GetAsset "
     "GetShader GetSprite GetAudioClip LoadAssetBundlePersistent ClearPersistentBundle Collect CollectForce"},
    {"DownloadTask", true,
     "SetAllowFileResumeFromBreakPoint SetDownloadPath Start SetAllocBuffer GetDownloadedBytes GetTotalBytes "
     "md5CheckCode fullpath temppath"},
    {"DownloadManager", true,
     "SetTempDownloadRoot Download BatchDownload StopDownload GetDownloadedBytes GetDownloadingTaskById "
     "GetDownloadProgress GetTotalDownloadedBytes GetTotalBytes Update IsDownloading Timeout MaxRetryTime "
     "StackTimeOut Instance"},
    {"IgnoreCertificateHandler", true, ""},
    {"MultiDownloadTaskHolder", true,
     "GetDownloadedBytes GetTotalBytes GetProgress onAllTaskComplete onNetworkError onSingleTaskComplete Count "
     "DownloadedCount"},
    {"BatchUtil", false, "batchGetPositions"},
    {"StringUtil", false, "subChars"},
    {"TransformFollower", false, "target followScale followLocal followRotation followOffset posMultifier"},
    // Engine classes.
    {"Engine.GameObject", true,
     "Find SetActive activeSelf activeInHierarchy name layer tag transform AddComponent GetComponent "
     "GetComponentInChildren GetComponentsInChildren GetComponentInParent Destroy DestroyImmediate Instantiate "
     "FindGameObject FindComponentInChildren Move LocalMove ReplaceSprite ReplaceTexture2D SetHideFlagsRecursively"},
    {"Engine.Transform", false,
     "position localPosition rotation localRotation eulerAngles localEulerAngles localScale lossyScale SetParent "
     "Find GetChild childCount parent TransformPoint InverseTransformPoint FindChild FindGameObject "
     "FindComponentInChildren FindRecursively"},
    {"Engine.Component", false,
     "gameObject transform GetComponent rectTransform SetParent SetLocalScale SetLocalPosition SetLocalPositionX "
     "SetLocalPositionY SetPositionX SetPositionY SetPositionZ SetEulerAngleX SetEulerAngleY SetEulerAngleZ "
     "SetLocalEulerAngleX GetLocalPosition GetPosition GetLocalPositionX GetLocalScaleY GetPositionZ HasChild "
     "SetActive SafeActive SafeDeactive FindDeep FindDeepWithLog Remap"},
    {"Engine.Camera", false,
     "orthographicSize clearFlags backgroundColor depth cullingMask targetTexture main WorldToScreenPoint "
     "ScreenToWorldPoint WorldToViewportPoint ViewportToWorldPoint ScreenToViewportPoint ViewportToScreenPoint"},
    {"Engine.Texture2D", true, "width height GetPixel SetPixel Apply LoadImage EncodeToPNG"},
    {"Engine.RenderTexture", true, "width height GetTemporary ReleaseTemporary Create Release"},
    {"Engine.Sprite", false, "Create texture rect pivot pixelsPerUnit"},
    {"Engine.Material", true, "shader color mainTexture SetFloat SetColor SetTexture renderQueue"},
    {"Engine.Shader", false, "Find PropertyToID"},
    {"Engine.Mesh", true, "vertices uv colors triangles SetTriangles RecalculateBounds"},
    {"Engine.MeshFilter", false, "mesh sharedMesh"},
    {"Engine.MeshRenderer", false, "sortingLayerName sortingOrder material sharedMaterial"},
    {"Engine.SpriteRenderer", false, "sprite color flipX flipY sortingLayerName sortingOrder"},
    {"Engine.LineRenderer", false, "positionCount SetPosition SetPositions startWidth endWidth"},
    {"Engine.SortingGroup", false, "sortingLayerName sortingOrder"},
    {"Engine.Time", false, "deltaTime unscaledDeltaTime time frameCount timeScale"},
    {"Engine.Screen", false, "width height dpi"},
    {"Engine.Application", false, "platform persistentDataPath targetFrameRate Quit"},
    {"Engine.Behaviour", false, "enabled isActiveAndEnabled StartCoroutine StopCoroutine StopAllCoroutines"},
    {"Engine.WaitForSeconds", true, "seconds"},
    {"Engine.WaitForSecondsRealtime", true, "seconds"},
    {"Engine.WaitForEndOfFrame", true, ""},
};

// GoogleTest finds this overload through the argument's namespace and uses it to show a parameter
// in its output. Without it a row would be printed as raw bytes.
void PrintTo(const SurfaceCase& c, std::ostream* out) { *out << c.name; }

// Joins the Lua fixture to the row type, so every row gets a newly initialised manager and one
// failing class does not stop the others.
class RegisteredSurface : public SceneScript, public ::testing::WithParamInterface<SurfaceCase> {};

}  // namespace

// The check runs one way: each listed member must exist, while members a class has beyond its list
// pass unnoticed.
TEST_P(RegisteredSurface, HasEveryListedMember) {
    const SurfaceCase& c = GetParam();
    // Stops the row here, because for an unregistered class HasMember answers false for every name
    // and the real cause would drown in a list of missing members.
    ASSERT_NE(manager.MainLuaState()->Runtime().FindClassByName(c.name), nullptr) << c.name << " is not registered";
    for (const std::string& member : Split(c.members)) {
        // EXPECT rather than ASSERT, so a single run names all the members a class lacks.
        EXPECT_TRUE(HasMember(c.name, member)) << c.name << " lacks " << member;
    }
    EXPECT_EQ(IsConstructible(c.name), c.constructible) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Classes, RegisteredSurface, ::testing::ValuesIn(surfaceCases),
                         [](const ::testing::TestParamInfo<SurfaceCase>& row) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names, so "GameCore.Log" becomes "GameCore_Log". The names must
                             // also be unique, which means a class gets one row; new members
                             // belong in its existing row.
                             std::string name = row.param.name;
                             for (char& ch : name) {
                                 if (ch == '.') {
                                     ch = '_';
                                 }
                             }
                             return name;
                         });

// Component types by class table or name: lookups find the same object, a name no script class
// has reaches the registry, and what is not a component type is refused.
TEST_F(SceneScript, ComponentsByClassOrName) {
    // Used for two tables with different readings. In `cases`, chunk returns a value and expected
    // is the entire result; in `errors`, chunk is bare statements for ErrorOf and expected is only
    // a fragment of the message.
    struct Case {
        const char* name;
        const char* chunk;
        const char* expected;
    };
    // Searches through children and parents begin at the object itself. Root and child carry one
    // renderer each, so GetComponentsInChildren on the root gives 2, and GetComponentInParent on
    // the child returns the child's own renderer rather than the root's. A lookup by base class,
    // such as Engine.Renderer or Engine.Behaviour, returns the derived component. A string that
    // names no type gives nil for both GetComponent and AddComponent.
    const Case cases[] = {
        {"by class and by name",
         "local o = Engine.GameObject('o') local r = o:AddComponent(Engine.SpriteRenderer) "
         "return tostring(o:GetComponent(Engine.SpriteRenderer) == r and o:GetComponent('SpriteRenderer') == r "
         "and o:GetComponent('Engine.SpriteRenderer') == r and r.gameObject:GetComponent(Engine.Renderer) == r)",
         "true"},
        {"base classes find derived components",
         "local o = Engine.GameObject('o') o:AddComponent(Engine.Camera) "
         "return tostring(o:GetComponent(Engine.Behaviour) == o:GetComponent(Engine.Camera))",
         "true"},
        {"missing is nil",
         "local o = Engine.GameObject('o') "
         "return tostring(o:GetComponent(Engine.Camera)) .. tostring(o:GetComponent('NoSuchType'))",
         "nilnil"},
        {"the transform is a component",
         "local o = Engine.GameObject('o') return tostring(o:GetComponent(Engine.Transform) == o.transform)", "true"},
        {"added by registry name",
         "local o = Engine.GameObject('o') local f = o:AddComponent('TransformFollower') "
         "return tostring(f.posMultifier) .. ' ' .. tostring(o:GetComponent(TransformFollower) == f)",
         "1 true"},
        {"children and parents",
         "local root = Engine.GameObject('root') local child = Engine.GameObject('child') "
         "child.transform:SetParent(root.transform) root:AddComponent(Engine.SpriteRenderer) "
         "child:AddComponent(Engine.SpriteRenderer) "
         "return #root:GetComponentsInChildren(Engine.SpriteRenderer) .. ' ' .. "
         "tostring(child:GetComponentInParent(Engine.SpriteRenderer) == child:GetComponent(Engine.SpriteRenderer)) "
         ".. ' ' .. tostring(root:GetComponentInChildren(Engine.SpriteRenderer) == "
         "root:GetComponent(Engine.SpriteRenderer))",
         "2 true true"},
        {"unknown name to add is nil",
         "return tostring(Engine.GameObject('o'):AddComponent('NoSuchType'))", "nil"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.chunk), c.expected) << c.name;
    }
    // An unknown name is an ordinary miss and gives nil, but a value that can't denote a component
    // type raises. Engine.Time is a registered class and still refused, so being registered isn't
    // enough. Transform can be looked up but not added.
    const Case errors[] = {
        {"not a component class", "Engine.GameObject('o'):GetComponent(Engine.Time)", "component type expected"},
        {"a number", "Engine.GameObject('o'):GetComponent(5)", "component type expected, got number"},
        {"transform cannot be added", "Engine.GameObject('o'):AddComponent(Engine.Transform)", "cannot be added"},
    };
    for (const Case& c : errors) {
        // Matches a fragment, since an error text may carry a chunk position or other wording
        // around it. The streamed ErrorOf is evaluated only when the check fails, and it then runs
        // the chunk a second time.
        EXPECT_NE(ErrorOf(c.chunk).find(c.expected), std::string::npos) << c.name << ": " << ErrorOf(c.chunk);
    }
}

// The extensions keep the coordinates they do not name and find what their tables say.
TEST_F(SceneScript, Extensions) {
    struct Case {
        const char* name;
        const char* chunk;
        const char* expected;
    };
    // The rows on z pin down a difference that is easy to break. SetLocalPosition(3, 4) on z = 5
    // leaves 5, and a scale table without z leaves 7, but Move(3, 4) on z = 9 writes 0. Parenting
    // keeps the world position: with the parent at x = 5 and the child at x = 2, the local x
    // becomes 2 - 5 = -3. FindDeep returns scene objects and can match the object it starts from,
    // while FindRecursively returns transforms.
    const Case cases[] = {
        {"2D local position keeps z",
         "local t = Engine.GameObject('o').transform t.localPosition = {x = 1, y = 2, z = 5} "
         "t:SetLocalPosition(3, 4) local p = t.localPosition return p.x .. ' ' .. p.y .. ' ' .. p.z",
         "3 4 5"},
        {"vector table without z keeps z",
         "local t = Engine.GameObject('o').transform t.localScale = {x = 1, y = 1, z = 7} "
         "t:SetLocalScale({x = 2, y = 3}) local s = t.localScale return s.x .. ' ' .. s.y .. ' ' .. s.z",
         "2 3 7"},
        {"move drops z",
         "local o = Engine.GameObject('o') o.transform.position = {x = 0, y = 0, z = 9} "
         "local p = o:Move(3, 4).transform.position return p.x .. ' ' .. p.y .. ' ' .. p.z",
         "3 4 0"},
        {"parent by scene object",
         "local a, b = Engine.GameObject('a'), Engine.GameObject('b') b.transform.position = {x = 2, y = 0, z = 0} "
         "a.transform.position = {x = 5, y = 0, z = 0} b.transform:SetParent(a) "
         "return tostring(b.transform.parent == a.transform) .. ' ' .. b.transform.localPosition.x",
         "true -3"},
        {"find deep and recursively",
         "local root = Engine.GameObject('root') local a = Engine.GameObject('a') local leaf = Engine.GameObject('leaf') "
         "a.transform:SetParent(root) leaf.transform:SetParent(a) "
         "return tostring(root.transform:FindDeep('root') == root) .. ' ' .. "
         "tostring(root.transform:FindDeep('leaf') == leaf) .. ' ' .. "
         "tostring(root.transform:FindRecursively('leaf') == leaf.transform) .. ' ' .. "
         "tostring(root.transform:FindRecursively('none')) .. ' ' .. "
         "tostring(root:FindGameObject('a/leaf') == leaf)",
         "true true true nil true"},
        {"texture on an object without a sprite renderer",
         "local o = Engine.GameObject('o') return tostring(o:ReplaceTexture2D(Engine.Texture2D(4, 4))) .. "
         "tostring(o:GetComponent(Engine.SpriteRenderer))",
         "nilnil"},
        {"texture becomes a centred sprite",
         "local o = Engine.GameObject('o') local r = o:AddComponent(Engine.SpriteRenderer) "
         "o:ReplaceTexture2D(Engine.Texture2D(40, 20)) return r.sprite.rect.width .. ' ' .. r.sprite.pivot.x",
         "40 20"},
        {"batch positions share one array",
         "local ts = {} for i = 1, 200 do local o = Engine.GameObject('p') o:Move(i, -i) ts[i] = o.transform end "
         "local a = BatchUtil.batchGetPositions(ts) local b = BatchUtil.batchGetPositions({ts[1]}) "
         "return a.Count .. ' ' .. tostring(a == b) .. ' ' .. a[0] .. ' ' .. a[398]",
         "432 true 1 200"},
        {"subChars takes a count", "return StringUtil.subChars('abcdef', 2, 3)", "cde"},
        {"remap", "return tostring(Engine.Component.Remap(5, 0, 10, 100, 200))", "150"},
    };
    // The batch array holds an x, y pair per transform, so transform 200 starts at index 398. The
    // second call returns the same array and rewrites only the first pair: a[0] is 1 from ts[1],
    // while a[398] is still 200 from the first call. Count is larger than the 400 values written,
    // so callers have to go by the number of transforms they passed. subChars counts from zero:
    // start 2, count 3 in 'abcdef' gives 'cde'. Remap puts 5 halfway through 0..10, hence 150 in
    // 100..200.
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.chunk), c.expected) << c.name;
    }
    // From index 2 of a three-character text only one character is left, so a count of 5 raises an
    // error; the result is not shortened to fit.
    EXPECT_NE(ErrorOf("StringUtil.subChars('abc', 2, 5)").find("outside"), std::string::npos);
    // The Lua variable `t` outlives the object it refers to. Using it must end in a Lua error that
    // tells which entry is dead, counted from 1 like the table it came from.
    EXPECT_NE(ErrorOf("local o = Engine.GameObject('gone') local t = o.transform Engine.Object.DestroyImmediate(o) "
                      "BatchUtil.batchGetPositions({t})")
                  .find("transform 1 is destroyed"),
              std::string::npos);
}

// A camera made by a script draws: main by tag, conversions through its placement.
TEST_F(SceneScript, CameraFromScript) {
    // World origin lands at the screen centre, 360, 640, so the screen is 720 by 1280. The
    // orthographic size is half the visible height, 6.4 units, which makes half the width 6.4 *
    // 720 / 1280 = 3.6, the world x at the right edge. Formatting to one decimal absorbs float
    // rounding. Camera.main finds the camera by the tag set in the first line of the chunk.
    EXPECT_EQ(Run("local o = Engine.GameObject('cam') o.tag = 'MainCamera' "
                  "local c = o:AddComponent(Engine.Camera) c.orthographicSize = 6.4 "
                  "c.clearFlags = Engine.CameraClearFlags.SolidColor c.backgroundColor = {r = 1, g = 0, b = 0, a = 1} "
                  "local p = Engine.Camera.main:WorldToScreenPoint({x = 0, y = 0, z = 0}) "
                  "local w = c:ScreenToWorldPoint({x = Engine.Screen.width, y = 0, z = 0}) "
                  "return tostring(Engine.Camera.main == c) .. ' ' .. p.x .. ' ' .. p.y .. ' ' .. "
                  "string.format('%.1f', w.x)"),
              "true 360 640 3.6");
    auto* camera = Engine::Camera::main();
    // ASSERT, because the checks below dereference the pointer.
    ASSERT_NE(camera, nullptr);
    // Reads the same camera from C++ to show that the enum constant and the plain colour table
    // arrived as native values, which a read back through Lua alone would not prove.
    EXPECT_EQ(camera->clearFlags, Engine::CameraClearFlags::SolidColor);
    EXPECT_EQ(camera->backgroundColor, Engine::Color(1, 0, 0, 1));
}

// Textures, sprites, materials and meshes built by a script.
TEST_F(SceneScript, RenderingObjects) {
    struct Case {
        const char* name;
        const char* chunk;
        const char* expected;
    };
    // Some results rest on defaults or on exact numbers. Sprite.Create without a scale argument
    // gives 100 pixels per unit, and 0.5 is exact in binary, so the colour prints unchanged.
    // LineRenderer counts positions from zero although the table passed in starts at 1, so
    // GetPosition(1) is the second entry, with y = 4.
    const Case cases[] = {
        {"texture pixels",
         "local t = Engine.Texture2D(2, 2) t:SetPixel(1, 0, {r = 1, g = 0, b = 0, a = 1}) t:Apply() "
         "return t:GetPixel(1, 0).r .. ' ' .. t:GetPixel(0, 0).r",
         "1 0"},
        {"sprite cut from a texture",
         "local s = Engine.Sprite.Create(Engine.Texture2D(8, 8), {x = 0, y = 0, width = 4, height = 8}, "
         "{x = 0.5, y = 0}) return s.rect.width .. ' ' .. s.pixelsPerUnit",
         "4 100"},
        {"material over a found shader",
         "local m = Engine.Material(Engine.Shader.Find('Sprites/Default')) m.color = {r = 0.5, g = 1, b = 1, a = 1} "
         "return tostring(m.color.r)",
         "0.5"},
        {"mesh arrays from tables",
         "local m = Engine.Mesh() m.vertices = {{x = 0, y = 0}, {x = 1, y = 0}, {x = 0, y = 1}} "
         "m.triangles = {0, 1, 2} return m.vertexCount .. ' ' .. #m.triangles",
         "3 3"},
        {"line positions from a table",
         "local l = Engine.GameObject('l'):AddComponent(Engine.LineRenderer) "
         "l:SetPositions({{x = 1, y = 2, z = 0}, {x = 3, y = 4, z = 0}}) return l.positionCount .. ' ' .. "
         "l:GetPosition(1).y",
         "2 4"},
        {"sorting order on a renderer",
         "local r = Engine.GameObject('r'):AddComponent('SpriteRenderer') r.sortingOrder = 4 return r.sortingOrder",
         "4"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.chunk), c.expected) << c.name;
    }
    // Bad input must surface as a Lua error that pcall can catch. The new mesh has no vertices, so
    // even index 0 lies outside: scripts have to assign vertices before triangles. Faulty table
    // entries are reported by their Lua position, so the first one is "entry 1".
    const Case errors[] = {
        {"texture too big", "Engine.Texture2D(100000, 100000)", "not a texture size"},
        {"sprite without texture", "Engine.Sprite.Create(nil, {x = 0, y = 0, width = 1, height = 1}, {x = 0, y = 0})",
         "texture is nil"},
        {"triangle outside the vertices", "local m = Engine.Mesh() m.triangles = {0, 1, 2}", "outside"},
        {"line index outside", "Engine.GameObject('l'):AddComponent(Engine.LineRenderer):SetPosition(3, {x = 0})",
         "outside"},
        {"mesh entry of the wrong kind", "Engine.Mesh().vertices = {1, 2}", "entry 1"},
    };
    for (const Case& c : errors) {
        EXPECT_NE(ErrorOf(c.chunk).find(c.expected), std::string::npos) << c.name << ": " << ErrorOf(c.chunk);
    }
}

// Value types are plain tables; their class tables make them and hold constants and operations.
TEST_F(SceneScript, MathValues) {
    EXPECT_EQ(Run("local v = Engine.Vector3(1, 2, 3) return v.x + v.y + v.z"), "6");
    // An omitted z becomes 0, and the distance over legs 3 and 4 is 5. The points are tables
    // written by hand, since the functions take any table with the right fields and not just
    // values made by the class table.
    EXPECT_EQ(Run("return Engine.Vector3(1, 2).z .. ' ' .. Engine.Vector2.Distance({x = 0, y = 0}, {x = 3, y = 4})"),
              "0 5");
    // The two dots join text: "1" for the red channel and "1" for the alpha that a three-argument
    // colour gets by default, hence "11".
    EXPECT_EQ(Run("return Engine.Color.red.r .. Engine.Color(0, 0, 1).a"), "11");
    // A quarter turn about z takes the x axis to the y axis, (1, 0) to (0, 1). Two decimals hide
    // the small residue that sine and cosine leave in x.
    EXPECT_EQ(Run("local q = Engine.Quaternion.Euler(0, 0, 90) local v = Engine.Quaternion.Rotate(q, Engine.Vector3.right) "
                  "return string.format('%.2f %.2f', v.x, v.y)"),
              "0.00 1.00");
    // Called through the class table with the rectangle as first argument, the form that suits
    // values which are plain tables.
    EXPECT_EQ(Run("return tostring(Engine.Rect.Contains(Engine.Rect(0, 0, 2, 2), {x = 1, y = 1}))"), "true");
    // 5 is cut to the upper bound 3, and halfway from 0 to 10 is 5.
    EXPECT_EQ(Run("return Engine.Mathf.Clamp(5, 0, 3) .. ' ' .. Engine.Mathf.Lerp(0, 10, 0.5)"), "3 5");
    // Arguments that fit none of the constructor's forms raise an error instead of being turned
    // into zeros.
    EXPECT_NE(ErrorOf("Engine.Vector3('a', {})").find("no overload"), std::string::npos) << ErrorOf("Engine.Vector3('a', {})");
}

// Array parameters take a Lua table beside the counted forms.
TEST_F(SceneScript, PathCombineTakesATable) {
    EXPECT_EQ(Run("return GameCore.FileUtility.PathCombine('root', {'a', 'b', 'c'})"), "root/a/b/c");
    // Empty parts differ by place: the one in the middle is skipped, while the one at the end
    // leaves a closing slash.
    EXPECT_EQ(Run("return GameCore.FileUtility.PathCombine('root', {'a', '', 'c', ''})"), "root/a/c/");
    // With nothing to append, the base comes back without an added slash.
    EXPECT_EQ(Run("return GameCore.FileUtility.PathCombine('root', {})"), "root");
    EXPECT_EQ(Run("return GameCore.FileUtility.PathCombine('root', 'a', 'b')"), "root/a/b");
    // The nested table can't become a path part, and the message gives its place in the Lua table,
    // counted from 1.
    EXPECT_NE(ErrorOf("GameCore.FileUtility.PathCombine('root', {'a', {}})").find("entry 2"), std::string::npos);
}

namespace {

// Runs a booted program frame by frame, which the routine waits need. Run goes to the engine's own
// Lua manager and not to a private one, so chunks see the globals that lua/main.lua has set.
class ScriptRoutines : public PlomTest::ScriptHostFixture {
protected:
    std::string Run(const std::string& chunk) {
        return GameCore::GameEngine::Instance().LuaManager()->DoString(chunk).As<std::string>("<nil>");
    }
};

}  // namespace

// A Lua function run as a frame routine: it starts at once, a bare yield waits one frame, a
// WaitForSeconds waits game time, and an error goes to the error hook with its traceback and ends
// the routine.
TEST_F(ScriptRoutines, FrameWaits) {
    // `steps` and `routine` are globals so that the chunks run after the frames can read them.
    // StartCoroutine runs the function up to its first yield before it returns, which is why
    // "start" is recorded ahead of "started", both in frame 0.
    UsePackage({{"lua/main.lua", R"(
steps = {}
local function mark(what) steps[#steps + 1] = what .. " " .. Engine.Time.frameCount end
routine = GameCore.GameEngine.Instance.Behaviour:StartCoroutine(function()
    mark("start")
    coroutine.yield()
    mark("next")
    coroutine.yield(Engine.WaitForSeconds(0.5))
    mark("seconds")
    coroutine.yield(Engine.WaitForEndOfFrame())
    mark("end of frame")
    error("routine failed")
end)
mark("started")
function update() end
)"}});
    // Created before Boot, so it is already listening when the routine raises its error during the
    // frames.
    Engine::LogCapture log;
    ASSERT_TRUE(Boot()->Initialized());
    // The last step falls in frame 32, so 45 frames leave room for the error to be raised and
    // reported.
    Frames(45);
    // The bare yield resumes one frame later, in frame 1. Half a second then takes 30 frames, from
    // 1 to 31, so each frame advances game time by a sixtieth of a second. The end-of-frame wait
    // begun in frame 31 resumes with the count at 32.
    EXPECT_EQ(Run("return table.concat(steps, ', ')"), "start 0, started 0, next 1, seconds 31, end of frame 32");
    // The routine ended by an error and not by returning, and it must still count as done.
    EXPECT_EQ(Run("return tostring(routine.isDone)"), "true");
    bool reported = false;
    for (const std::string& text : log.Texts(Engine::LogType::Error)) {
        // Both phrases have to occur in the same error text; a message in one line and a traceback
        // in another would not do.
        reported = reported || (text.find("routine failed") != std::string::npos &&
                                text.find("stack traceback") != std::string::npos);
    }
    EXPECT_TRUE(reported);
    // Hostile: a value that is not a function.
    EXPECT_NE(Run("local ok, err = pcall(function() GameCore.GameEngine.Instance.Behaviour:StartCoroutine(5) end) "
                  "return tostring(err)")
                  .find("StartCoroutine"),
              std::string::npos);
}
