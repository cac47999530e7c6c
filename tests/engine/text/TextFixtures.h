#pragma once

#include <memory>
#include <string>

namespace Engine {
class Font;
}

namespace TextFixtures {

// The demo's fonts, as Debian installs them (scripts/setup.sh).
inline constexpr const char* latinPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
inline constexpr const char* cjkPath = "/usr/share/fonts/truetype/wqy/wqy-microhei.ttc";

std::string ReadFile(const std::string& path);
// Loaded once per test program; the Latin font falls back to the CJK font.
const std::shared_ptr<Engine::Font>& Latin();
const std::shared_ptr<Engine::Font>& Cjk();

}  // namespace TextFixtures
