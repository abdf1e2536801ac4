// Screen shots through Xlib, kept apart from the tests: Xlib's macros clash with them.
#include "tests/scene/screen_shot.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace scene_test {

Picture ScreenShot(const std::string& displayName) {
    Picture picture;
    Display* display = XOpenDisplay(displayName.c_str());
    // A display that cannot be opened yields the Picture just as it was default-constructed.
    if (!display) return picture;
    const Window root = DefaultRootWindow(display);
    XWindowAttributes attributes;
    XGetWindowAttributes(display, root, &attributes);
    XImage* image =
        XGetImage(display, root, 0, 0, attributes.width, attributes.height, AllPlanes, ZPixmap);
    if (image) {
        picture.width = attributes.width;
        picture.height = attributes.height;
        // Both sides are cast to size_t before multiplying, so the pixel count is computed in
        // size_t rather than int.
        picture.argb.resize(size_t(picture.width) * size_t(picture.height));
        // Each pixel keeps only its low 24 bits, with alpha forced to 0xFF: 0x00336699 becomes
        // 0xFF336699.
        for (int y = 0; y < picture.height; ++y)
            for (int x = 0; x < picture.width; ++x)
                picture.argb[size_t(y) * size_t(picture.width) + size_t(x)] =
                    0xFF000000u | uint32_t(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
    }
    // The display is closed on both paths, whether or not the image could be read.
    XCloseDisplay(display);
    return picture;
}

}  // namespace scene_test
