#pragma once

#include <string>

namespace PlomX {

// The test's own connection to the X server: reads the pixels it shows and sends it input as a
// user would (XTest), so events take the whole way through the server into SDL. The X headers stay
// in XClient.cpp: their macros clash with ordinary names.
class XClient {
public:
    explicit XClient(const std::string& display);
    ~XClient();
    XClient(const XClient&) = delete;
    XClient& operator=(const XClient&) = delete;

    bool connected() const { return handle != nullptr; }
    // Of the SDL window with that id, at a point of it, as 0xRRGGBB.
    unsigned long PixelAt(unsigned sdlWindow, int x, int y) const;
    void MoveTo(unsigned sdlWindow, int x, int y) const;
    void Button(bool press) const;
    // Presses and releases a key by its X name ("Escape", "F5") with the window focused.
    void Key(unsigned sdlWindow, const std::string& name) const;

private:
    void* handle = nullptr;
};

}  // namespace PlomX
