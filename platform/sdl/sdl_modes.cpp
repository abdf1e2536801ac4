// Display modes under SDL.
#include "platform/sdl/sdl_modes.h"

#include <SDL.h>

#include <algorithm>

namespace platform::sdl {

// Each SDL format the device can describe maps to its device format number. Any other format,
// SDL_PIXELFORMAT_UNKNOWN included, gives 0, and DisplayModes drops a mode with that result.
uint32_t FormatFromSdl(uint32_t sdlFormat) {
    switch (sdlFormat) {
        // 24 bits a pixel in either byte order: the device format describes the depth.
        case SDL_PIXELFORMAT_RGB24:
        case SDL_PIXELFORMAT_BGR24: return 20;     // R8G8B8
        case SDL_PIXELFORMAT_ARGB8888: return 21;  // A8R8G8B8
        case SDL_PIXELFORMAT_RGB888: return 22;    // X8R8G8B8
        case SDL_PIXELFORMAT_RGB565: return 23;    // R5G6B5
        case SDL_PIXELFORMAT_RGB555: return 24;    // X1R5G5B5
        case SDL_PIXELFORMAT_ARGB1555: return 25;  // A1R5G5B5
        case SDL_PIXELFORMAT_ARGB4444: return 26;  // A4R4G4B4
        case SDL_PIXELFORMAT_RGB444: return 30;    // X4R4G4B4
        default: return 0;
    }
}

// A size is skipped when either side is larger than the desktop: on an 800x600 desktop only
// 640x480 and 800x600 are added. A (size, format) pair the display already lists at any refresh
// rate is not added again, and the display's own modes stay first.
std::vector<DisplayMode> WithScalingModes(std::vector<DisplayMode> modes, uint32_t desktopWidth,
                                          uint32_t desktopHeight, uint32_t desktopRefreshRate) {
    const uint32_t sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
    const uint32_t formats[] = {22, 23};
    for (const auto& size : sizes) {
        if (size[0] > desktopWidth || size[1] > desktopHeight) continue;
        for (uint32_t format : formats) {
            const bool listed = std::any_of(modes.begin(), modes.end(), [&](const DisplayMode& m) {
                return m.width == size[0] && m.height == size[1] && m.format == format;
            });
            if (!listed) modes.push_back(DisplayMode{size[0], size[1], desktopRefreshRate, format});
        }
    }
    return modes;
}

}  // namespace platform::sdl
