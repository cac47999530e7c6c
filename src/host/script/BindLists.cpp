/*
 * Builds the three ordered lists of functions that export classes to Lua. LuaManager::Init asks
 * for the engine list, then the custom one, then the manual one, joins them in that sequence and
 * hands the result to the new LuaState. Building a list registers nothing; the entries are
 * function pointers and one lambda, waiting for the state to run them. A function declared in
 * Registrations.h also needs a place in one of these lists to be run this way.
 */
#include "host/core/EngineServices.h"
#include "host/script/BindCustom.h"
#include "host/script/BindEngine.h"
#include "host/script/BindManual.h"
#include "host/script/Registrations.h"

namespace GameCore {
namespace {

using Registration = ::Engine::LuaState::Registration;

}  // namespace

// By kind: scene objects and components, application and platform, math, rendering, frame waits;
// the kinds of later work (input, physics, audio) join at their places.
std::vector<Registration> BindEngine::GetBindList() {
    using namespace Registrations;
    // An entry's position is its place in the run: Object, Component and Behaviour come before
    // GameObject and Transform, and Prefab comes last. A new class belongs next to its kind, not
    // simply at the end.
    return {&RegisterObject,      &RegisterComponent, &RegisterBehaviour,  &RegisterGameObject,
            &RegisterTransform,   &RegisterApplication, &RegisterRuntimePlatform, &RegisterScreen,
            &RegisterTime,        &RegisterDebug,     &RegisterTextAsset,  &RegisterVectors,
            &RegisterQuaternion,  &RegisterColor,     &RegisterRect,       &RegisterMathf,
            &RegisterCamera,      &RegisterGraphics,  &RegisterMesh,       &RegisterRenderer,
            &RegisterShader,      &RegisterMaterial,  &RegisterMaterialPropertyBlock,
            &RegisterTextures,    &RegisterSprite,
            &RegisterEngineInput, &RegisterEngineTouch, &RegisterTouchPhase,
            &RegisterAudioClip,   &RegisterAudioSource, &RegisterFrameWaits,
            &RegisterPrefab};
}

// The fixed order of the program's own classes; classes of later work join at their places.
std::vector<Registration> BindCustom::GetBindList() {
    using namespace Registrations;
    // Init appends these after the whole engine list, so the classes registered there come earlier
    // than any entry here.
    return {
        &RegisterStringUtil,
        &RegisterUISnapshot,
        &RegisterLog,
        [](::Engine::LuaState& lua) {
            // The services are asked when this entry runs, not when the list is built, so they
            // must be installed by then for the class to be registered. The entry is tested first
            // because an empty one cannot be called.
            if (const auto& entry = EngineServices::Installed().registerGameEngine) {
                entry(lua);
            }
        },
        &RegisterAssetManager,
        &RegisterTaskPool,
        &RegisterLuaManager,
        &RegisterVirtualFileManager,
        &RegisterVirtualFileEntryConfig,
        &RegisterVirtualFileGroupConfig,
        &RegisterVirtualFileTableConfig,
        &RegisterVirtualFile,
        &RegisterFileEntry,
        &RegisterFileUtility,
        &RegisterGameConfig,
        &RegisterCrypto,
        &RegisterDownloadManager,
        &RegisterDownloadTask,
        &RegisterMultiDownloadTaskHolder,
        &RegisterZipFileHelper,
        &RegisterDynamicTexture,
        &RegisterPackingTexture,
        &RegisterMaskTexture,
        &RegisterTransformFollower,
        &RegisterTutorialMask,
        &RegisterRenderUtilities,
        &RegisterPostFx,
        &RegisterUISpine,
        &RegisterUIParticleSort,
        &RegisterUIParticleDepth,
        &RegisterUIMeshRenderer,
        &RegisterSortingGroup,
        &RegisterTweenManager,
        &RegisterTween,
        &RegisterSequence,
        &RegisterTweener,
        &RegisterEase,
        &RegisterLoopType,
        &RegisterUpdateType,
        &RegisterTweenEx,
        &RegisterUIRect,
        &RegisterUIWidget,
        &RegisterUIBasicSprite,
        &RegisterUISprite,
        &RegisterUILabel,
        &RegisterUIPanel,
        &RegisterUIRoot,
        &RegisterUICamera,
        &RegisterUIEventListener,
        &RegisterUIButton,
        &RegisterUIScrollView,
        &RegisterUITable,
        &RegisterUITweener,
        &RegisterUIPlomButton,
        &RegisterUITabBar,
        &RegisterUICommonAnimation,
        &RegisterUINumSequence,
        &RegisterUIState,
        &RegisterSkeletonDataAsset,
        &RegisterSkeletonComponent,
        &RegisterAnimationState,
        &RegisterTrackEntry,
        &RegisterSkeletonEvent,
        &RegisterSkeleton,
        &RegisterBone,
        &RegisterSlot,
        &RegisterPlatformSDK,
        &RegisterHelpUtil,
        &RegisterEventObject,
        &RegisterEngineEventDispatcher,
        &RegisterClipboard,
        &RegisterGesture,
        &RegisterSwipeDirection,
        &RegisterGestureRecognizer,
        &RegisterScreenCapture,
        &RegisterTouchGestureListener,
        &RegisterAndroidTouchEvent,
        &RegisterAndroidTouch,
        &RegisterAndroidInput,
        &RegisterIgnoreCertificateHandler,
        &RegisterListFileGroup,
        &RegisterListFileEntry,
    };
}

// A list of its own, so its entry stays behind the custom classes whatever is added to them.
std::vector<Registration> BindManual::GetBindList() {
    return {&Registrations::RegisterBatchUtil};
}

}  // namespace GameCore
