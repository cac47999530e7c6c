/*
 * Builds a small skeleton in memory, from painted pixels and literal text, for tests to load or
 * draw. The page texture feeds the atlas, the atlas and the JSON feed the data asset, and the
 * scene puts that asset on a component alongside a camera. The painted rectangles, the atlas text
 * and the region names in the JSON describe the same picture, so a change to one has to be carried
 * to the others.
 */
#include "SkeletonFixtures.h"

#include <vector>

#include "engine/base/Object.h"
#include "engine/render/Camera.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Texture2D.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Screen.h"
#include "engine/scene/Transform.h"
#include "engine/skeleton/SkeletonAssets.h"
#include "engine/skeleton/SkeletonComponent.h"

namespace SkeletonFixtures {

using namespace Engine;

// The header's extern declaration gives this const pointer external linkage, which the other test
// files need. Sizes are those of the unturned picture, so "arm" at 16 x 8 with rotate on covers 8
// x 16 on the page.
const char* const atlasText = R"(
skel.png
size: 64,32
format: RGBA8888
filter: Nearest,Nearest
repeat: none
body
  rotate: false
  xy: 0, 0
  size: 32, 32
  orig: 32, 32
  offset: 0, 0
  index: -1
arm
  rotate: true
  xy: 32, 0
  size: 16, 8
  orig: 16, 8
  offset: 0, 0
  index: -1
glow
  rotate: false
  xy: 48, 0
  size: 8, 8
  orig: 8, 8
  offset: 0, 0
  index: -1
)";

std::shared_ptr<Texture2D> PageTexture() {
    auto texture = MakeObject<Texture2D>(64, 32, "skel.png");
    std::vector<Color32> pixels(64 * 32, Color32{0, 0, 0, 0});
    // Atlas rows run down from the top; texture rows up from the bottom.
    auto put = [&](int x, int yDown, Color32 color) { pixels[static_cast<std::size_t>((31 - yDown) * 64 + x)] = color; };
    // put flips rows: yDown 0 lands in texture row 31, which starts at index 31 * 64 = 1984.
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 32; ++x) {
            put(x, y, y == 0 ? Color32{255, 255, 255, 255} : Color32{220, 40, 40, 255});
        }
    }
    // The arm is packed a quarter turn clockwise: 8 wide, 16 tall; its tip (right end) is dark.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            // Four dark rows of sixteen make up the last quarter of the arm's length once it is
            // turned back.
            put(32 + x, y, y < 4 ? Color32{0, 90, 0, 255} : Color32{40, 200, 40, 255});
        }
    }
    for (int y = 0; y < 8; ++y) {
        for (int x = 48; x < 56; ++x) {
            put(x, y, Color32{60, 60, 255, 255});
        }
    }
    (void)texture->SetPixels32(pixels);
    return texture;
}

std::shared_ptr<AtlasAsset> Atlas() {
    auto texture = PageTexture();
    // The callback ignores the page name; its own shared_ptr keeps the texture alive as long as
    // the callback exists.
    return AtlasAsset::Create("skel", atlasText, [texture](std::string_view) { return texture; });
}

std::string SkeletonJson(const std::string& version) {
    // The version is pasted unescaped between JSON quotes, so a quote or backslash in it would
    // break the text. The arm's picture is centred 32 from a bone at x 16 and is 64 wide, so it
    // runs from 16 to 80 and ends on the "target" bone.
    return R"({
"skeleton": {"hash": "test", "spine": ")" + version + R"(", "width": 96, "height": 32},
"bones": [
  {"name": "root"},
  {"name": "body", "parent": "root"},
  {"name": "arm", "parent": "body", "x": 16, "length": 64},
  {"name": "target", "parent": "root", "x": 80, "y": 0}
],
"slots": [
  {"name": "body", "bone": "body", "attachment": "body"},
  {"name": "arm", "bone": "arm", "attachment": "arm", "color": "ffffffff"},
  {"name": "glow", "bone": "body", "attachment": "glow", "blend": "additive", "color": "ffffff80"},
  {"name": "shield", "bone": "body", "attachment": "shield", "dark": "000000"}
],
"skins": [
  {"name": "default", "attachments": {
    "body": {"body": {"width": 32, "height": 32}},
    "arm": {"arm": {"x": 32, "width": 64, "height": 8}},
    "glow": {"glow": {"y": 12, "width": 16, "height": 16}},
    "shield": {"shield": {"type": "mesh", "path": "glow", "uvs": [0, 1, 1, 1, 1, 0, 0, 0],
      "triangles": [0, 1, 2, 2, 3, 0], "vertices": [-40, -8, -24, -8, -24, 8, -40, 8], "hull": 4}}
  }},
  {"name": "alt", "attachments": {
    "body": {"body": {"width": 16, "height": 16}}
  }}
],
"events": {"step": {"int": 7, "string": "left"}},
"animations": {
  "idle": {"bones": {"arm": {"rotate": [{"time": 0}, {"time": 0.5, "angle": 90}, {"time": 1}]}}},
  "walk": {
    "bones": {"body": {"translate": [{"time": 0}, {"time": 1, "x": 100}]}},
    "events": [{"time": 0.5, "name": "step", "int": 3}]
  },
  "blink": {"slots": {"glow": {"attachment": [{"time": 0, "name": "glow"}, {"time": 0.25, "name": null}],
    "color": [{"time": 0, "color": "ffffffff"}, {"time": 1, "color": "ff000000"}]}}}
}
})";
}

std::shared_ptr<SkeletonDataAsset> DataAsset(float scale) {
    auto asset = MakeObject<SkeletonDataAsset>("hero");
    asset->atlasAssets = {Atlas()};
    asset->skeletonJson = SkeletonJson();
    asset->scale = scale;
    asset->defaultMix = 0;
    return asset;
}

// With the hero at x -2 and 1/16 scale, the body spans -3 to -1 and the resting arm's tip reaches
// 80 / 16 - 2 = 3. The result shares ownership of the target but holds the camera and component as
// plain pointers, which do not keep them alive.
HeroScene MakeHeroScene(int width, int height) {
    Screen::SetResolution(width, height);
    HeroScene scene;
    scene.target = MakeObject<RenderTexture>(width, height);
    GameObject* cameraObject = GameObject::Create("Camera");
    cameraObject->transform()->SetPosition({0, 0, -10});
    scene.camera = cameraObject->AddComponent<Camera>();
    scene.camera->orthographicSize = 2;
    scene.camera->backgroundColor = Color(0.1f, 0.1f, 0.15f, 1);
    scene.camera->targetTexture = scene.target;
    GameObject* object = GameObject::Create("Hero");
    object->transform()->SetPosition({-2, 0, 0});
    scene.component = object->AddComponent<SkeletonComponent>();
    scene.component->skeletonDataAsset = DataAsset(1 / 16.0f);
    return scene;
}

}  // namespace SkeletonFixtures
