// What SDL does not offer for X11 windows.
#pragma once

struct SDL_Window;

namespace platform::sdl {

// Gives an X11 window the class (WM_CLASS) className; nothing on other video drivers.
void SetWindowClass(SDL_Window* window, const char* className);

}  // namespace platform::sdl
