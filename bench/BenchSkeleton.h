#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/base/Object.h"
#include "engine/render/Texture2D.h"
#include "engine/skeleton/SkeletonAssets.h"

// The skeleton the skeleton benchmarks pose and draw: 60 bones in branches four deep, as limbs
// are, and 50 slots spread over them, each showing one 24 x 12 region.
namespace PlomBench::BenchSkeleton {

constexpr int boneCount = 60;
constexpr int attachmentCount = 50;

// `fields` goes into every bone but the root, after its x.
inline std::string Bones(std::string_view fields = "") {
    std::string bones = R"({"name": "b0"})";
    for (int i = 1; i < boneCount; ++i) {
        const int parent = i % 4 == 1 ? 0 : i - 1;
        bones += R"(, {"name": "b)" + std::to_string(i) + R"(", "parent": "b)" + std::to_string(parent) +
                 R"(", "x": 12)" + std::string(fields) + R"(, "rotation": )" + std::to_string(i * 7 % 90) + "}";
    }
    return bones;
}

// `fields(i)` goes into slot i after its attachment.
inline std::string Slots(const std::function<std::string(int)>& fields = {}) {
    std::string slots;
    for (int i = 0; i < attachmentCount; ++i) {
        slots += std::string(i ? ", " : "") + R"({"name": "s)" + std::to_string(i) + R"(", "bone": "b)" +
                 std::to_string(i % boneCount) + R"(", "attachment": "r")" + (fields ? fields(i) : "") + "}";
    }
    return slots;
}

inline std::string RegionSkin() {
    std::string skin;
    for (int i = 0; i < attachmentCount; ++i) {
        skin += std::string(i ? ", " : "") + R"("s)" + std::to_string(i) + R"(": {"r": {"width": 24, "height": 12}})";
    }
    return skin;
}

// An animation keying every bone with the same `timelines`.
inline std::string Animation(std::string_view name, std::string_view timelines) {
    std::string keys;
    for (int i = 0; i < boneCount; ++i) {
        keys += std::string(i ? ", " : "") + R"("b)" + std::to_string(i) + R"(": {)" + std::string(timelines) + "}";
    }
    return "\"" + std::string(name) + R"(": {"bones": {)" + keys + "}}";
}

// `afterSkins` holds whatever stands between the skins and the animations (constraints).
inline std::string Document(const std::string& bones, const std::string& slots, const std::string& skin,
                            const std::string& animations, const std::string& afterSkins = "") {
    return R"({"skeleton": {"spine": "3.8.99"}, "bones": [)" + bones + R"(], "slots": [)" + slots +
           R"(], "skins": [{"name": "default", "attachments": {)" + skin + R"(}}])" + afterSkins +
           R"(, "animations": {)" + animations + "}}";
}

// One page of one plain-coloured region "r".
inline std::vector<std::shared_ptr<Engine::AtlasAsset>> Atlas() {
    auto texture = Engine::MakeObject<Engine::Texture2D>(32, 16);
    (void)texture->SetPixels32(std::vector<Engine::Color32>(32 * 16, Engine::Color32{200, 120, 60, 255}));
    return {Engine::AtlasAsset::Create("bench", "p.png\nsize: 32,16\nr\n  xy: 0, 0\n  size: 24, 12\n",
                                       [texture](std::string_view) { return texture; })};
}

}  // namespace PlomBench::BenchSkeleton
