// The demo's own picture against Mesa's: vantor-demo runs headless with a fixed clock and
// captures its one frame; Mesa (OSMesa, legacy GL) draws the scene as the oracle describes
// it, worked out in double precision from the same clock reading with nothing taken from the
// application. So the whole chain, from the clock through the blocks, the transforms and the
// math library to the device's pixels, is held against an independent picture. Away from the
// edges of faces the two must agree to 3/255 in every channel.
#include <GL/gl.h>
#include <GL/osmesa.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "platform/entry/png_capture.h"
#include "tests/app/test_folder.h"
#include "tests/scene/demo_process.h"
#include "tests/support/scene_oracle.h"

// Mesa keeps some memory of every context past its destruction; under the leak checker
// that is Mesa's, not ours.
extern "C" const char* __lsan_default_suppressions() { return "leak:libOSMesa.so\n"; }

namespace {

using scene_test::Picture;

constexpr int kWidth = 800, kHeight = 600;
// Gouraud colours may round differently by a little; an edge pixel may belong to either face.
constexpr int kChannelTolerance = 3;

// Draws the oracle's scene at clock reading t with Mesa: the twelve boxes in slot order, each
// as its three strips. With faceIds every face (two triangles of a strip) is filled flat with
// its own number, 1 up, instead of the vertex colours.
Picture RenderWithMesa(uint32_t t, bool faceIds) {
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

    // The oracle's matrices are row by row for row vectors; loaded as GL's column-major arrays
    // they are the transposes GL needs for column vectors. After the projection, clip space is
    // moved to GL's: depth z' = 2z - w (the device's clip depth runs from 0 to w, GL's from -w
    // to w), and half a pixel right and down, since the device samples pixel (i, j) at (i, j)
    // and GL at (i + 0.5, j + 0.5).
    const scene_oracle::Matrix toGl = {
        {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 2, 0}, {1.0 / kWidth, -1.0 / kHeight, -1, 1}}};
    const scene_oracle::Matrix projection = scene_oracle::Projection();
    const scene_oracle::Matrix worldView =
        scene_oracle::Multiply(scene_oracle::World(t), scene_oracle::View());
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixd(&toGl.m[0][0]);
    glMultMatrixd(&projection.m[0][0]);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixd(&worldView.m[0][0]);
    int face = 0;
    for (const scene_oracle::Box& box : scene_oracle::kBoxes) {
        for (const scene_oracle::Strip& strip : scene_oracle::kStrips) {
            glBegin(GL_TRIANGLE_STRIP);
            for (int k = 0; k < strip.triangles + 2; ++k) {
                const scene_oracle::Vertex v = scene_oracle::BoxVertex(box, strip.first + k);
                if (faceIds) {
                    // Flat shading takes the colour of a triangle's last vertex.
                    const int id = face + 1 + (k >= 2 ? (k - 2) / 2 : 0);
                    glColor4ub(GLubyte(id), 0, 0, 255);
                } else {
                    glColor4ub(GLubyte(v.argb >> 16), GLubyte(v.argb >> 8), GLubyte(v.argb),
                               GLubyte(v.argb >> 24));
                }
                glVertex3d(v.x, v.y, v.z);
            }
            glEnd();
            face += strip.triangles / 2;
        }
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

// The demo's headless frame at clock (ms), as its --capture writes it.
void CaptureDemoFrame(uint32_t clock, Picture* picture) {
    TestFolder folder;
    const pid_t demo = scene_test::StartProgram(VANTOR_DEMO_PATH,
                                                {"--headless", "--clock-ms", std::to_string(clock),
                                                 "--frames", "1", "--capture", "frame.png"},
                                                folder.Path(), {}, "demo");
    ASSERT_EQ(scene_test::WaitProgram(demo), 0) << scene_test::ReadAll(folder.Path() + "/demo.err");
    ASSERT_TRUE(scene_test::ReadPng(folder.Path() + "/frame.png", picture));
}

// Test names after the clock reading: "At1000ms".
std::string ClockName(const testing::TestParamInfo<uint32_t>& info) {
    return "At" + std::to_string(info.param) + "ms";
}

class AgainstMesa : public testing::TestWithParam<uint32_t> {};

TEST_P(AgainstMesa, TheDemoDrawsTheSameFacesInTheSameColours) {
    const uint32_t clock = GetParam();
    Picture ours;
    ASSERT_NO_FATAL_FAILURE(CaptureDemoFrame(clock, &ours));
    ASSERT_EQ(ours.width, kWidth);
    ASSERT_EQ(ours.height, kHeight);

    const Picture mesa = RenderWithMesa(clock, false);
    const Picture faces = RenderWithMesa(clock, true);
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

INSTANTIATE_TEST_SUITE_P(Clock, AgainstMesa, testing::Values(0u, 1000u, 12345u, 43365u), ClockName);

// The same frame drawn by a build for another processor (the ARM64 build's captures, which
// tools/test-arm64 leaves in build-arm64/captures/clock-<T>.png) against this build's: the
// same faces, and differences only on edge pixels, stated as against Mesa. Runs where
// VANTOR_OTHER_CAPTURES names the folder of those captures.
class AgainstOtherBuild : public testing::TestWithParam<uint32_t> {};

TEST_P(AgainstOtherBuild, TheSameFacesDifferingOnlyOnEdges) {
    const char* other = std::getenv("VANTOR_OTHER_CAPTURES");
    if (other == nullptr || other[0] == '\0')
        GTEST_SKIP() << "VANTOR_OTHER_CAPTURES names no folder of another build's captures";
    const uint32_t clock = GetParam();
    Picture ours, theirs;
    ASSERT_NO_FATAL_FAILURE(CaptureDemoFrame(clock, &ours));
    const std::string theirPath = std::string(other) + "/clock-" + std::to_string(clock) + ".png";
    ASSERT_TRUE(scene_test::ReadPng(theirPath, &theirs)) << "cannot read " << theirPath;
    ASSERT_EQ(theirs.width, kWidth);
    ASSERT_EQ(theirs.height, kHeight);
    const Picture faces = RenderWithMesa(clock, true);
    ASSERT_EQ(faces.width, kWidth) << "OSMesa could not make a context";

    const Comparison c = Compare(theirs, ours, faces);
    int identical = 0;
    for (size_t i = 0; i < ours.argb.size(); ++i) identical += ours.argb[i] == theirs.argb[i];
    const std::string stem =
        std::string(VANTOR_SCENE_PICTURES) + "/other-build-clock-" + std::to_string(clock);
    std::filesystem::create_directories(VANTOR_SCENE_PICTURES);
    std::string error;
    platform::WritePng(stem + "-differences.png", c.map.argb.data(), kWidth, kHeight, &error);
    std::printf(
        "clock %u: %s against this build: %d of %d pixels identical; %d face pixels, %d edge "
        "pixels, %d of them differ; %d differ inside faces (largest channel difference there "
        "%d); map: %s-differences.png\n",
        clock, theirPath.c_str(), identical, kWidth * kHeight, c.facePixels, c.edgePixels,
        c.differingEdge, c.differingInterior, c.largestInterior, stem.c_str());

    EXPECT_GT(c.facePixels, 20000) << "the glyphs are missing";
    EXPECT_EQ(c.differingInterior, 0);
    EXPECT_LE(c.differingEdge, c.edgePixels / 100);
}

INSTANTIATE_TEST_SUITE_P(Clock, AgainstOtherBuild, testing::Values(0u, 1000u, 12345u), ClockName);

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
