// The demo's own picture against Mesa's: vantor-demo runs headless with a fixed clock and
// captures its one frame; the same 36 strips, recorded from the scene drawing into a fake
// device at the same clock reading, are drawn by Mesa (OSMesa, legacy GL) under the same
// matrices. Away from the edges of faces the two must agree to 3/255 in every channel.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "app/demo.h"
#include "platform/clock.h"
#include "platform/entry/png_capture.h"
#include "tests/app/test_folder.h"
#include "tests/scene/demo_process.h"
#include "tests/scene/fake_device.h"

// Mesa keeps some memory of every context past its destruction; under the leak checker
// that is Mesa's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

using scene_test::FakeDevice;
using scene_test::Picture;

constexpr int kWidth = 800, kHeight = 600;
// Gouraud colours may round differently by a little; an edge pixel may belong to either face.
constexpr int kChannelTolerance = 3;

// The draws of one frame at clock reading t, as the scene issues them.
std::vector<FakeDevice::Draw> SceneDraws(DWORD t) {
    platform::SetClockFixed(t);
    FakeDevice device;
    {
        Demo demo;
        demo.device = &device;
        demo.InitialiseScene();
        demo.RenderFrame();
    }
    platform::ResetClock();
    return device.draws;
}

// Draws the strips with Mesa. With faceIds every face (two triangles of a strip) is filled
// flat with its own number, 1 up, instead of the vertex colours.
Picture RenderWithMesa(const std::vector<FakeDevice::Draw>& draws, bool faceIds) {
    Picture picture;
    OSMesaContext context = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, nullptr);
    if (!context) return picture;
    std::vector<uint8_t> buffer(size_t(kWidth) * kHeight * 4);
    if (!OSMesaMakeCurrent(context, buffer.data(), GL_UNSIGNED_BYTE, kWidth, kHeight)) {
        OSMesaDestroyContext(context);
        return picture;
    }
    glViewport(0, 0, kWidth, kHeight);
    glDepthRange(0, 1);
    glClearColor(0, 0, 0, 1);
    glClearDepth(1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LEQUAL);
    // Front faces run clockwise on the screen, as in the device; GL's window y grows upwards
    // and so does the reading below, which keeps the sense of rotation.
    glEnable(GL_CULL_FACE);
    glFrontFace(GL_CW);
    glCullFace(GL_BACK);
    glDisable(GL_LIGHTING);
    glDisable(GL_DITHER);
    glShadeModel(faceIds ? GL_FLAT : GL_SMOOTH);

    // Our matrices are row-major for row vectors; loaded as GL's column-major arrays they are
    // the transposes GL needs for column vectors. After the projection, clip space is moved
    // to GL's: depth z' = 2z - w (the device's clip depth runs from 0 to w, GL's from -w to
    // w), and half a pixel right and down, since the device samples pixel (i, j) at (i, j)
    // and GL at (i + 0.5, j + 0.5).
    const float toGl[16] = {1,  0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 1.0f / kWidth, -1.0f / kHeight,
                            -1, 1};
    int face = 0;
    for (const FakeDevice::Draw& draw : draws) {
        glMatrixMode(GL_PROJECTION);
        glLoadMatrixf(toGl);
        glMultMatrixf(&draw.projection._11);
        glMatrixMode(GL_MODELVIEW);
        glLoadMatrixf(&draw.view._11);
        glMultMatrixf(&draw.world._11);
        glBegin(GL_TRIANGLE_STRIP);
        for (size_t k = 0; k < draw.strip.size(); ++k) {
            const BlockVertex& v = draw.strip[k];
            if (faceIds) {
                // Flat shading takes the colour of a triangle's last vertex.
                const int id = face + 1 + (k >= 2 ? int(k - 2) / 2 : 0);
                glColor4ub(GLubyte(id), 0, 0, 255);
            } else {
                glColor4ub(GLubyte(v.diffuse >> 16), GLubyte(v.diffuse >> 8), GLubyte(v.diffuse),
                           GLubyte(v.diffuse >> 24));
            }
            glVertex3f(v.x, v.y, v.z);
        }
        glEnd();
        face += int(draw.strip.size() - 2) / 2;
    }
    glFinish();
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, buffer.data());
    OSMesaMakeCurrent(nullptr, nullptr, 0, 0, 0);
    OSMesaDestroyContext(context);

    picture.width = kWidth;
    picture.height = kHeight;
    picture.argb.resize(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y) {
        const uint8_t* row = buffer.data() + size_t(kHeight - 1 - y) * kWidth * 4;  // bottom up
        for (int x = 0; x < kWidth; ++x) {
            const uint8_t* p = row + x * 4;
            picture.argb[size_t(y) * kWidth + size_t(x)] =
                0xFF000000u | uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return picture;
}

int ChannelDifference(uint32_t a, uint32_t b) {
    int most = 0;
    for (int shift = 0; shift < 24; shift += 8)
        most = std::max(most, std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)));
    return most;
}

// A pixel whose 3 x 3 neighbourhood touches more than one face (or a face and the
// background).
bool IsEdge(const Picture& faces, int x, int y) {
    const uint32_t own = faces.At(x, y);
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            const int nx = x + dx, ny = y + dy;
            if (nx < 0 || ny < 0 || nx >= faces.width || ny >= faces.height) continue;
            if (faces.At(nx, ny) != own) return true;
        }
    }
    return false;
}

struct Comparison {
    int facePixels = 0;         // covered by some face in Mesa's picture
    int edgePixels = 0;         // next to a change of face
    int differingEdge = 0;      // edge pixels beyond the tolerance
    int differingInterior = 0;  // other pixels beyond the tolerance: a fault
    int largestInterior = 0;    // largest channel difference away from the edges
    Picture map;                // grey: edge; white: differing edge; red: differing interior
};

Comparison Compare(const Picture& ours, const Picture& mesa, const Picture& faces) {
    Comparison c;
    c.map = mesa;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            const bool edge = IsEdge(faces, x, y);
            const int difference = ChannelDifference(ours.At(x, y), mesa.At(x, y));
            const bool differs = difference > kChannelTolerance;
            uint32_t& mark = c.map.argb[size_t(y) * kWidth + size_t(x)];
            mark = 0xFF000000u;
            if ((faces.At(x, y) & 0xFFFFFF) != 0) ++c.facePixels;
            if (edge) {
                ++c.edgePixels;
                mark = differs ? 0xFFFFFFFFu : 0xFF404040u;
                if (differs) ++c.differingEdge;
            } else {
                c.largestInterior = std::max(c.largestInterior, difference);
                if (differs) {
                    ++c.differingInterior;
                    mark = 0xFFFF0000u;
                }
            }
        }
    }
    return c;
}

class AgainstMesa : public testing::TestWithParam<DWORD> {};

TEST_P(AgainstMesa, TheDemoDrawsTheSameFacesInTheSameColours) {
    const DWORD clock = GetParam();
    TestFolder folder;
    const pid_t demo = scene_test::StartProgram(VANTOR_DEMO_PATH,
                                                {"--headless", "--clock-ms", std::to_string(clock),
                                                 "--frames", "1", "--capture", "frame.png"},
                                                folder.Path(), {}, "demo");
    ASSERT_EQ(scene_test::WaitProgram(demo), 0) << scene_test::ReadAll(folder.Path() + "/demo.err");
    Picture ours;
    ASSERT_TRUE(scene_test::ReadPng(folder.Path() + "/frame.png", &ours));
    ASSERT_EQ(ours.width, kWidth);
    ASSERT_EQ(ours.height, kHeight);

    const std::vector<FakeDevice::Draw> draws = SceneDraws(clock);
    ASSERT_EQ(draws.size(), 36u);
    const Picture mesa = RenderWithMesa(draws, false);
    const Picture faces = RenderWithMesa(draws, true);
    ASSERT_EQ(mesa.width, kWidth) << "OSMesa could not make a context";

    const Comparison c = Compare(ours, mesa, faces);
    // The pictures stay for a look: ours, Mesa's and the map of differences.
    const std::string stem = std::string(VANTOR_SCENE_PICTURES) + "/clock-" + std::to_string(clock);
    std::filesystem::create_directories(VANTOR_SCENE_PICTURES);
    std::string error;
    platform::WritePng(stem + "-demo.png", ours.argb.data(), kWidth, kHeight, &error);
    platform::WritePng(stem + "-mesa.png", mesa.argb.data(), kWidth, kHeight, &error);
    platform::WritePng(stem + "-differences.png", c.map.argb.data(), kWidth, kHeight, &error);
    std::printf(
        "clock %u: %d face pixels, %d edge pixels, %d of them differ; %d differ inside "
        "faces (largest channel difference there %d); pictures: %s-*.png\n",
        clock, c.facePixels, c.edgePixels, c.differingEdge, c.differingInterior, c.largestInterior,
        stem.c_str());

    EXPECT_GT(c.facePixels, 20000) << "the glyphs are missing";
    EXPECT_EQ(c.differingInterior, 0);
    // Both follow the top-left fill rule, so an edge pixel differs only where a sample lies
    // within rounding of an edge; many would mean a shifted or misshapen picture.
    EXPECT_LE(c.differingEdge, c.edgePixels / 100);
}

INSTANTIATE_TEST_SUITE_P(Clock, AgainstMesa, testing::Values(0u, 1000u, 12345u),
                         [](const testing::TestParamInfo<DWORD>& info) {
                             return "At" + std::to_string(info.param) + "ms";
                         });

// At clock 0 the world is the identity: the camera faces the near sides of the three
// glyphs, the first on the left. Near faces are shades of pure red (their vertex colours).
TEST(AgainstMesaAtClockZero, TheNearFacesOfTheThreeGlyphsSideBySide) {
    TestFolder folder;
    const pid_t demo = scene_test::StartProgram(
        VANTOR_DEMO_PATH, {"--headless", "--clock-ms", "0", "--frames", "1", "--capture", "f.png"},
        folder.Path(), {}, "demo");
    ASSERT_EQ(scene_test::WaitProgram(demo), 0);
    Picture ours;
    ASSERT_TRUE(scene_test::ReadPng(folder.Path() + "/f.png", &ours));
    // Centres of near faces, projected by hand (x' = 400 + 400 x 2.4142 x / (z + 100),
    // y' = 300 - 300 x 2.4142 y / (z + 100)): the first glyph's bottom bar (-20, -15, -5),
    // the second's left stroke (-5, 0, 7.5), the third's middle bar (20, 0, 7.5).
    const int centres[3][2] = {{197, 414}, {355, 300}, {580, 300}};
    for (const auto& [x, y] : centres) {
        const uint32_t p = ours.At(x, y);
        EXPECT_EQ(p & 0xFFFF, 0u) << "at " << x << ", " << y;
        EXPECT_GE((p >> 16) & 0xFF, 55u) << "at " << x << ", " << y;
    }
    // Between the glyphs and around them: black.
    for (const auto& [x, y] : {std::pair{20, 20}, {320, 300}, {480, 150}, {700, 500}})
        EXPECT_EQ(ours.At(x, y), 0xFF000000u) << "at " << x << ", " << y;
}

}  // namespace
