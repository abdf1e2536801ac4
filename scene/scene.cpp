// The scene: twelve blocks forming three glyphs side by side along x, a world transform
// that turns the group about X, Y and Z at three rates driven by the millisecond clock, a
// fixed camera on the negative z axis and a fixed perspective projection.
#include <bit>
#include <new>

#include "app/demo.h"
#include "math/vantor_math.h"
#include "platform/clock.h"
#include "scene/block.h"

namespace {

// One block of the scene, in order of creation: its slot, its size and centre, and which
// of SetPosition and SetSize comes first (the buffer is written after each of them).
struct Placement {
    int slot;
    bool positionFirst;
    float width, height, depth;
    float x, y, z;
};

constexpr Placement kPlacements[] = {
    // First glyph: x from -30 to -10, 10 deep, centred on z = 0.
    {0, true, 20, 10, 10, -20, -15, 0},
    {1, true, 5, 20, 10, -27.5f, 0, 0},
    {2, true, 20, 10, 10, -20, 15, 0},
    // Second glyph: x from -7.5 to 7.5, 5 deep, centred on z = 10. Its fourth block, the
    // seventh made, goes into the last slot.
    {3, false, 5, 25, 5, -5, 0, 10},
    {4, false, 5, 25, 5, 5, 0, 10},
    {5, false, 5, 5, 5, 0, 10, 10},
    {11, false, 5, 5, 5, 0, 0, 10},
    // Third glyph: x from 10 to 30, 5 deep, centred on z = 10.
    {6, false, 20, 5, 5, 20, 10, 10},
    {7, false, 20, 5, 5, 20, 0, 10},
    {8, false, 20, 5, 5, 20, -10, 10},
    {9, false, 5, 5, 5, 12.5f, 5, 10},
    {10, false, 5, 5, 5, 27.5f, -5, 10},
};
static_assert(sizeof(kPlacements) / sizeof(kPlacements[0]) == Demo::kBlockCount);

// The orientation repeats every kClockModulus ms; the rates are in radians per ms, given by
// their bits: the floats nearest 1/600, 1/300 and 1/250.
constexpr DWORD kClockModulus = 43366;
constexpr float kRateX = std::bit_cast<float>(0x3ADA740Eu);
constexpr float kRateY = std::bit_cast<float>(0x3B5A740Eu);
constexpr float kRateZ = std::bit_cast<float>(0x3B83126Fu);

constexpr Vec3 kCameraEye = {0.0f, 0.0f, -100.0f};
constexpr Vec3 kCameraTarget = {0.0f, 0.0f, 0.0f};
constexpr Vec3 kCameraUp = {0.0f, 1.0f, 0.0f};

constexpr float kFieldOfView = std::bit_cast<float>(0x3F490FDBu);  // pi/4, vertical
constexpr float kAspect = 1.0f;  // square, although the display is 800 x 600
constexpr float kNearPlane = 1.0f;
constexpr float kFarPlane = 500.0f;

// The angle at rate for the clock reading t: the remainder, converted exactly, times the
// rate, rounded once to single precision.
float ClockAngle(DWORD t, float rate) {
    return static_cast<float>(static_cast<double>(t % kClockModulus) * static_cast<double>(rate));
}

}  // namespace

bool Demo::InitialiseScene() {
    for (const Placement& p : kPlacements) {
        Block* block = new (std::nothrow) Block(device);
        blocks[p.slot] = block;
        // A block that cannot be made leaves its slot empty: the frame skips it and the rest
        // of the scene still shows.
        if (!block) {
            Log("Unable to create the block of slot %d.", p.slot);
            continue;
        }
        if (p.positionFirst) {
            block->SetPosition(p.x, p.y, p.z);
            block->SetSize(p.width, p.height, p.depth);
        } else {
            block->SetSize(p.width, p.height, p.depth);
            block->SetPosition(p.x, p.y, p.z);
        }
    }
    return true;
}

void Demo::BuildWorldTransform() {
    // Three separate clock reads: the angles may belong to neighbouring milliseconds.
    Mat4 rotationX, rotationY, rotationZ, world;
    Mat4RotationX(&rotationX, ClockAngle(timeGetTime(), kRateX));
    Mat4RotationY(&rotationY, ClockAngle(timeGetTime(), kRateY));
    Mat4RotationZ(&rotationZ, ClockAngle(timeGetTime(), kRateZ));
    // Row vectors: turned about X first, then Y, then Z.
    Mat4Multiply(&world, &rotationX, &rotationY);
    Mat4Multiply(&world, &world, &rotationZ);
    if (device) device->SetTransform(D3DTS_WORLD, &world);
}

void Demo::BuildViewTransform() {
    Mat4 view;
    Mat4LookAtLeft(&view, &kCameraEye, &kCameraTarget, &kCameraUp);
    if (device) device->SetTransform(D3DTS_VIEW, &view);
}

void Demo::BuildProjectionTransform() {
    Mat4 projection;
    Mat4PerspectiveFovLeft(&projection, kFieldOfView, kAspect, kNearPlane, kFarPlane);
    if (device) device->SetTransform(D3DTS_PROJECTION, &projection);
}
