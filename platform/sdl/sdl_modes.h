// Display modes under SDL: the display's own, in device format numbers, and the modes a
// scaling driver adds.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/backend.h"

namespace platform::sdl {

// The device format number of an SDL pixel format; 0 when it has none.
uint32_t FormatFromSdl(uint32_t sdlFormat);

// displayModes followed by 640x480, 800x600 and 1024x768 in X8R8G8B8 and R5G6B5 at the
// desktop's refresh rate, those that fit the desktop and are not listed already. A scaling
// driver runs these on any display by stretching the picture.
std::vector<DisplayMode> WithScalingModes(std::vector<DisplayMode> displayModes,
                                          uint32_t desktopWidth, uint32_t desktopHeight,
                                          uint32_t desktopRefreshRate);

}  // namespace platform::sdl
