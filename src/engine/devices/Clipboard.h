#pragma once

#include <functional>
#include <string>

namespace Engine {

// The system clipboard. Without a desktop behind it (headless runs, tests) it is the process's
// own, so scripts that copy and paste still see their text; a window installs the desktop's.
// Main thread only.
class Clipboard {
public:
    static void SetText(const std::string& text);
    static std::string GetText();

    struct Backend {
        std::function<bool(const std::string&)> set;
        // False when the desktop could not give its text.
        std::function<bool(std::string&)> get;
    };
    // An empty backend goes back to the process's own clipboard (keeping nothing from the desktop).
    static void SetBackend(Backend backend);
    static void Reset();
};

}  // namespace Engine
