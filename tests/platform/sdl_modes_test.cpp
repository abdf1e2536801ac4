// The display modes the SDL adapter offers beside the display's own.
#include "platform/sdl/sdl_modes.h"

#include <gtest/gtest.h>

namespace {

using platform::DisplayMode;

// Each mode becomes "WxH:format" followed by a space, trailing space included, so the expected
// strings compare exactly and in order. The third field of a mode is left out.
std::string Describe(const std::vector<DisplayMode>& modes) {
    std::string text;
    for (const DisplayMode& m : modes) {
        text += std::to_string(m.width) + "x" + std::to_string(m.height) + ":" +
                std::to_string(m.format) + " ";
    }
    return text;
}

struct ScalingCase {
    const char* name;
    std::vector<DisplayMode> display;
    uint32_t desktopWidth, desktopHeight;
    const char* expected;
};

class ScalingModes : public testing::TestWithParam<ScalingCase> {};

// Across the cases, the display's own modes come first. Then 640x480, 800x600 and 1024x768 are
// added in formats 22 and 23, but only those that fit the desktop and are not already listed. At
// 1024x600 the 1024x768 modes are left out, and at 320x240 nothing is added.
TEST_P(ScalingModes, FollowTheDisplaysOwnUpToTheDesktopSize) {
    const ScalingCase& c = GetParam();
    EXPECT_EQ(
        Describe(platform::sdl::WithScalingModes(c.display, c.desktopWidth, c.desktopHeight, 60)),
        c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScalingModes,
    testing::Values(
        ScalingCase{"LargeDesktop",
                    {{1920, 1080, 60, 22}},
                    1920,
                    1080,
                    "1920x1080:22 640x480:22 640x480:23 800x600:22 800x600:23 1024x768:22 "
                    "1024x768:23 "},
        ScalingCase{"DesktopOf800x600",
                    {{800, 600, 60, 22}},
                    800,
                    600,
                    "800x600:22 640x480:22 640x480:23 800x600:23 "},
        ScalingCase{"NarrowDesktop", {}, 1024, 600, "640x480:22 640x480:23 800x600:22 800x600:23 "},
        ScalingCase{"TinyDesktop", {{320, 240, 60, 23}}, 320, 240, "320x240:23 "}),
    [](const testing::TestParamInfo<ScalingCase>& info) { return std::string(info.param.name); });

// An unrecognised value such as 0 maps to 0.
TEST(SdlFormats, NameTheDeviceFormats) {
    EXPECT_EQ(platform::sdl::FormatFromSdl(0x16161804u), 22u);  // RGB888 (XRGB8888)
    EXPECT_EQ(platform::sdl::FormatFromSdl(0x15151002u), 23u);  // RGB565
    EXPECT_EQ(platform::sdl::FormatFromSdl(0), 0u);
}

}  // namespace
