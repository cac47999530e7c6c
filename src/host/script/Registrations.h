/*
 * Declares the functions that export classes to Lua, all with the shape the bind lists need: a
 * LuaState reference in, nothing out. They are grouped by the source that defines them, which is
 * not the order they run in; that order is set in BindLists.cpp. A new registration needs a
 * definition, a declaration here and a place in a list. A listed function without a definition
 * fails at link time.
 */
#pragma once

namespace Engine {
// A forward declaration is enough because the state is only passed by reference here; sources that
// use it include LuaState.h themselves.
class LuaState;
}

// One registration per exported class; each host subsystem's are in its own Script<Subsystem>.cpp,
// so a class's whole script surface reads in one place. The lists (BindEngine, BindCustom,
// BindManual) put them in order.
namespace GameCore::Registrations {

// ScriptEngineScene.cpp
void RegisterObject(::Engine::LuaState& lua);
// Object, Component, Behaviour, GameObject and Transform open the engine list in this same order.
void RegisterComponent(::Engine::LuaState& lua);
void RegisterBehaviour(::Engine::LuaState& lua);
void RegisterGameObject(::Engine::LuaState& lua);
void RegisterTransform(::Engine::LuaState& lua);

// ScriptEngineApplication.cpp
void RegisterApplication(::Engine::LuaState& lua);
void RegisterRuntimePlatform(::Engine::LuaState& lua);
void RegisterScreen(::Engine::LuaState& lua);
void RegisterTime(::Engine::LuaState& lua);
void RegisterDebug(::Engine::LuaState& lua);
void RegisterTextAsset(::Engine::LuaState& lua);

// ScriptEngineMath.cpp
void RegisterVectors(::Engine::LuaState& lua);
void RegisterQuaternion(::Engine::LuaState& lua);
void RegisterColor(::Engine::LuaState& lua);
void RegisterRect(::Engine::LuaState& lua);
void RegisterMathf(::Engine::LuaState& lua);

// ScriptEngineRoutines.cpp
void RegisterFrameWaits(::Engine::LuaState& lua);

// ScriptEngineRender.cpp
void RegisterCamera(::Engine::LuaState& lua);
void RegisterGraphics(::Engine::LuaState& lua);
void RegisterMesh(::Engine::LuaState& lua);
void RegisterRenderer(::Engine::LuaState& lua);
void RegisterShader(::Engine::LuaState& lua);
void RegisterMaterial(::Engine::LuaState& lua);
void RegisterMaterialPropertyBlock(::Engine::LuaState& lua);
void RegisterTextures(::Engine::LuaState& lua);
void RegisterSprite(::Engine::LuaState& lua);
// Declared with the rendering classes but run from the custom list, after RegisterUIMeshRenderer.
void RegisterSortingGroup(::Engine::LuaState& lua);

// ScriptScene.cpp
void RegisterStringUtil(::Engine::LuaState& lua);
void RegisterTransformFollower(::Engine::LuaState& lua);
void RegisterRenderUtilities(::Engine::LuaState& lua);
void RegisterPostFx(::Engine::LuaState& lua);
// The only entry of BindManual, so it runs after every other function declared here.
void RegisterBatchUtil(::Engine::LuaState& lua);

// ScriptAssets.cpp
void RegisterAssetManager(::Engine::LuaState& lua);
// Last in the engine list, and so ahead of RegisterAssetManager, which is in the custom list.
void RegisterPrefab(::Engine::LuaState& lua);
void RegisterAudioClip(::Engine::LuaState& lua);

// ScriptEngineAudio.cpp
void RegisterAudioSource(::Engine::LuaState& lua);
// In the custom list, while RegisterAudioSource beside it is in the engine list.
void RegisterClipboard(::Engine::LuaState& lua);

// ScriptCore.cpp
void RegisterLog(::Engine::LuaState& lua);
// Runs between RegisterFileUtility and RegisterCrypto, not with the others of this group.
void RegisterGameConfig(::Engine::LuaState& lua);
// This one and the two event registrations after it run late, directly after RegisterPlatformSDK.
void RegisterHelpUtil(::Engine::LuaState& lua);
void RegisterEventObject(::Engine::LuaState& lua);
void RegisterEngineEventDispatcher(::Engine::LuaState& lua);
void RegisterTaskPool(::Engine::LuaState& lua);
void RegisterLuaManager(::Engine::LuaState& lua);

// ScriptFiles.cpp
void RegisterVirtualFileManager(::Engine::LuaState& lua);
void RegisterVirtualFileEntryConfig(::Engine::LuaState& lua);
void RegisterVirtualFileGroupConfig(::Engine::LuaState& lua);
void RegisterVirtualFileTableConfig(::Engine::LuaState& lua);
void RegisterVirtualFile(::Engine::LuaState& lua);
void RegisterFileEntry(::Engine::LuaState& lua);
void RegisterFileUtility(::Engine::LuaState& lua);
void RegisterCrypto(::Engine::LuaState& lua);
void RegisterZipFileHelper(::Engine::LuaState& lua);
// These two close the custom list, long after the other file classes.
void RegisterListFileGroup(::Engine::LuaState& lua);
void RegisterListFileEntry(::Engine::LuaState& lua);

// ScriptInput.cpp
void RegisterEngineInput(::Engine::LuaState& lua);
void RegisterEngineTouch(::Engine::LuaState& lua);
void RegisterTouchPhase(::Engine::LuaState& lua);
// From here down the group is in the custom list; the three above are in the engine list.
void RegisterGesture(::Engine::LuaState& lua);
void RegisterSwipeDirection(::Engine::LuaState& lua);
void RegisterGestureRecognizer(::Engine::LuaState& lua);
void RegisterTouchGestureListener(::Engine::LuaState& lua);
void RegisterAndroidTouchEvent(::Engine::LuaState& lua);
void RegisterAndroidTouch(::Engine::LuaState& lua);
void RegisterAndroidInput(::Engine::LuaState& lua);

// ScriptNet.cpp
void RegisterDownloadManager(::Engine::LuaState& lua);
void RegisterDownloadTask(::Engine::LuaState& lua);
void RegisterMultiDownloadTaskHolder(::Engine::LuaState& lua);
// Runs after the Android input classes, apart from the download classes.
void RegisterIgnoreCertificateHandler(::Engine::LuaState& lua);

// ScriptPlatform.cpp
void RegisterPlatformSDK(::Engine::LuaState& lua);

// ScriptSkeleton.cpp
void RegisterSkeletonComponent(::Engine::LuaState& lua);
// Runs before RegisterSkeletonComponent, the reverse of the order here.
void RegisterSkeletonDataAsset(::Engine::LuaState& lua);
void RegisterAnimationState(::Engine::LuaState& lua);
void RegisterTrackEntry(::Engine::LuaState& lua);
void RegisterSkeletonEvent(::Engine::LuaState& lua);
void RegisterSkeleton(::Engine::LuaState& lua);
void RegisterBone(::Engine::LuaState& lua);
void RegisterSlot(::Engine::LuaState& lua);

// ScriptSkeletonUI.cpp
void RegisterUISpine(::Engine::LuaState& lua);
// RegisterUIParticleSort and RegisterUIParticleDepth run between RegisterUISpine and this one.
void RegisterUIMeshRenderer(::Engine::LuaState& lua);

// ScriptTween.cpp
void RegisterTween(::Engine::LuaState& lua);
void RegisterTweener(::Engine::LuaState& lua);
// In the run Sequence comes before Tweener, and RegisterTweenManager ahead of both.
void RegisterSequence(::Engine::LuaState& lua);
void RegisterEase(::Engine::LuaState& lua);
void RegisterLoopType(::Engine::LuaState& lua);
void RegisterUpdateType(::Engine::LuaState& lua);
void RegisterTweenManager(::Engine::LuaState& lua);
void RegisterTweenEx(::Engine::LuaState& lua);

// ScriptRenderUtils.cpp
void RegisterMaskTexture(::Engine::LuaState& lua);
void RegisterTutorialMask(::Engine::LuaState& lua);
// Second in the custom list, ahead of the engine's own entry; the rest of this group comes after
// that entry.
void RegisterUISnapshot(::Engine::LuaState& lua);
void RegisterDynamicTexture(::Engine::LuaState& lua);
void RegisterPackingTexture(::Engine::LuaState& lua);
// Runs among the gesture classes, between RegisterGestureRecognizer and
// RegisterTouchGestureListener.
void RegisterScreenCapture(::Engine::LuaState& lua);
void RegisterUIParticleSort(::Engine::LuaState& lua);
void RegisterUIParticleDepth(::Engine::LuaState& lua);

// ScriptWidgets.cpp
void RegisterUIRect(::Engine::LuaState& lua);
// The widget classes run in the order declared here, and the group that starts with
// RegisterUIPlomButton follows them directly.
void RegisterUIWidget(::Engine::LuaState& lua);
void RegisterUIBasicSprite(::Engine::LuaState& lua);
void RegisterUISprite(::Engine::LuaState& lua);
void RegisterUILabel(::Engine::LuaState& lua);
void RegisterUIPanel(::Engine::LuaState& lua);
void RegisterUIRoot(::Engine::LuaState& lua);
void RegisterUICamera(::Engine::LuaState& lua);
void RegisterUIEventListener(::Engine::LuaState& lua);
void RegisterUIButton(::Engine::LuaState& lua);
void RegisterUIScrollView(::Engine::LuaState& lua);
void RegisterUITable(::Engine::LuaState& lua);
void RegisterUITweener(::Engine::LuaState& lua);

// ScriptUI.cpp
void RegisterUIPlomButton(::Engine::LuaState& lua);
void RegisterUITabBar(::Engine::LuaState& lua);
void RegisterUICommonAnimation(::Engine::LuaState& lua);
void RegisterUINumSequence(::Engine::LuaState& lua);
void RegisterUIState(::Engine::LuaState& lua);

}  // namespace GameCore::Registrations
