/*
 * Loads whole font files and builds each shared test font on first use; later calls return that
 * same instance.
 */
#include "TextFixtures.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include "engine/text/Font.h"

namespace TextFixtures {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        throw std::runtime_error("cannot read " + path);
    }
    std::ostringstream bytes;
    // An empty file sets failbit on this stream only, so the result is an empty string.
    bytes << in.rdbuf();
    return bytes.str();
}

const std::shared_ptr<Engine::Font>& Cjk() {
    static const std::shared_ptr<Engine::Font> font = Engine::Font::FromMemory("wqy", ReadFile(cjkPath));
    return font;
}

const std::shared_ptr<Engine::Font>& Latin() {
    // If reading throws, the static stays uninitialised and the next call tries again.
    static const std::shared_ptr<Engine::Font> font = [] {
        auto made = Engine::Font::FromMemory("dejavu", ReadFile(latinPath));
        made->SetFallback(Cjk());
        return made;
    }();
    return font;
}

}  // namespace TextFixtures
