#pragma once

namespace Engine::PostFx {

// The stack's shaders, as blit programs (CPU row kernels):
// - "Hidden/Post FX/Uber Shader" pass 0 composes the frame from the keywords the effects set;
// - "Hidden/FastBlur": 0 down-sample, 1 and 2 vertical and horizontal standard Gauss, 3 and 4 the
//   cheaper kernel, spread "_Parameter".x texels;
// - "Hidden/OuterGlow", "Hidden/InnerGlow": 0 down-sample, 1 and 2 blur by "_GlowParameters".x,
//   3 the glow around (or inside) the shapes of "_Origin", in "_OuterColor" / "_InnerColor";
// - "Hidden/Post FX/Bloom": 0 keeps what is brighter than "_Threshold".
// Registered once per process; registering again is harmless.
void RegisterShaders();

namespace Keywords {
inline constexpr const char* bloom = "BLOOM";
inline constexpr const char* gaussianBlur = "GAUSSIAN_BLUR";
inline constexpr const char* colorEnhance = "COLOR_ENHANCE";
inline constexpr const char* firstOuterGlow = "FIRST_OUTER_GLOW";
inline constexpr const char* secondOuterGlow = "SECOND_OUTER_GLOW";
inline constexpr const char* innerGlow = "INNER_GLOW";
inline constexpr const char* grayEffect = "GRAY_EFFECT";
// The engine blends in gamma space only, so the stack always sets it.
inline constexpr const char* gammaColorSpace = "COLORSPACE_GAMMA";
}  // namespace Keywords

namespace ShaderNames {
inline constexpr const char* uber = "Hidden/Post FX/Uber Shader";
inline constexpr const char* fastBlur = "Hidden/FastBlur";
inline constexpr const char* outerGlow = "Hidden/OuterGlow";
inline constexpr const char* innerGlow = "Hidden/InnerGlow";
inline constexpr const char* bloom = "Hidden/Post FX/Bloom";
}  // namespace ShaderNames

}  // namespace Engine::PostFx
