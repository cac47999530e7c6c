/*
 * Drives and observes an SDL window from outside, over a second X connection. Calls that take an
 * SDL window id ask SDL for the native window behind it, so they must run in the process that owns
 * that window. XTest injects the input, and XSync ends each input call so the server has processed
 * the requests before it returns.
 */
#include "support/display/XClient.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace PlomX {
namespace {

::Window NativeWindow(unsigned sdlWindow) {
    SDL_SysWMinfo info;
    // SDL reads the version to learn which struct layout the caller was built with, so it must be
    // set before the query.
    SDL_VERSION(&info.version);
    if (SDL_GetWindowWMInfo(SDL_GetWindowFromID(sdlWindow), &info) != SDL_TRUE) {
        return 0;
    }
    return info.info.x11.window;
}

}  // namespace

XClient::XClient(const std::string& display) : handle(XOpenDisplay(display.c_str())) {}

XClient::~XClient() {
    if (handle != nullptr) {
        XCloseDisplay(static_cast<Display*>(handle));
    }
}

unsigned long XClient::PixelAt(unsigned sdlWindow, int x, int y) const {
    auto* x11 = static_cast<Display*>(handle);
    XSync(x11, False);
    XImage* image = XGetImage(x11, NativeWindow(sdlWindow), x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) {
        // Real pixels are masked to 24 bits below, so this value can't equal one.
        return 0xdeadbeef;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
    XDestroyImage(image);
    return pixel;
}

void XClient::MoveTo(unsigned sdlWindow, int x, int y) const {
    auto* x11 = static_cast<Display*>(handle);
    int rootX = 0;
    int rootY = 0;
    ::Window child = 0;
    // XTest places the pointer in root coordinates, so the window's own point is translated first.
    XTranslateCoordinates(x11, NativeWindow(sdlWindow), DefaultRootWindow(x11), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(x11, -1, rootX, rootY, CurrentTime);
    XSync(x11, False);
}

void XClient::Button(bool press) const {
    auto* x11 = static_cast<Display*>(handle);
    XTestFakeButtonEvent(x11, 1, press ? True : False, CurrentTime);
    XSync(x11, False);
}

void XClient::Key(unsigned sdlWindow, const std::string& name) const {
    auto* x11 = static_cast<Display*>(handle);
    XSetInputFocus(x11, NativeWindow(sdlWindow), RevertToParent, CurrentTime);
    const KeyCode key = XKeysymToKeycode(x11, XStringToKeysym(name.c_str()));
    XTestFakeKeyEvent(x11, key, True, CurrentTime);
    XTestFakeKeyEvent(x11, key, False, CurrentTime);
    XSync(x11, False);
}

}  // namespace PlomX
