// The demo as a user sees it: in a real window on an X server (Xvfb), the screen shows the
// spinning glyphs, and releasing Escape in the window ends the run with exit code 0 and the
// whole log.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

#include "platform/entry/png_capture.h"
#include "tests/app/test_folder.h"
#include "tests/scene/demo_process.h"
#include "tests/scene/screen_shot.h"

namespace {

using scene_test::Picture;
using namespace std::chrono_literals;

using test_support::FindOnPath;
using test_support::XServer;

int ColouredPixels(const Picture& p) {
    int count = 0;
    for (uint32_t pixel : p.argb) count += (pixel & 0xFFFFFF) != 0;
    return count;
}

// Xvfb with the demo in a window on it: the programs found, the server started.
class DemoOnADisplay : public testing::Test {
  protected:
    void SetUp() override {
        const std::string xvfb = FindOnPath("Xvfb");
        if (xvfb.empty()) GTEST_SKIP() << "Xvfb is not installed";
        xdotool_ = FindOnPath("xdotool");
        ASSERT_FALSE(xdotool_.empty()) << "xdotool is needed beside Xvfb (tools/install-deps)";
        // The screen is the size of the demo's display, so the frame fills it pixel for pixel.
        server_ = std::make_unique<XServer>(xvfb, "800x600x24");
        ASSERT_FALSE(server_->Display().empty()) << "Xvfb did not start";
        // Under the leak checker, leaks of the display libraries that SDL loads and unloads
        // cannot be told from ours; the headless runs check our code for leaks.
        const char* asan = getenv("ASAN_OPTIONS");
        environment_ = {"DISPLAY=" + server_->Display(), "WAYLAND_DISPLAY",
                        "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
    }

    // Starts the demo in folder_ and waits until its window is shown.
    pid_t StartDemo(const std::vector<std::string>& args) {
        const pid_t demo =
            scene_test::StartProgram(VANTOR_DEMO_PATH, args, folder_.Path(), environment_, "demo");
        const pid_t search = scene_test::StartProgram(
            xdotool_, {"search", "--sync", "--onlyvisible", "--class", "^Corvane 4$"},
            folder_.Path(), environment_, "search");
        EXPECT_EQ(scene_test::WaitProgram(search), 0) << "no window was shown";
        return demo;
    }

    // The first screen shot for which done() holds, or the last one after 30 s.
    template <typename Done>
    Picture ScreenWhen(Done done) {
        Picture screen;
        const auto deadline = std::chrono::steady_clock::now() + 30s;
        do {
            std::this_thread::sleep_for(100ms);
            screen = scene_test::ScreenShot(server_->Display());
        } while (!done(screen) && std::chrono::steady_clock::now() < deadline);
        return screen;
    }

    // Gives the window the keyboard and presses and releases Escape; the demo's exit code.
    int ReleaseEscape(pid_t demo) {
        const pid_t keys = scene_test::StartProgram(
            xdotool_,
            {"search", "--sync", "--onlyvisible", "--class", "^Corvane 4$", "windowfocus", "--sync",
             "%1", "key", "--delay", "50", "Escape"},
            folder_.Path(), environment_, "keys");
        EXPECT_EQ(scene_test::WaitProgram(keys), 0)
            << scene_test::ReadAll(folder_.Path() + "/keys.err");
        return scene_test::WaitProgram(demo);
    }

    TestFolder folder_;
    std::string xdotool_;
    std::unique_ptr<XServer> server_;
    std::vector<std::string> environment_;
};

TEST_F(DemoOnADisplay, TheWindowShowsTheGlyphsAndEscapeEndsTheRun) {
    // The same frame drawn headless, to hold the screen against.
    TestFolder headlessFolder;
    const pid_t headless = scene_test::StartProgram(
        VANTOR_DEMO_PATH,
        {"--headless", "--clock-ms", "0", "--frames", "1", "--capture", "frame.png"},
        headlessFolder.Path(), {}, "demo");
    ASSERT_EQ(scene_test::WaitProgram(headless), 0);
    Picture expected;
    ASSERT_TRUE(scene_test::ReadPng(headlessFolder.Path() + "/frame.png", &expected));

    // A fixed clock keeps the glyphs still, so the screen can be compared.
    const pid_t demo = StartDemo({"--clock-ms", "0", "--capture", "window.png"});
    const Picture screen =
        ScreenWhen([&](const Picture& p) { return ColouredPixels(p) >= ColouredPixels(expected); });
    std::filesystem::create_directories(VANTOR_SCENE_PICTURES);
    const std::string shot = std::string(VANTOR_SCENE_PICTURES) + "/display-screen.png";
    std::string error;
    if (!screen.argb.empty())
        platform::WritePng(shot, screen.argb.data(), screen.width, screen.height, &error);
    std::printf("the screen of the X server: %s\n", shot.c_str());
    EXPECT_EQ(ReleaseEscape(demo), 0) << scene_test::ReadAll(folder_.Path() + "/demo.err");

    // The screen is the frame, pixel for pixel.
    ASSERT_EQ(screen.width, expected.width);
    ASSERT_EQ(screen.height, expected.height);
    int differing = 0;
    for (size_t i = 0; i < screen.argb.size(); ++i) differing += screen.argb[i] != expected.argb[i];
    EXPECT_EQ(differing, 0) << "pixels of the screen unlike the headless frame";
    // So is the window's own capture of its last frame.
    Picture captured;
    ASSERT_TRUE(scene_test::ReadPng(folder_.Path() + "/window.png", &captured));
    EXPECT_TRUE(captured.argb == expected.argb);

    bool wellFormed = false;
    const std::vector<std::string> log = ReadLines(folder_.Path() + "/log.txt", &wellFormed);
    EXPECT_TRUE(wellFormed);
    ASSERT_EQ(log.size(), 10u);
    EXPECT_EQ(log[0], "InitialiseD3D Started...");
    EXPECT_EQ(log[3], "InitialiseD3D Finished OK");
    EXPECT_EQ(log[4], "Statistics:");
    EXPECT_EQ(log[5], "\tStart Time (ms): 0");
    EXPECT_EQ(log[8].rfind("\tTotal Frame Count: ", 0), 0u);
    EXPECT_NE(log[8], "\tTotal Frame Count: 0");
}

// On the system clock the picture keeps changing.
TEST_F(DemoOnADisplay, OnTheRealClockTheGlyphsSpin) {
    const pid_t demo = StartDemo({});
    const Picture first = ScreenWhen([](const Picture& p) { return ColouredPixels(p) > 10000; });
    const Picture later = ScreenWhen(
        [&](const Picture& p) { return ColouredPixels(p) > 10000 && p.argb != first.argb; });
    EXPECT_GT(ColouredPixels(first), 10000) << "no glyphs on the screen";
    EXPECT_TRUE(later.argb != first.argb) << "the picture stood still";
    EXPECT_EQ(ReleaseEscape(demo), 0) << scene_test::ReadAll(folder_.Path() + "/demo.err");
}

}  // namespace
