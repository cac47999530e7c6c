// Script surface of the render utilities: QR codes, GIF pictures, Base64 pictures and files,
// image loading on textures, mesh alpha, and the blur image effect with its tween.
#include <memory>
#include <string>

#include "engine/devices/WebCamTexture.h"
#include "engine/lua/LuaState.h"
#include "engine/postfx/BlurEffect.h"
#include "engine/render/Mesh.h"
#include "engine/render/Texture2D.h"
#include "host/core/ListenerDelegate.h"
#include "host/files/Bytes.h"
#include "host/render/GifExtension.h"
#include "host/render/ImageExtensions.h"
#include "host/render/QRCodeCreater.h"
#include "host/render/QRCodeScanner.h"
#include "host/render/WebViewUtil.h"
#include "host/script/Registrations.h"
#include "host/script/ScriptComponentTypes.h"
#include "host/script/ScriptConversions.h"
#include "host/script/TweenEx.h"

namespace GameCore::Registrations {

using ::Engine::LuaOwned;
using ::Engine::LuaState;
using ::Engine::Texture2D;

namespace {

// Exposes QR codes, camera textures, GIF and Base64 pictures, mesh alpha and the blur effect to
// Lua. Most bindings forward straight to C++; lambdas step in where a type has to change, such as
// a byte string, a delegate or a new texture. Textures created for a script are wrapped in
// LuaOwned. The helper here turns script delegates into the listeners that the scanner's Init
// takes.
QRCodeScanner::Listener Listener(ListenerDelegate delegate) {
    // An unset delegate must become an empty listener. Wrapped in the lambda below, it would look
    // like a listener that is set, and calling it would reach an empty delegate.
    if (!delegate) {
        return {};
    }
    // The delegate is moved into the closure, so it lives as long as the listener and not just for
    // this call.
    return [delegate = std::move(delegate)](const std::string& text) { delegate(text); };
}

}  // namespace

void RegisterRenderUtilities(LuaState& lua) {
    lua.Class<QRCodeCreater>("QRCodeCreater").Static("GetQRCode", [](const std::string& text, int width, int height) {
        // The texture is made for this call, so LuaOwned passes it to the script.
        return LuaOwned<Texture2D>{QRCodeCreater::GetQRCode(text, width, height)};
    });

    lua.Class<::Engine::WebCamTexture>("Engine.WebCamTexture")
        .Base<::Engine::Texture>()
        .Property("deviceName", &::Engine::WebCamTexture::deviceName)
        .Property("isPlaying", &::Engine::WebCamTexture::isPlaying)
        .Property("didUpdateThisFrame", &::Engine::WebCamTexture::didUpdateThisFrame)
        .Method("Play", &::Engine::WebCamTexture::Play)
        .Method("Stop", &::Engine::WebCamTexture::Stop);

    using S = QRCodeScanner;
    // The settings are bound as fields and can also be given together through Init.
    // GetWebCamTexture returns a plain pointer without LuaOwned, so the script gets access to the
    // camera texture and not ownership.
    lua.Class<S>("QRCodeScanner")
        .Base<::Engine::Behaviour>()
        .Field("cameraWidth", &S::cameraWidth)
        .Field("cameraHeight", &S::cameraHeight)
        .Field("cameraFps", &S::cameraFps)
        .Field("interval", &S::interval)
        .Field("time", &S::time)
        .Field("starting", &S::starting)
        .Field("scanning", &S::scanning)
        .Method("Init",
                [](S& s, float interval, int width, int height, int fps, ::Engine::Object* cameraTexture,
                   ListenerDelegate start, ListenerDelegate scan) {
                    // Order matters because both callbacks have the same type: the first is for
                    // the start, the second for the scan. Swapping them would still compile.
                    s.Init(interval, width, height, fps, cameraTexture, Listener(std::move(start)),
                           Listener(std::move(scan)));
                })
        .Method("GetWebCamTexture", [](const S& s) { return s.GetWebCamTexture().get(); })
        .Method("SetScanInterval", &S::SetScanInterval)
        .Method("StartScan", &S::StartScan)
        .Method("StopScan", &S::StopScan)
        .Method("ScanTex", [](S& s, const Texture2D* texture) { s.ScanTex(texture); })
        .Method("StartResult", &S::StartResult)
        .Method("ScanResult", &S::ScanResult);
    DeclareComponentType<S>(lua, "QRCodeScanner");

    // Both functions take the picture as a byte string, so a script can test data with IsGif
    // before asking for a texture.
    lua.Class<GifExtension>("GifExtension")
        .Static("IsGif", [](const Bytes& bytes) { return GifExtension::IsGif(bytes); })
        .Static("GetTextureFromGif",
                [](const Bytes& bytes) { return LuaOwned<Texture2D>{GifExtension::GetTextureFromGif(bytes)}; });

    lua.Class<WebViewUtil>("WebViewUtil")
        .Static("Base64ToTexture2dPath", &WebViewUtil::Base64ToTexture2dPath)
        .Static("Base64ToTexture2d",
                [](const std::string& text, int width, int height) {
                    return LuaOwned<Texture2D>{WebViewUtil::Base64ToTexture2d(text, width, height)};
                })
        .Static("Texture2dToBase64", &WebViewUtil::Texture2dToBase64);

    // Attaches an image loader to the texture class. The helper wants a pointer, and taking the
    // address of the bound reference supplies one.
    lua.Class<Texture2D>("Engine.Texture2D").Method("LoadImageFromBytes", [](Texture2D& t, const Bytes& bytes) {
        return Texture2DExtension::LoadImageFromBytes(&t, bytes);
    });
    lua.Class<::Engine::Mesh>("Engine.Mesh")
        .Method("SetOpacity", [](::Engine::Mesh& m, int opacity) {
            // The cast keeps only the low eight bits, so scripts must stay within 0 to 255: 255
            // arrives as 255, but 256 would arrive as 0.
            MeshExtension::SetOpacity(&m, static_cast<std::uint8_t>(opacity));
        })
        .Method("SetAlpha", [](::Engine::Mesh& m, float alpha) { MeshExtension::SetAlpha(&m, alpha); });

    using B = ::Engine::PostFx::BlurEffect;
    lua.Class<B>("Engine.PostFx.BlurEffect")
        .Base<::Engine::Behaviour>()
        .Field("downsample", &B::downsample)
        .Field("blurSize", &B::blurSize)
        .Field("blurIterations", &B::blurIterations)
        .Method("DOBlur", [](B& effect, int downsample, int blurIterations, float blurSize, float duration) {
            // Returns the result of TweenEx::DOBlur to the script. The iterations come before the
            // blur size in the arguments, the reverse of the field order above.
            return ::Engine::TweenEx::DOBlur(&effect, downsample, blurIterations, blurSize, duration);
        });
    DeclareComponentType<B>(lua, "BlurEffect");
}

}  // namespace GameCore::Registrations
