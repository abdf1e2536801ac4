// The scene: the twelve blocks in their slots with their buffers written as they are placed,
// the world transform read from the clock, the fixed camera and projection, one frame's
// device calls, and a block that cannot be allocated.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "app/demo.h"
#include "math/math_tolerances.h"
#include "platform/clock.h"
#include "tests/app/test_folder.h"
#include "tests/scene/fake_device.h"

// Nothrow allocations can be made to fail: the n-th one after arming returns null.
namespace {
int g_failNothrowAt = 0;
int g_nothrowCount = 0;
}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (g_failNothrowAt > 0 && ++g_nothrowCount == g_failNothrowAt) return nullptr;
    return ::operator new(size);
}
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }

namespace {

using scene_test::FakeDevice;
using scene_test::FakeVertexBuffer;

struct Box {
    float x0, x1, y0, y1, z0, z1;
    bool operator==(const Box&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
    return out << "x " << b.x0 << ".." << b.x1 << ", y " << b.y0 << ".." << b.y1 << ", z " << b.z0
               << ".." << b.z1;
}

Box Bounds(const std::vector<BlockVertex>& v) {
    Box b = {v[0].x, v[0].x, v[0].y, v[0].y, v[0].z, v[0].z};
    for (const BlockVertex& p : v) {
        b.x0 = std::min(b.x0, p.x), b.x1 = std::max(b.x1, p.x);
        b.y0 = std::min(b.y0, p.y), b.y1 = std::max(b.y1, p.y);
        b.z0 = std::min(b.z0, p.z), b.z1 = std::max(b.z1, p.z);
    }
    return b;
}

// In order of creation: the slot, the box after the block's first call, and the final box.
struct Placed {
    int slot;
    Box afterFirstCall, final;
};
const Placed kLayout[12] = {
    {0, {-25, -15, -20, -10, -5, 5}, {-30, -10, -20, -10, -5, 5}},
    {1, {-32.5f, -22.5f, -5, 5, -5, 5}, {-30, -25, -10, 10, -5, 5}},
    {2, {-25, -15, 10, 20, -5, 5}, {-30, -10, 10, 20, -5, 5}},
    {3, {-2.5f, 2.5f, -12.5f, 12.5f, -2.5f, 2.5f}, {-7.5f, -2.5f, -12.5f, 12.5f, 7.5f, 12.5f}},
    {4, {-2.5f, 2.5f, -12.5f, 12.5f, -2.5f, 2.5f}, {2.5f, 7.5f, -12.5f, 12.5f, 7.5f, 12.5f}},
    {5, {-2.5f, 2.5f, -2.5f, 2.5f, -2.5f, 2.5f}, {-2.5f, 2.5f, 7.5f, 12.5f, 7.5f, 12.5f}},
    {11, {-2.5f, 2.5f, -2.5f, 2.5f, -2.5f, 2.5f}, {-2.5f, 2.5f, -2.5f, 2.5f, 7.5f, 12.5f}},
    {6, {-10, 10, -2.5f, 2.5f, -2.5f, 2.5f}, {10, 30, 7.5f, 12.5f, 7.5f, 12.5f}},
    {7, {-10, 10, -2.5f, 2.5f, -2.5f, 2.5f}, {10, 30, -2.5f, 2.5f, 7.5f, 12.5f}},
    {8, {-10, 10, -2.5f, 2.5f, -2.5f, 2.5f}, {10, 30, -12.5f, -7.5f, 7.5f, 12.5f}},
    {9, {-2.5f, 2.5f, -2.5f, 2.5f, -2.5f, 2.5f}, {10, 15, 2.5f, 7.5f, 7.5f, 12.5f}},
    {10, {-2.5f, 2.5f, -2.5f, 2.5f, -2.5f, 2.5f}, {25, 30, -7.5f, -2.5f, 7.5f, 12.5f}},
};

TEST(SceneLayout, TwelveBlocksInTheirSlotsEachBufferWrittenThrice) {
    FakeDevice device;
    Demo demo;
    demo.device = &device;
    EXPECT_TRUE(demo.InitialiseScene());
    ASSERT_EQ(device.buffers.size(), 12u);
    for (int created = 0; created < 12; ++created) {
        const Placed& p = kLayout[created];
        const FakeVertexBuffer& buffer = *device.buffers[created];
        SCOPED_TRACE("block created " + std::to_string(created + 1));
        ASSERT_NE(demo.blocks[p.slot], nullptr);
        EXPECT_EQ(demo.blocks[p.slot]->vertexBuffer, &buffer);
        ASSERT_EQ(buffer.writes.size(), 3u);
        EXPECT_EQ(Bounds(buffer.writes[0]), (Box{-5, 5, -5, 5, -5, 5}));
        EXPECT_EQ(Bounds(buffer.writes[1]), p.afterFirstCall);
        EXPECT_EQ(Bounds(buffer.writes[2]), p.final);
    }
}

// ---- The world transform from three scripted clock readings

DWORD g_readings[3];
int g_reads = 0;
DWORD ScriptedClock() { return g_readings[g_reads++ % 3]; }

struct ReferenceMatrix {
    double m[4][4];
};

ReferenceMatrix Product(const ReferenceMatrix& a, const ReferenceMatrix& b) {
    ReferenceMatrix r = {};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            for (int k = 0; k < 4; ++k) r.m[i][j] += a.m[i][k] * b.m[k][j];
    return r;
}

// Rotation about axis 0 (X), 1 (Y) or 2 (Z) for row vectors: X turns +y toward +z, Y turns
// +z toward +x, Z turns +x toward +y.
ReferenceMatrix Rotation(int axis, double angle) {
    ReferenceMatrix r = {};
    for (int i = 0; i < 4; ++i) r.m[i][i] = 1;
    const int a = (axis + 1) % 3, b = (axis + 2) % 3;
    r.m[a][a] = r.m[b][b] = std::cos(angle);
    r.m[a][b] = std::sin(angle);
    r.m[b][a] = -std::sin(angle);
    return r;
}

struct WorldCase {
    const char* name;
    DWORD readings[3];  // the clock for X, Y and Z, read in that order
};

void PrintTo(const WorldCase& c, std::ostream* out) { *out << c.name; }

class WorldTransform : public testing::TestWithParam<WorldCase> {
  protected:
    void TearDown() override { platform::ResetClock(); }
};

// Against exact rotations of (t mod 43366) / 600, / 300 and / 250 radians; the float rates
// and single-precision angles of up to 174 rad leave about 2e-5.
TEST_P(WorldTransform, TurnsAboutXThenYThenZByTheClock) {
    const WorldCase& c = GetParam();
    std::copy(c.readings, c.readings + 3, g_readings);
    g_reads = 0;
    platform::SetClockSource(ScriptedClock);
    FakeDevice device;
    Demo demo;
    demo.device = &device;
    demo.BuildWorldTransform();
    EXPECT_EQ(g_reads, 3) << "one clock read per axis";
    EXPECT_EQ(device.calls.front(), "SetTransform(256)");

    const double rates[3] = {600, 300, 250};
    ReferenceMatrix expected = Rotation(0, (c.readings[0] % 43366u) / rates[0]);
    expected = Product(expected, Rotation(1, (c.readings[1] % 43366u) / rates[1]));
    expected = Product(expected, Rotation(2, (c.readings[2] % 43366u) / rates[2]));
    const float* world = &device.world._11;
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(world[i], expected.m[i / 4][i % 4], 6e-5) << "element " << i;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, WorldTransform,
    testing::Values(WorldCase{"OnlyX", {1000, 0, 0}}, WorldCase{"OnlyY", {0, 1000, 0}},
                    WorldCase{"OnlyZ", {0, 0, 1000}},
                    WorldCase{"LargestRemainder", {43365, 43365, 43365}},
                    WorldCase{"NeighbouringMilliseconds", {12345, 12346, 12347}},
                    WorldCase{"Wrapped", {0xFFFFFFFFu, 43366u * 99000u + 777u, 43366u + 5u}}),
    [](const testing::TestParamInfo<WorldCase>& info) { return info.param.name; });

TEST(WorldTransformEdges, AClockAtMultiplesOf43366GivesExactlyTheIdentity) {
    const DWORD readings[3] = {0, 43366, 43366u * 99039u};
    std::copy(readings, readings + 3, g_readings);
    g_reads = 0;
    platform::SetClockSource(ScriptedClock);
    FakeDevice device;
    Demo demo;
    demo.device = &device;
    demo.BuildWorldTransform();
    platform::ResetClock();
    const Mat4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_EQ((&device.world._11)[i], (&identity._11)[i]) << i;
}

TEST(CameraTransforms, ViewFromZMinus100AndASquarePerspectiveFrom1To500) {
    FakeDevice device;
    Demo demo;
    demo.device = &device;
    demo.BuildViewTransform();
    demo.BuildProjectionTransform();
    const std::vector<std::string> calls = {"SetTransform(2)", "SetTransform(3)"};
    EXPECT_EQ(device.calls, calls);
    // Exactly so with the portable normalisation; the other sets within what the header
    // states for the look-at under any of them (the x86 tier's normaliser: 23 ulps), in units
    // of the largest component, 100.
    double lookAtUlps = 0;
    for (MathSet set : kAllMathSets)
        lookAtUlps = std::max(lookAtUlps, MathToleranceFor("Mat4LookAtLeft", set).ulps);
    const double within = lookAtUlps * std::ldexp(1.0, std::ilogb(100.0f) - 23);
    const Mat4 view = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 100, 1};
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&device.view._11)[i], (&view._11)[i], within) << i;
    // cot(pi/8) = 2.4142136, 500 / 499 = 1.002004.
    const Mat4 projection = {
        2.4142134f, 0, 0, 0, 0, 2.4142134f, 0, 0, 0, 0, 500.0f / 499, 1, 0, 0, -500.0f / 499, 0};
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR((&device.projection._11)[i], (&projection._11)[i], 3e-7) << i;
}

// ---- One frame

// Buffers are numbered in order of creation; slot 11 holds the seventh.
const int kBufferOfSlot[12] = {1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 12, 7};

TEST(SceneFrame, TransformsThenTheTwelveBlocksInSlotOrder) {
    platform::SetClockFixed(1000);
    FakeDevice device;
    {
        Demo demo;
        demo.device = &device;
        demo.InitialiseScene();
        device.calls.clear();
        demo.RenderFrame();
        std::vector<std::string> expected = {"Clear", "BeginScene", "SetTransform(256)",
                                             "SetTransform(2)", "SetTransform(3)"};
        for (int slot = 0; slot < 12; ++slot) {
            expected.push_back("SetStreamSource(0, buffer " + std::to_string(kBufferOfSlot[slot]) +
                               ", 16)");
            expected.insert(expected.end(), {"SetVertexShader(0x42)", "DrawPrimitive(5, 0, 2)",
                                             "DrawPrimitive(5, 4, 8)", "DrawPrimitive(5, 14, 2)"});
        }
        expected.insert(expected.end(), {"EndScene", "Present"});
        EXPECT_EQ(device.calls, expected);
        device.calls.clear();
    }
    platform::ResetClock();
    // The Demo deletes its blocks, releasing each buffer, and then releases the device.
    for (const auto& buffer : device.buffers) EXPECT_EQ(buffer->references, 0);
    EXPECT_EQ(device.calls, std::vector<std::string>{"Release"});
}

TEST(SceneFailures, ABlockThatCannotBeAllocatedLeavesItsSlotEmptyAndIsLogged) {
    TestFolder folder;
    FakeDevice device;
    Demo demo;
    demo.StartLog();
    demo.device = &device;
    g_nothrowCount = 0;
    g_failNothrowAt = 5;  // the fifth block, slot 4
    const bool initialised = demo.InitialiseScene();
    g_failNothrowAt = 0;
    EXPECT_TRUE(initialised);
    for (int slot = 0; slot < 12; ++slot) EXPECT_EQ(demo.blocks[slot] == nullptr, slot == 4);
    EXPECT_EQ(device.buffers.size(), 11u);
    EXPECT_EQ(ReadLines(folder.Path() + "/log.txt"),
              std::vector<std::string>{"Unable to create the block of slot 4."});

    demo.RenderFrame();
    EXPECT_EQ(device.draws.size(), 33u);
    EXPECT_EQ(demo.frameCount, 1u);
}

TEST(SceneFailures, BlocksWithoutBuffersDrawNothingAndTheFrameIsStillCounted) {
    FakeDevice device;
    device.failCreate = true;
    Demo demo;
    demo.device = &device;
    EXPECT_TRUE(demo.InitialiseScene());
    for (Block* block : demo.blocks) {
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->vertexBuffer, nullptr);
    }
    device.calls.clear();
    demo.RenderFrame();
    EXPECT_TRUE(device.draws.empty());
    EXPECT_EQ(device.calls.size(), 7u);  // clear, begin, three transforms, end, present
    EXPECT_EQ(demo.frameCount, 1u);
}

}  // namespace
