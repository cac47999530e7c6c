#pragma once

#include <memory>
#include <string>

namespace PlomTest {

// A private X server (Xvfb) on a display nobody uses, with DISPLAY pointing at it while it lives,
// so window tests neither need nor disturb a desktop. Stopped (and DISPLAY restored) on destruction.
class VirtualDisplay {
public:
    // nullptr with the reason when Xvfb is not installed or does not come up.
    static std::unique_ptr<VirtualDisplay> Start(std::string& why);
    ~VirtualDisplay();
    VirtualDisplay(const VirtualDisplay&) = delete;
    VirtualDisplay& operator=(const VirtualDisplay&) = delete;

    const std::string& name() const { return display; }

private:
    VirtualDisplay(int pid, std::string display, std::string previous, bool hadPrevious);
    int pid;
    std::string display;
    std::string previous;
    bool hadPrevious;
};

}  // namespace PlomTest
