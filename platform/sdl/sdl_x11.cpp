// WM_CLASS for SDL's X11 windows. Kept apart: the X11 headers define many plain macros.
#include "platform/sdl/sdl_x11.h"

#include <SDL.h>
#include <SDL_syswm.h>

#if defined(SDL_VIDEO_DRIVER_X11)
#include <X11/Xutil.h>
#endif

namespace platform::sdl {

void SetWindowClass(SDL_Window* window, const char* className) {
#if defined(SDL_VIDEO_DRIVER_X11)
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    XClassHint hint;
    hint.res_name = const_cast<char*>(className);
    hint.res_class = const_cast<char*>(className);
    XSetClassHint(info.info.x11.display, info.info.x11.window, &hint);
#else
    (void)window;
    (void)className;
#endif
}

}  // namespace platform::sdl
