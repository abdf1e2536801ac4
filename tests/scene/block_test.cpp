// Block: the vertex table of fresh, resized and moved blocks, the device calls of Render,
// the winding of every drawn triangle, and blocks whose buffer fails them.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "tests/scene/fake_device.h"

namespace {

using scene_test::FakeDevice;
using scene_test::FakeVertexBuffer;

// The vertex table by corner: x at the left or right, y at the bottom or top, z near or far.
struct Corner {
    // Each letter picks one end of an axis from the case's Extents, so one table serves every box
    // size and position; the colour is compared exactly.
    char x, y, z;
    uint32_t diffuse;
};
// The order is the one Block writes into its buffer, vertex by vertex, and the Render test's draw
// calls rely on it: vertices 0 to 3, 4 to 13 and 14 to 17 form the three strips.
const Corner kTable[18] = {
    {'l', 't', 'n', 0xFF0000FF}, {'l', 't', 'f', 0xFF0000FF}, {'r', 't', 'n', 0xFF000037},
    {'r', 't', 'f', 0xFF0000FA}, {'l', 'b', 'n', 0xFFFF0000}, {'l', 't', 'n', 0xFFFF0000},
    {'r', 'b', 'n', 0xFF370000}, {'r', 't', 'n', 0xFFFF0000}, {'r', 'b', 'f', 0xFF0000FF},
    {'r', 't', 'f', 0xFF0000FF}, {'l', 'b', 'f', 0xFF140000}, {'l', 't', 'f', 0xFFFF0000},
    {'l', 'b', 'n', 0xFFFF0000}, {'l', 't', 'n', 0xFFFF0000}, {'r', 'b', 'n', 0xFF0000FF},
    {'r', 'b', 'f', 0xFF0000FF}, {'l', 'b', 'n', 0xFF000019}, {'l', 'b', 'f', 0xFF000019},
};

// The box's bounds on each axis that a case expects, in the order the Corner letters select them.
struct Extents {
    float left, right, bottom, top, nearZ, farZ;
};

// One parameterised case: the calls made on a new block and the bounds its buffer must then hold.
struct VertexCase {
    const char* name;
    std::function<void(Block&)> calls;
    Extents expected;
};

// Gives gtest the case name to print instead of dumping the std::function's bytes.
void PrintTo(const VertexCase& c, std::ostream* out) { *out << c.name; }

class BlockVertices : public testing::TestWithParam<VertexCase> {};

TEST_P(BlockVertices, AreTheTableAtTheBoxCorners) {
    const VertexCase& c = GetParam();
    FakeDevice device;
    Block block(&device);
    // The block has already filled its buffer in its constructor, so a case with no calls checks
    // that first fill.
    c.calls(block);

    // Every call must reuse the one buffer made at construction; a resize or move that created
    // another would fail here.
    ASSERT_EQ(device.buffers.size(), 1u);
    const FakeVertexBuffer& buffer = *device.buffers[0];
    // 288 bytes is the 18 vertices at the 16-byte stride that Render sets.
    EXPECT_EQ(device.calls[0], "CreateVertexBuffer(288, 0, 0x42, 0)");
    // Each lock, whether from the constructor or from a rebuild, must cover the whole buffer.
    for (const FakeVertexBuffer::LockCall& lock : buffer.locks) {
        EXPECT_EQ(lock.offset, 0u);
        EXPECT_EQ(lock.size, 288u);
        EXPECT_EQ(lock.flags, 0u);
    }
    // A lock left open would mean a rebuild returned without unlocking.
    EXPECT_FALSE(buffer.locked);
    const std::vector<BlockVertex> v = buffer.Vertices();
    ASSERT_EQ(v.size(), 18u);
    const Extents& e = c.expected;
    for (int i = 0; i < 18; ++i) {
        const Corner& k = kTable[i];
        EXPECT_EQ(v[i].x, k.x == 'l' ? e.left : e.right) << "vertex " << i;
        EXPECT_EQ(v[i].y, k.y == 'b' ? e.bottom : e.top) << "vertex " << i;
        EXPECT_EQ(v[i].z, k.z == 'n' ? e.nearZ : e.farZ) << "vertex " << i;
        EXPECT_EQ(v[i].diffuse, k.diffuse) << "vertex " << i;
    }
}

// SizeThenPosition and PositionThenSize share one expectation, so the bounds must not depend on
// call order. For example, width 20 at x = -20 gives -30 to -10. MovedTwice checks that a second
// SetPosition replaces the first: width 5 about x = -5 gives -7.5 to -2.5.
INSTANTIATE_TEST_SUITE_P(Cases, BlockVertices,
                         testing::Values(VertexCase{"Fresh", [](Block&) {}, {-5, 5, -5, 5, -5, 5}},
                                         VertexCase{"SizeThenPosition",
                                                    [](Block& b) {
                                                        b.SetSize(20, 10, 10);
                                                        b.SetPosition(-20, -15, 0);
                                                    },
                                                    {-30, -10, -20, -10, -5, 5}},
                                         VertexCase{"PositionThenSize",
                                                    [](Block& b) {
                                                        b.SetPosition(-20, -15, 0);
                                                        b.SetSize(20, 10, 10);
                                                    },
                                                    {-30, -10, -20, -10, -5, 5}},
                                         VertexCase{"MovedTwice",
                                                    [](Block& b) {
                                                        b.SetSize(5, 25, 5);
                                                        b.SetPosition(1, 2, 3);
                                                        b.SetPosition(-5, 0, 10);
                                                    },
                                                    {-7.5f, -2.5f, -12.5f, 12.5f, 7.5f, 12.5f}}),
                         [](const testing::TestParamInfo<VertexCase>& info) {
                             return info.param.name;
                         });

TEST(BlockRender, IssuesFiveDeviceCallsInOrder) {
    FakeDevice device;
    Block block(&device);
    // Drops the construction calls, so only what Render itself issues is compared.
    device.calls.clear();
    EXPECT_TRUE(block.Render());
    // The three draws cover 2 + 8 + 2 = 12 triangles, two per face. Strips of count + 2 vertices
    // starting at 0, 4 and 14 use all 18 vertices exactly once.
    const std::vector<std::string> expected = {"SetStreamSource(0, buffer 1, 16)",
                                               "SetVertexShader(0x42)", "DrawPrimitive(5, 0, 2)",
                                               "DrawPrimitive(5, 4, 8)", "DrawPrimitive(5, 14, 2)"};
    EXPECT_EQ(device.calls, expected);
}

// Every triangle drawn lies in a face of the box and runs clockwise seen from outside (its
// cross product points out of the box), and each face gets exactly two.
TEST(BlockRender, EveryTriangleIsClockwiseSeenFromOutside) {
    FakeDevice device;
    Block block(&device);
    block.SetSize(3, 5, 7);
    block.SetPosition(1, -2, 4);
    block.Render();
    // The fake records a strip only for a bound buffer with the BlockVertex stride, so three
    // entries also show that Render set both.
    ASSERT_EQ(device.draws.size(), 3u);
    std::map<std::string, int> perFace;
    for (const FakeDevice::Draw& draw : device.draws) {
        // A strip of m vertices holds m - 2 triangles.
        for (size_t k = 0; k + 2 < draw.strip.size(); ++k) {
            // A strip turns every second triangle round to keep the winding.
            const BlockVertex& a = draw.strip[k % 2 ? k + 1 : k];
            const BlockVertex& b = draw.strip[k % 2 ? k : k + 1];
            const BlockVertex& c = draw.strip[k + 2];
            // The edge vectors and their cross product n are taken in double, so float rounding in
            // the subtraction cannot flip a small product's sign.
            const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z;
            const double vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
            const double n[3] = {uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx};
            // The face: the one axis on which all three corners agree.
            std::string face;
            double outward[3] = {0, 0, 0};
            // The box is centred on its position, so comparing a corner with the centre tells
            // which side of the box its face is on.
            const float centre[3] = {1, -2, 4};
            const float pa[3] = {a.x, a.y, a.z}, pb[3] = {b.x, b.y, b.z}, pc[3] = {c.x, c.y, c.z};
            for (int axis = 0; axis < 3; ++axis) {
                if (pa[axis] == pb[axis] && pb[axis] == pc[axis]) {
                    // The face name is the axis letter and the side, for example "x+"; if two axes
                    // agreed, the triangle would be degenerate, and the size check below catches
                    // that.
                    face += std::string(1, "xyz"[axis]) + (pa[axis] > centre[axis] ? "+" : "-");
                    outward[axis] = pa[axis] > centre[axis] ? 1 : -1;
                }
            }
            ASSERT_EQ(face.size(), 2u) << "triangle " << k << " is not in one face";
            // A positive dot product with the outward axis means n points out of the box.
            EXPECT_GT(n[0] * outward[0] + n[1] * outward[1] + n[2] * outward[2], 0)
                << "triangle " << k << " of face " << face << " is wound inwards";
            ++perFace[face];
        }
    }
    // Exactly two triangles per face: none doubled and none missing.
    const std::map<std::string, int> expected = {{"x+", 2}, {"x-", 2}, {"y+", 2},
                                                 {"y-", 2}, {"z+", 2}, {"z-", 2}};
    EXPECT_EQ(perFace, expected);
}

TEST(BlockFailures, WithoutABufferTheBlockKeepsItsValuesAndDrawsNothing) {
    FakeDevice device;
    device.failCreate = true;
    // Held by pointer, so the destructor runs before the final check of device calls.
    Block* block = new Block(&device);
    EXPECT_EQ(block->vertexBuffer, nullptr);
    // With no buffer the block retries the creation, which the fake still refuses.
    EXPECT_EQ(block->InitialiseVertexBuffer(), E_FAIL);
    device.calls.clear();

    // The setters store values and report success even with no buffer; only the rebuild fails.
    EXPECT_TRUE(block->SetSize(20, 10, 10));
    EXPECT_TRUE(block->SetPosition(-20, -15, 0));
    EXPECT_EQ(block->width, 20.0f);
    EXPECT_EQ(block->x, -20.0f);
    EXPECT_FALSE(block->RebuildVertices());
    EXPECT_FALSE(block->Render());
    // The fake's device Release writes "Release" into calls, so an empty list shows the block did
    // not release the device.
    delete block;
    // Nothing was drawn and the device was not released.
    EXPECT_TRUE(device.calls.empty());
}

TEST(BlockFailures, ALockThatFailsLeavesTheBufferAsItWas) {
    FakeDevice device;
    Block block(&device);
    FakeVertexBuffer& buffer = *device.buffers[0];
    // The bytes as the constructor's fill left them, to show that the failed rebuild wrote
    // nothing.
    const std::vector<BYTE> fresh = buffer.bytes;
    buffer.failLock = true;

    EXPECT_TRUE(block.SetSize(20, 10, 10));
    EXPECT_EQ(block.width, 20.0f);
    EXPECT_FALSE(block.RebuildVertices());
    // The one snapshot is the constructor's; a failed lock adds none, because snapshots are taken
    // only in Unlock.
    EXPECT_EQ(buffer.writes.size(), 1u);
    EXPECT_EQ(buffer.bytes, fresh);

    buffer.failLock = false;
    EXPECT_TRUE(block.RebuildVertices());
    // The width of 20 stored during the failed rebuild is used now: vertex 0 is a left corner, at
    // -20 / 2 = -10.
    EXPECT_EQ(buffer.Vertices()[0].x, -10.0f);
}

TEST(BlockLifetime, TheDestructorReleasesTheBufferOnceAndLeavesTheDevice) {
    FakeDevice device;
    Block* block = new Block(&device);
    FakeVertexBuffer& buffer = *device.buffers[0];
    device.calls.clear();
    delete block;
    // The fake starts the count at 1, so 0 means exactly one Release.
    EXPECT_EQ(buffer.references, 0);
    EXPECT_TRUE(device.calls.empty());
}

}  // namespace
