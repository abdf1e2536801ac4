// The SDL backend: a real window on the desktop, real keys, the display's real modes, and
// frames shown scaled to the window with their aspect kept.
#include <SDL.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/sdl/sdl_modes.h"
#include "platform/sdl/sdl_x11.h"

namespace platform::sdl {
namespace {

// An SDL window with what shows frames in it; above the backend an opaque NativeWindow.
struct Window {
    SDL_Window* window = nullptr;
    SDL_Renderer* renderer = nullptr;
    SDL_Texture* texture = nullptr;
    int textureWidth = 0;
    int textureHeight = 0;
};

Window* Of(NativeWindow* window) { return reinterpret_cast<Window*>(window); }
NativeWindow* Native(Window* window) { return reinterpret_cast<NativeWindow*>(window); }

std::vector<Window*>& Windows() {
    static std::vector<Window*> windows;
    return windows;
}

bool Open(std::string* why) {
    // Without a display server named in the environment SDL would settle for its offscreen
    // driver, which shows nothing; nor is that a display when it picks it itself.
    if (!SDL_getenv("DISPLAY") && !SDL_getenv("WAYLAND_DISPLAY") &&
        !SDL_getenv("SDL_VIDEODRIVER")) {
        *why = "neither DISPLAY nor WAYLAND_DISPLAY is set";
        return false;
    }
    // The device presents immediately (no wait for the vertical retrace), and a full-screen
    // window stays up when another window takes the focus.
    SDL_SetHint(SDL_HINT_RENDER_VSYNC, "0");
    SDL_SetHint(SDL_HINT_VIDEO_MINIMIZE_ON_FOCUS_LOSS, "0");
    if (SDL_Init(SDL_INIT_VIDEO) != 0) {
        *why = SDL_GetError();
        return false;
    }
    const std::string driver = SDL_GetCurrentVideoDriver() ? SDL_GetCurrentVideoDriver() : "";
    if (driver == "offscreen" || driver == "dummy" || SDL_GetNumVideoDisplays() < 1) {
        *why = "no video display (SDL video driver '" + driver + "')";
        SDL_Quit();
        return false;
    }
    return true;
}

void DestroyWindow(Window* window) {
    std::erase(Windows(), window);
    if (window->texture) SDL_DestroyTexture(window->texture);
    if (window->renderer) SDL_DestroyRenderer(window->renderer);
    SDL_DestroyWindow(window->window);
    delete window;
}

void DestroyNativeWindow(NativeWindow* window) { DestroyWindow(Of(window)); }

void Close() {
    while (!Windows().empty()) DestroyWindow(Windows().back());
    SDL_Quit();
}

void ScreenSize(int* width, int* height) {
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) desktop.w = desktop.h = 0;
    *width = desktop.w;
    *height = desktop.h;
}

std::vector<DisplayMode> DisplayModes() {
    std::vector<DisplayMode> modes;
    const int count = SDL_GetNumDisplayModes(0);
    for (int i = 0; i < count; ++i) {
        SDL_DisplayMode mode{};
        if (SDL_GetDisplayMode(0, i, &mode) != 0) continue;
        const uint32_t format = FormatFromSdl(mode.format);
        // A mode in a format the device cannot name is left out.
        if (format == 0 || mode.w <= 0 || mode.h <= 0) continue;
        modes.push_back(
            DisplayMode{uint32_t(mode.w), uint32_t(mode.h), uint32_t(mode.refresh_rate), format});
    }
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(0, &desktop) != 0) return modes;
    return WithScalingModes(std::move(modes), uint32_t(desktop.w), uint32_t(desktop.h),
                            uint32_t(desktop.refresh_rate));
}

// Whether the renderer draws through an OpenGL that runs on the processor (Mesa's llvmpipe,
// softpipe or swrast, as on a virtual display such as Xvfb). There its scaled copy of every
// frame costs more than SDL's own software renderer writing into the window's shared-memory
// image: measured at 1024 x 768 under Xvfb, the frame rate doubled.
bool RendersOnTheProcessor(SDL_Renderer* renderer) {
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer, &info) != 0 || !info.name ||
        std::strncmp(info.name, "opengl", 6) != 0)
        return false;
    using GetString = const unsigned char* (*)(unsigned);
    const auto getString = reinterpret_cast<GetString>(SDL_GL_GetProcAddress("glGetString"));
    constexpr unsigned kRendererName = 0x1F01;  // GL_RENDERER
    const unsigned char* name = getString ? getString(kRendererName) : nullptr;
    if (!name) return false;
    const char* text = reinterpret_cast<const char*>(name);
    return std::strstr(text, "llvmpipe") || std::strstr(text, "softpipe") ||
           std::strstr(text, "swrast");
}

NativeWindow* CreateNativeWindow(const char* title, const char* className, int x, int y, int width,
                                 int height) {
    SDL_Window* sdlWindow = SDL_CreateWindow(title, x, y, width, height, SDL_WINDOW_HIDDEN);
    if (!sdlWindow) return nullptr;
    auto* window = new Window;
    window->window = sdlWindow;
    // The renderer first: making it may recreate the system's window underneath.
    window->renderer = SDL_CreateRenderer(sdlWindow, -1, 0);
    // Unless the user chose a renderer, one that runs on the processor anyway gives way to the
    // software renderer, showing frames through the system's own window image.
    if (window->renderer && !SDL_GetHint(SDL_HINT_RENDER_DRIVER) &&
        RendersOnTheProcessor(window->renderer)) {
        SDL_DestroyRenderer(window->renderer);
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        window->renderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!window->renderer)
        window->renderer = SDL_CreateRenderer(sdlWindow, -1, SDL_RENDERER_SOFTWARE);
    if (!window->renderer)
        std::fprintf(stderr, "sdl: frames cannot be shown: %s\n", SDL_GetError());
    SetWindowClass(sdlWindow, className);
    Windows().push_back(window);
    return Native(window);
}

void ShowNativeWindow(NativeWindow* native, bool show) {
    SDL_Window* window = Of(native)->window;
    if (show) {
        SDL_ShowWindow(window);
        SDL_RaiseWindow(window);  // take the keyboard
    } else {
        SDL_HideWindow(window);
    }
}

void EnterFullScreen(NativeWindow* window) {
    SDL_SetWindowFullscreen(Of(window)->window, SDL_WINDOW_FULLSCREEN_DESKTOP);
}

NativeWindow* WindowOfId(Uint32 id) {
    SDL_Window* sdlWindow = SDL_GetWindowFromID(id);
    for (Window* window : Windows()) {
        if (window->window == sdlWindow) return Native(window);
    }
    return nullptr;
}

// Virtual-key codes of the keys that have one here; 0 for the rest.
uint32_t VirtualKey(SDL_Keycode key) {
    if (key >= SDLK_a && key <= SDLK_z) return 'A' + uint32_t(key - SDLK_a);
    if (key >= SDLK_0 && key <= SDLK_9) return '0' + uint32_t(key - SDLK_0);
    if (key >= SDLK_F1 && key <= SDLK_F12) return 0x70 + uint32_t(key - SDLK_F1);
    switch (key) {
        case SDLK_BACKSPACE: return 0x08;
        case SDLK_TAB: return 0x09;
        case SDLK_RETURN: return 0x0D;
        case SDLK_ESCAPE: return 0x1B;
        case SDLK_SPACE: return 0x20;
        case SDLK_LEFT: return 0x25;
        case SDLK_UP: return 0x26;
        case SDLK_RIGHT: return 0x27;
        case SDLK_DOWN: return 0x28;
        default: return 0;
    }
}

void PollInput(void (*deliver)(const InputEvent& event)) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) {
        switch (event.type) {
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                const uint32_t key = VirtualKey(event.key.keysym.sym);
                if (key == 0) break;
                deliver(InputEvent{
                    event.type == SDL_KEYDOWN ? InputEvent::kKeyDown : InputEvent::kKeyUp, key,
                    WindowOfId(event.key.windowID)});
                break;
            }
            case SDL_WINDOWEVENT:
                if (event.window.event == SDL_WINDOWEVENT_CLOSE) {
                    NativeWindow* window = WindowOfId(event.window.windowID);
                    if (window) deliver(InputEvent{InputEvent::kClose, 0, window});
                }
                break;
            // The session is asked to end (interrupt, last window closed): close the window
            // that has the keyboard, as its close box would.
            case SDL_QUIT: deliver(InputEvent{InputEvent::kClose, 0, nullptr}); break;
            default: break;
        }
    }
}

bool PrepareRenderer(Window* window, int width, int height) {
    if (!window->renderer) return false;
    if (!window->texture || window->textureWidth != width || window->textureHeight != height) {
        if (window->texture) SDL_DestroyTexture(window->texture);
        window->texture = SDL_CreateTexture(window->renderer, SDL_PIXELFORMAT_ARGB8888,
                                            SDL_TEXTUREACCESS_STREAMING, width, height);
        window->textureWidth = width;
        window->textureHeight = height;
        // The logical size scales the frame to the window and letterboxes the rest.
        SDL_RenderSetLogicalSize(window->renderer, width, height);
    }
    return window->texture != nullptr;
}

void ShowFrame(NativeWindow* native, const uint32_t* argb, int width, int height) {
    Window* window = Of(native);
    if (!PrepareRenderer(window, width, height)) return;
    SDL_UpdateTexture(window->texture, nullptr, argb, width * 4);
    SDL_SetRenderDrawColor(window->renderer, 0, 0, 0, 255);
    SDL_RenderClear(window->renderer);
    SDL_RenderCopy(window->renderer, window->texture, nullptr, nullptr);
    SDL_RenderPresent(window->renderer);
}

}  // namespace
}  // namespace platform::sdl

namespace platform {

const Backend& SdlBackend() {
    static const Backend backend = {
        "sdl",
        sdl::Open,
        sdl::Close,
        sdl::ScreenSize,
        sdl::DisplayModes,
        sdl::CreateNativeWindow,
        sdl::ShowNativeWindow,
        sdl::EnterFullScreen,
        sdl::DestroyNativeWindow,
        sdl::PollInput,
        sdl::ShowFrame,
    };
    return backend;
}

}  // namespace platform
