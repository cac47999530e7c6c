// Skeleton exports come with downloaded content. Any input must end in a refusal or a skeleton
// that poses, animates and builds its mesh without a fault.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "engine/base/Log.h"
#include "engine/skeleton/Animation.h"
#include "engine/skeleton/AnimationState.h"
#include "engine/skeleton/Skeleton.h"
#include "engine/skeleton/SkeletonJson.h"
#include "engine/skeleton/SkeletonMeshGenerator.h"

// Reads the input as a skeleton, applies every skin, plays every animation for a few steps, then
// builds the mesh and measures the bounds. There are no checks of the results: only a fault along
// the way counts as a finding.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const int quiet = Engine::Log::AddSink([](Engine::LogType, std::string_view) {});
    (void)quiet;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto skeletonData = Engine::SkeletonJson().Read(text, "fuzz");
    if (skeletonData == nullptr) {
        return 0;
    }
    Engine::Skeleton skeleton(skeletonData);
    // The last skin stays on for the animations and the mesh. Its raw pointer remains owned by
    // skeletonData, which lives until the function returns.
    for (const auto& skin : skeletonData->skins) {
        skeleton.SetSkin(skin.get());
        skeleton.SetSlotsToSetupPose();
    }
    auto stateData = std::make_shared<Engine::AnimationStateData>(skeletonData);
    stateData->defaultMix = 0.1f;
    Engine::AnimationState state(stateData);
    Engine::SkeletonMeshGenerator generator;
    Engine::SkeletonRenderInstructions instructions;
    Engine::SkeletonRendererBuffers buffers;
    std::vector<float> scratch;
    for (const auto& animation : skeletonData->animations) {
        state.SetAnimation(0, animation.get(), true);
        // Four steps of 0.13 advance each looping animation by 0.52 before the next replaces it on
        // track 0.
        for (int step = 0; step < 4; ++step) {
            state.Update(0.13f);
            state.Apply(skeleton);
            skeleton.UpdateWorldTransform();
        }
    }
    // Runs once, on the pose the last animation left, or on the setup pose when there are none.
    generator.Generate(skeleton, instructions, buffers);
    float x = 0, y = 0, w = 0, h = 0;
    skeleton.GetBounds(x, y, w, h, scratch);
    return 0;
}
