// The device behind graphics/d3d8.h on the headless backend: adapter modes and formats,
// device creation, clearing, presenting, reference counts, vertex buffers and drawing.
#include "platform/device/device.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

#include "graphics/d3d8.h"
#include "platform/device/adapter.h"
#include "platform/headless/headless.h"
#include "platform/run.h"
#include "platform/window_internal.h"

namespace {

// Hands every message to the default handling, so the window reacts only as the window system does
// by default.
LRESULT CALLBACK PlainProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

class DeviceTest : public testing::Test {
  protected:
    // The window system and adapter configuration are reset before each test, so windows and
    // configured modes or results from an earlier test cannot carry over.
    void SetUp() override {
        platform::ResetWindowSystem();
        platform::ResetAdapterConfig();
        platform::StartRun(platform::RunLimits{});
        WNDCLASSEXA record = {};
        record.cbSize = sizeof(WNDCLASSEXA);
        record.lpfnWndProc = PlainProc;
        record.lpszClassName = "Device Test";
        // The class name registered here must match the one CreateWindowExA uses on the next line.
        RegisterClassExA(&record);
        window_ = CreateWindowExA(0, "Device Test", "Device", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100,
                                  nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window_, nullptr);
        d3d_ = Direct3DCreate8(D3D_SDK_VERSION);
        ASSERT_NE(d3d_, nullptr);
    }
    // TearDown releases only what is still non-null. Tests that release the device or the object
    // themselves set the pointer to nullptr so it is not released twice.
    void TearDown() override {
        if (device_) device_->Release();
        if (d3d_) d3d_->Release();
        platform::ResetWindowSystem();
        platform::ResetAdapterConfig();
    }

    // 800 x 600 is one of the headless adapter's modes. Passing D3DFMT_UNKNOWN as depth turns the
    // automatic depth buffer off.
    D3DPRESENT_PARAMETERS Parameters(D3DFORMAT format = D3DFMT_X8R8G8B8,
                                     D3DFORMAT depth = D3DFMT_D16) const {
        // Zero-initializing leaves Windowed FALSE, so every device made from these parameters is
        // full screen and its size and format must match an adapter mode.
        D3DPRESENT_PARAMETERS p = {};
        p.BackBufferWidth = 800;
        p.BackBufferHeight = 600;
        p.BackBufferFormat = format;
        p.BackBufferCount = 1;
        p.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
        p.hDeviceWindow = window_;
        p.EnableAutoDepthStencil = depth != D3DFMT_UNKNOWN;
        p.AutoDepthStencilFormat = depth;
        p.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;
        return p;
    }

    // Writes the new device into device_, or nullptr on refusal, as the refusal tests check.
    HRESULT Create(D3DPRESENT_PARAMETERS p) {
        return d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                  &p, &device_);
    }

    // Returns 0xDEADBEEF when nothing has been presented, a value none of the expected colours
    // uses. Pixels are read row by row with the frame's width as the row length, so x and y must
    // lie inside the frame.
    uint32_t PresentedPixel(int x, int y) const {
        const uint32_t* argb = nullptr;
        int width = 0, height = 0;
        if (!platform::LastPresentedFrame(&argb, &width, &height)) return 0xDEADBEEF;
        return argb[size_t(y) * size_t(width) + size_t(x)];
    }

    HWND window_ = nullptr;
    IDirect3D8* d3d_ = nullptr;
    IDirect3DDevice8* device_ = nullptr;
};

// Only D3D_SDK_VERSION creates the object; any other version returns null.
TEST_F(DeviceTest, OnlyTheSdkVersionOfTheApplicationCreatesTheObject) {
    EXPECT_EQ(Direct3DCreate8(D3D_SDK_VERSION - 1), nullptr);
}

TEST_F(DeviceTest, TheHeadlessAdapterReportsThreeSizesInTwoFormats) {
    // Three sizes in two formats makes 6 modes. Adapter 1 does not exist and reports none.
    ASSERT_EQ(d3d_->GetAdapterModeCount(0), 6u);
    EXPECT_EQ(d3d_->GetAdapterModeCount(1), 0u);
    int found = 0;
    for (UINT i = 0; i < 6; ++i) {
        D3DDISPLAYMODE mode = {};
        ASSERT_EQ(d3d_->EnumAdapterModes(0, i, &mode), D3D_OK);
        const bool size = (mode.Width == 640 && mode.Height == 480) ||
                          (mode.Width == 800 && mode.Height == 600) ||
                          (mode.Width == 1024 && mode.Height == 768);
        const bool format = mode.Format == D3DFMT_X8R8G8B8 || mode.Format == D3DFMT_R5G6B5;
        // Counts modes whose size and format are both among the expected ones; all 6 must qualify.
        found += size && format;
    }
    EXPECT_EQ(found, 6);
    // Index 6 is one past the last mode. The call must fail and leave every field of the struct as
    // it was.
    D3DDISPLAYMODE untouched = {1, 2, 3, D3DFMT_D16};
    EXPECT_EQ(d3d_->EnumAdapterModes(0, 6, &untouched), D3DERR_INVALIDCALL);
    EXPECT_EQ(untouched.Width, 1u);
    EXPECT_EQ(untouched.Format, D3DFMT_D16);
}

TEST_F(DeviceTest, ConfiguredModesReplaceTheBackendsWhenTheObjectIsMade) {
    platform::AdapterConfig config;
    config.overrideModes = true;
    config.modes = {{1024, 768, 60, 22}};
    platform::SetAdapterConfig(config);
    // The configuration is read when an object is made: the new object sees the single configured
    // mode, while d3d_, made in SetUp, keeps the backend's 6.
    IDirect3D8* other = Direct3DCreate8(D3D_SDK_VERSION);
    EXPECT_EQ(other->GetAdapterModeCount(0), 1u);
    EXPECT_EQ(d3d_->GetAdapterModeCount(0), 6u);
    other->Release();
}

struct FormatCase {
    const char* name;
    D3DFORMAT adapterFormat;
    DWORD usage;
    D3DFORMAT checkFormat;
    HRESULT expected;
};

class CheckDeviceFormat : public DeviceTest, public testing::WithParamInterface<FormatCase> {};

TEST_P(CheckDeviceFormat, Answers) {
    const FormatCase& c = GetParam();
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, c.adapterFormat, c.usage, D3DRTYPE_SURFACE,
                                      c.checkFormat),
              c.expected);
}

// Depth formats are accepted on display formats the adapter has: D32 and D24X8 on X8R8G8B8, and
// D16 on R5G6B5. A8R8G8B8 is not a display format here, so it is refused. With usage 0, colour
// formats pass and depth formats do not.
INSTANTIATE_TEST_SUITE_P(
    Cases, CheckDeviceFormat,
    testing::Values(
        FormatCase{"D32On32", D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D32, D3D_OK},
        FormatCase{"D24X8On32", D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D24X8, D3D_OK},
        FormatCase{"D16On16", D3DFMT_R5G6B5, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16, D3D_OK},
        FormatCase{"ColourAsDepth", D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DFMT_X8R8G8B8,
                   D3DERR_NOTAVAILABLE},
        FormatCase{"NotADisplayFormat", D3DFMT_A8R8G8B8, D3DUSAGE_DEPTHSTENCIL, D3DFMT_D16,
                   D3DERR_NOTAVAILABLE},
        FormatCase{"ColourSurface", D3DFMT_X8R8G8B8, 0, D3DFMT_R5G6B5, D3D_OK},
        FormatCase{"DepthAsColour", D3DFMT_X8R8G8B8, 0, D3DFMT_D16, D3DERR_NOTAVAILABLE}),
    [](const testing::TestParamInfo<FormatCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, ConfiguredDepthAnswersArePassedOnAsTheyAre) {
    platform::AdapterConfig config;
    // A configured result is returned exactly as set, even 1, which is not one of the usual codes.
    config.depthCheckResults = {{D3DFMT_D32, D3DERR_NOTAVAILABLE}, {D3DFMT_D24X8, 1}};
    platform::SetAdapterConfig(config);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, D3DFMT_D32),
              D3DERR_NOTAVAILABLE);
    EXPECT_EQ(d3d_->CheckDeviceFormat(0, D3DDEVTYPE_HAL, D3DFMT_X8R8G8B8, D3DUSAGE_DEPTHSTENCIL,
                                      D3DRTYPE_SURFACE, D3DFMT_D24X8),
              1);
}

struct CreateCase {
    const char* name;
    void (*change)(D3DPRESENT_PARAMETERS* p);
};

class CreateDeviceRefuses : public DeviceTest, public testing::WithParamInterface<CreateCase> {};

TEST_P(CreateDeviceRefuses, WithInvalidCallAndNoDevice) {
    D3DPRESENT_PARAMETERS p = Parameters();
    GetParam().change(&p);
    // device_ is preset to a non-null value, so the test can see that a refused creation writes
    // nullptr. TearDown then finds nullptr and releases nothing.
    device_ = reinterpret_cast<IDirect3DDevice8*>(uintptr_t{1});
    EXPECT_EQ(Create(p), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_, nullptr);
}

// Each case changes one field of otherwise valid parameters. 801 wide matches no mode, X1R5G5B5 is
// not an adapter format, colour and depth formats are swapped, two back buffers are asked for, and
// the last case uses a handle that is not a live window.
INSTANTIATE_TEST_SUITE_P(
    Cases, CreateDeviceRefuses,
    testing::Values(
        CreateCase{"SizeTheAdapterLacks",
                   [](D3DPRESENT_PARAMETERS* p) { p->BackBufferWidth = 801; }},
        CreateCase{"FormatTheAdapterLacks",
                   [](D3DPRESENT_PARAMETERS* p) { p->BackBufferFormat = D3DFMT_X1R5G5B5; }},
        CreateCase{"DepthFormatAsColour",
                   [](D3DPRESENT_PARAMETERS* p) { p->BackBufferFormat = D3DFMT_D16; }},
        CreateCase{"ColourFormatAsDepth",
                   [](D3DPRESENT_PARAMETERS* p) { p->AutoDepthStencilFormat = D3DFMT_R5G6B5; }},
        CreateCase{"TwoBackBuffers", [](D3DPRESENT_PARAMETERS* p) { p->BackBufferCount = 2; }},
        CreateCase{"NoLiveWindow",
                   [](D3DPRESENT_PARAMETERS* p) {
                       p->hDeviceWindow = reinterpret_cast<HWND>(uintptr_t{12});
                   }}),
    [](const testing::TestParamInfo<CreateCase>& info) { return std::string(info.param.name); });

// Parameters() leaves Windowed FALSE, so creation makes the device's window full screen and as
// wide as the headless screen.
TEST_F(DeviceTest, FullScreenCreationCoversTheScreen) {
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    platform::headless::WindowState state;
    ASSERT_TRUE(platform::headless::NewestWindow(&state));
    EXPECT_TRUE(state.fullScreen);
    EXPECT_EQ(state.width, platform::headless::kScreenWidth);
}

// failCreateDevice makes creation fail with D3DERR_NOTAVAILABLE and leaves device_ null, even
// though the parameters are valid.
TEST_F(DeviceTest, TheConfiguredCreationFailureLeavesNoDevice) {
    platform::AdapterConfig config;
    config.failCreateDevice = true;
    platform::SetAdapterConfig(config);
    EXPECT_EQ(Create(Parameters()), D3DERR_NOTAVAILABLE);
    EXPECT_EQ(device_, nullptr);
}

struct ClearCase {
    const char* name;
    D3DFORMAT format;
    D3DCOLOR colour;
    uint32_t shown;  // opaque ARGB as presented
};

class ClearAndPresent : public DeviceTest, public testing::WithParamInterface<ClearCase> {};

// One clear and one present must count exactly one frame. Two opposite corners show that the whole
// 800 x 600 surface was cleared.
TEST_P(ClearAndPresent, ShowsTheClearColourInTheBackBuffersFormat) {
    const ClearCase& c = GetParam();
    ASSERT_EQ(Create(Parameters(c.format)), D3D_OK);
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, c.colour, 1.0f, 0),
              D3D_OK);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);
    EXPECT_EQ(platform::PresentedFrameCount(), 1u);
    EXPECT_EQ(PresentedPixel(0, 0), c.shown);
    EXPECT_EQ(PresentedPixel(799, 599), c.shown);
}

// An X8R8G8B8 back buffer has no alpha, so alpha 0x00 is shown as 0xFF. The R5G6B5 cases use only
// channels that are all ones or all zeros, which expand back to 0xFF or 0x00 exactly.
INSTANTIATE_TEST_SUITE_P(
    Cases, ClearAndPresent,
    testing::Values(ClearCase{"Black32", D3DFMT_X8R8G8B8, 0xFF000000, 0xFF000000},
                    ClearCase{"AlphaIgnored32", D3DFMT_X8R8G8B8, 0x00123456, 0xFF123456},
                    ClearCase{"White16", D3DFMT_R5G6B5, 0xFFFFFFFF, 0xFFFFFFFF},
                    ClearCase{"Red16", D3DFMT_R5G6B5, 0xFFFF0000, 0xFFFF0000}),
    [](const testing::TestParamInfo<ClearCase>& info) { return std::string(info.param.name); });

TEST_F(DeviceTest, ClearingRectanglesTouchesOnlyThem) {
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET, 0xFF000000, 1.0f, 0);
    const D3DRECT rects[] = {{10, 20, 30, 40}, {790, 590, 900, 900}};
    // A count of 1 with no rectangle array is refused.
    EXPECT_EQ(device_->Clear(1, nullptr, D3DCLEAR_TARGET, 0xFFFFFFFF, 1.0f, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->Clear(2, rects, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0), D3D_OK);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    // Rectangles exclude their right and bottom edges: {10, 20, 30, 40} covers x 10 to 29 and y 20
    // to 39, so (30, 39) and (9, 20) stay black. The second rectangle runs past the surface and is
    // clipped to it, so (799, 599) turns green.
    EXPECT_EQ(PresentedPixel(10, 20), 0xFF00FF00u);
    EXPECT_EQ(PresentedPixel(29, 39), 0xFF00FF00u);
    EXPECT_EQ(PresentedPixel(30, 39), 0xFF000000u);
    EXPECT_EQ(PresentedPixel(9, 20), 0xFF000000u);
    EXPECT_EQ(PresentedPixel(799, 599), 0xFF00FF00u);
}

// A device writes only the tiles that changed while the picture holds its last frame: a
// second device presenting in between must not leave its picture behind.
class TwoDevices : public DeviceTest,
                   public testing::WithParamInterface<std::pair<D3DFORMAT, D3DFORMAT>> {};

// Back buffers in X8R8G8B8 are presented in place, those in R5G6B5 converted into the
// platform's buffer.
TEST_P(TwoDevices, PresentingInTurnEachShowTheirOwnFrame) {
    // Both devices render into the same window. The first and second of the pair give each
    // device's back-buffer format.
    ASSERT_EQ(Create(Parameters(GetParam().first)), D3D_OK);
    IDirect3DDevice8* other = nullptr;
    D3DPRESENT_PARAMETERS p = Parameters(GetParam().second);
    ASSERT_EQ(d3d_->CreateDevice(0, D3DDEVTYPE_HAL, window_, D3DCREATE_SOFTWARE_VERTEXPROCESSING,
                                 &p, &other),
              D3D_OK);
    const struct {
        IDirect3DDevice8* device;
        D3DCOLOR colour;
    } turns[] = {{device_, 0xFFFF0000},
                 {device_, 0xFFFF0000},
                 {other, 0xFF0000FF},
                 {device_, 0xFFFF0000},
                 {other, 0xFF0000FF}};
    // device_ presents twice in a row, then the two devices alternate, so each present must show
    // the whole frame of the device presenting, never what the other device left behind.
    for (const auto& turn : turns) {
        turn.device->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, turn.colour, 1.0f, 0);
        turn.device->Present(nullptr, nullptr, nullptr, nullptr);
        EXPECT_EQ(PresentedPixel(0, 0), turn.colour);
        EXPECT_EQ(PresentedPixel(400, 300), turn.colour);
        EXPECT_EQ(PresentedPixel(799, 599), turn.colour);
    }
    other->Release();
}

// Both devices presented in place, one in place and one converted, and both converted.
INSTANTIATE_TEST_SUITE_P(Formats, TwoDevices,
                         testing::Values(std::pair(D3DFMT_X8R8G8B8, D3DFMT_X8R8G8B8),
                                         std::pair(D3DFMT_X8R8G8B8, D3DFMT_R5G6B5),
                                         std::pair(D3DFMT_R5G6B5, D3DFMT_R5G6B5)));

// An X8R8G8B8 back buffer is presented where it lies: writing into it before the next
// present, or releasing the device (its memory then taken by another), leaves the presented
// frame as it was shown.
TEST_F(DeviceTest, ThePresentedFrameOutlivesLaterWritesAndTheDevice) {
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFFFF0000, 1.0f, 0);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    const D3DRECT corner = {0, 0, 10, 10};
    // The corner clear goes straight into the back buffer, yet the shown pixel stays red until the
    // next present.
    device_->Clear(1, &corner, D3DCLEAR_TARGET, 0xFF00FF00, 1.0f, 0);  // written at once
    EXPECT_EQ(PresentedPixel(0, 0), 0xFFFF0000u);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(PresentedPixel(0, 0), 0xFF00FF00u);
    device_->Release();
    device_ = nullptr;
    // A new device, likely over the same memory, writes its back buffer without presenting.
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    // (0, 0) lies inside this rectangle and must still show the green of the last present, not the
    // new device's blue. (799, 599) lies outside it and shows the red of the first clear.
    const D3DRECT most = {0, 0, 800, 599};
    device_->Clear(1, &most, D3DCLEAR_TARGET, 0xFF0000FF, 1.0f, 0);
    EXPECT_EQ(PresentedPixel(0, 0), 0xFF00FF00u);
    EXPECT_EQ(PresentedPixel(799, 599), 0xFFFF0000u);
}

TEST_F(DeviceTest, WithoutADepthBufferTheTargetIsStillCleared) {
    ASSERT_EQ(Create(Parameters(D3DFMT_X8R8G8B8, D3DFMT_UNKNOWN)), D3D_OK);
    // Asking for a depth clear with no depth buffer still succeeds, and the target is cleared.
    EXPECT_EQ(device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0xFF0000FF, 1.0f, 0),
              D3D_OK);
    device_->Present(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(PresentedPixel(400, 300), 0xFF0000FFu);
}

TEST_F(DeviceTest, PresentTakesOnlyNullsAndNeedsItsWindow) {
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    const RECT rect = {0, 0, 10, 10};
    // A source rectangle is refused; Present accepts only nulls. Once the device's window is
    // destroyed, even an all-null Present is refused, and neither attempt counts a frame.
    EXPECT_EQ(device_->Present(&rect, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    DestroyWindow(window_);
    EXPECT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3DERR_INVALIDCALL);
    EXPECT_EQ(platform::PresentedFrameCount(), 0u);
}

TEST_F(DeviceTest, ScenesDoNotNest) {
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    // EndScene needs a BeginScene before it, and a second BeginScene before EndScene is refused.
    EXPECT_EQ(device_->EndScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->BeginScene(), D3D_OK);
    EXPECT_EQ(device_->BeginScene(), D3DERR_INVALIDCALL);
    EXPECT_EQ(device_->EndScene(), D3D_OK);
}

TEST_F(DeviceTest, TheDeviceKeepsItsObjectAndItsStreamAlive) {
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    // Release returns the remaining count; 1 means the device holds its own reference to the
    // object. d3d_ is nulled so TearDown does not release it again.
    EXPECT_EQ(d3d_->Release(), 1u);  // the device's reference remains
    d3d_ = nullptr;
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(
        device_->CreateVertexBuffer(288, 0, D3DFVF_XYZ | D3DFVF_DIFFUSE, D3DPOOL_DEFAULT, &buffer),
        D3D_OK);
    EXPECT_EQ(device_->SetStreamSource(0, buffer, 16), D3D_OK);
    EXPECT_EQ(buffer->Release(), 1u);   // bound: the device holds it
    // Dropping the device's last reference also frees the bound buffer and the object, so the
    // count reaches 0 and device_ is nulled for TearDown.
    EXPECT_EQ(device_->Release(), 0u);  // frees the buffer and the object too
    device_ = nullptr;
}

TEST_F(DeviceTest, VertexBuffersLockOnceAndWithinTheirLength) {
    ASSERT_EQ(Create(Parameters()), D3D_OK);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(288, 0, 0x42, D3DPOOL_DEFAULT, &buffer), D3D_OK);
    BYTE* data = nullptr;
    // Locks are refused past the buffer's 288 bytes, unlocking an unlocked buffer is refused, and
    // a second lock while one is held is refused.
    EXPECT_EQ(buffer->Lock(0, 289, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Unlock(), D3DERR_INVALIDCALL);
    ASSERT_EQ(buffer->Lock(0, 288, &data, 0), D3D_OK);
    std::memset(data, 0xAB, 288);
    EXPECT_EQ(buffer->Lock(0, 16, &data, 0), D3DERR_INVALIDCALL);
    EXPECT_EQ(buffer->Unlock(), D3D_OK);
    EXPECT_EQ(buffer->Release(), 0u);
}

// A triangle over the middle of the screen in clip space (identity transforms).
class DrawTest : public DeviceTest {
  protected:
    // Makes a device, fills a buffer sized for exactly the three vertices and draws them as one
    // triangle. A lock size of 0 locks the whole buffer.
    void Draw(const raster::Vertex (&vertices)[3], bool lighting, D3DCOLOR background) {
        ASSERT_EQ(Create(Parameters()), D3D_OK);
        IDirect3DVertexBuffer8* buffer = nullptr;
        ASSERT_EQ(device_->CreateVertexBuffer(sizeof vertices, 0, 0x42, D3DPOOL_DEFAULT, &buffer),
                  D3D_OK);
        BYTE* data = nullptr;
        ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
        std::memcpy(data, vertices, sizeof vertices);
        buffer->Unlock();
        device_->SetRenderState(D3DRS_LIGHTING, lighting ? TRUE : FALSE);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, background, 1.0f, 0);
        device_->BeginScene();
        device_->SetStreamSource(0, buffer, 16);
        device_->SetVertexShader(0x42);
        // Two strip triangles need 4 vertices, but the buffer holds 3, so the call is refused
        // before the valid one-triangle draw.
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2), D3DERR_INVALIDCALL);
        EXPECT_EQ(device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 1), D3D_OK);
        device_->EndScene();
        device_->Present(nullptr, nullptr, nullptr, nullptr);
        buffer->Release();
    }
};

// Clockwise on screen (y up in clip space): drawn under D3DCULL_CCW.
constexpr raster::Vertex kClockwise[3] = {{-0.5f, -0.5f, 0.5f, 0xFF00FF00},
                                          {0.0f, 0.5f, 0.5f, 0xFF00FF00},
                                          {0.5f, -0.5f, 0.5f, 0xFF00FF00}};
// Swapping the second and third vertices reverses the winding.
constexpr raster::Vertex kCounterClockwise[3] = {kClockwise[0], kClockwise[2], kClockwise[1]};

TEST_F(DrawTest, AClockwiseTriangleAppearsInItsColour) {
    Draw(kClockwise, false, 0xFF000000);
    // The triangle covers screen x 200 to 600 and y 150 to 450. (400, 320) maps to clip (0,
    // -0.067), inside it, while (10, 10) shows the background.
    EXPECT_EQ(PresentedPixel(400, 320), 0xFF00FF00u);
    EXPECT_EQ(PresentedPixel(10, 10), 0xFF000000u);
}

TEST_F(DrawTest, ACounterClockwiseTriangleIsCulled) {
    Draw(kCounterClockwise, false, 0xFF000000);
    EXPECT_EQ(PresentedPixel(400, 320), 0xFF000000u);
}

// With lighting on and no lights set, the triangle comes out black, while the white background
// shows around it.
TEST_F(DrawTest, LightingWithoutLightsDrawsBlack) {
    Draw(kClockwise, true, 0xFFFFFFFF);
    EXPECT_EQ(PresentedPixel(400, 320), 0xFF000000u);
    EXPECT_EQ(PresentedPixel(10, 10), 0xFFFFFFFFu);
}

// Partial clears between draws. The device notes a clear of the whole surface on every tile
// and writes it only where a tile is drawn into or read out; a clear of rectangles must
// still land after the draws before it and under the draws after it, in tiles drawn into
// and in tiles only noted. Each case's two frames against the same calls made at once on
// plain surfaces with the rasteriser's immediate functions: presented picture and depth
// buffer alike.
struct PartialClearCase {
    const char* name;
    DWORD flags;  // of the partial clear
    float z;
};

// Checks a partial clear between draws against the same steps run directly on plain surfaces,
// comparing both the presented picture and the depth buffer.
class PartialClear : public DeviceTest, public testing::WithParamInterface<PartialClearCase> {
  protected:
    // These match the 800 x 600 back buffer from Parameters().
    static constexpr int kWidth = 800, kHeight = 600;
    static constexpr D3DCOLOR kBackground = 0xFF202020, kCleared = 0xFF00FF00;
    // Rows 500 to 600 are not drawn into before the partial clear: their tiles hold only the
    // noted whole clear when it comes.
    static constexpr D3DRECT kRects[2] = {{300, 200, 700, 400}, {0, 500, 800, 600}};

    // A rectangle over [x0, x1) x [y0, y1) in pixels at depth z, as a strip of two triangles.
    static void Quad(raster::Vertex* v, float x0, float y0, float x1, float y1, float z,
                     uint32_t argb) {
        // Maps pixels to clip space: x 0 to 800 becomes -1 to 1, and y 0 to 600 becomes 1 to -1,
        // so (400, 300) maps to (0, 0).
        const auto at = [&](float x, float y) {
            return raster::Vertex{2.0f * x / kWidth - 1.0f, 1.0f - 2.0f * y / kHeight, z, argb};
        };
        // The order bottom-left, top-left, bottom-right, top-right makes a strip of two triangles
        // that together cover the rectangle.
        v[0] = at(x0, y1), v[1] = at(x0, y0), v[2] = at(x1, y1), v[3] = at(x1, y0);
    }

    // Clip s to rect: the rectangle both cover.
    static raster::Surface Clipped(const raster::Surface& s, const D3DRECT& r) {
        // Moves the pixel pointer to the rectangle's top-left and limits the width and height to
        // the surface. The rectangle's left and top must already lie inside the surface.
        raster::Surface part = s;
        const int x1 = std::min<int>(r.x2, s.width), y1 = std::min<int>(r.y2, s.height);
        part.pixels +=
            size_t(r.y1) * size_t(s.pitch) + size_t(r.x1) * raster::BytesPerPixel(s.format);
        part.width = x1 - int(r.x1);
        part.height = y1 - int(r.y1);
        return part;
    }

    // Quad A uses vertices 0 to 3 and quad B vertices 4 to 7, matching the start vertices 0 and 4
    // in the draws.
    raster::Vertex quads_[8];
};

TEST_P(PartialClear, LandsBetweenTheDrawsAsTheImmediateCallsDo) {
    const PartialClearCase& c = GetParam();
    // Quad A before the partial clear, quad B behind it after.
    Quad(quads_, 100, 50, 500, 300, 0.5f, 0xFFFF0000);
    Quad(quads_ + 4, 200, 150, 760, 580, 0.6f, 0xFF0000FF);

    // The immediate calls on plain surfaces of the device's formats.
    std::vector<uint8_t> colour(size_t(kWidth) * kHeight * 4), depth(size_t(kWidth) * kHeight * 2);
    const raster::Surface rc = {colour.data(), kWidth, kHeight, kWidth * 4, raster::kX8R8G8B8};
    const raster::Surface rd = {depth.data(), kWidth, kHeight, kWidth * 2, raster::kD16};
    raster::DrawState state;
    // Identity transforms pass the vertex positions through as clip coordinates. With no culling,
    // both triangles of each strip are drawn whatever their winding, matching the device's
    // D3DCULL_NONE below.
    state.world = state.view = state.projection = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    state.cullMode = D3DCULL_NONE;
    raster::ClearColour(rc, kBackground);
    raster::ClearDepth(rd, 1.0f);
    raster::DrawTriangleStrip({rc, rd}, state, quads_, 0, 2);
    // The partial clear is applied per rectangle and only for the flags the case sets, between the
    // draws of A and B.
    for (const D3DRECT& r : kRects) {
        if (c.flags & D3DCLEAR_TARGET) raster::ClearColour(Clipped(rc, r), kCleared);
        if (c.flags & D3DCLEAR_ZBUFFER) raster::ClearDepth(Clipped(rd, r), c.z);
    }
    raster::DrawTriangleStrip({rc, rd}, state, quads_, 4, 2);
    std::vector<uint32_t> expected(size_t(kWidth) * kHeight);
    raster::ReadPixels(rc, expected.data());

    // The same calls on the device, two frames running.
    ASSERT_EQ(Create(Parameters(D3DFMT_X8R8G8B8, D3DFMT_D16)), D3D_OK);
    IDirect3DVertexBuffer8* buffer = nullptr;
    ASSERT_EQ(device_->CreateVertexBuffer(sizeof quads_, 0, 0x42, D3DPOOL_DEFAULT, &buffer),
              D3D_OK);
    BYTE* data = nullptr;
    ASSERT_EQ(buffer->Lock(0, 0, &data, 0), D3D_OK);
    std::memcpy(data, quads_, sizeof quads_);
    buffer->Unlock();
    device_->SetRenderState(D3DRS_LIGHTING, FALSE);
    device_->SetRenderState(D3DRS_CULLMODE, D3DCULL_NONE);
    // The second frame starts from whatever the first left on the device, so both frames must
    // match the same expected picture and depth.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame);
        device_->Clear(0, nullptr, D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, kBackground, 1.0f, 0);
        device_->BeginScene();
        device_->SetStreamSource(0, buffer, 16);
        device_->SetVertexShader(0x42);
        device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 0, 2);
        ASSERT_EQ(device_->Clear(2, kRects, c.flags, kCleared, c.z, 0), D3D_OK);
        device_->DrawPrimitive(D3DPT_TRIANGLESTRIP, 4, 2);
        device_->EndScene();
        ASSERT_EQ(device_->Present(nullptr, nullptr, nullptr, nullptr), D3D_OK);

        const uint32_t* shown = nullptr;
        int width = 0, height = 0;
        ASSERT_TRUE(platform::LastPresentedFrame(&shown, &width, &height));
        ASSERT_EQ(width, kWidth);
        ASSERT_EQ(height, kHeight);
        // The post-increment makes the first mismatch the only one whose position is recorded.
        int wrong = 0, firstX = -1, firstY = -1;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (shown[size_t(y) * kWidth + x] != expected[size_t(y) * kWidth + x] &&
                    wrong++ == 0)
                    firstX = x, firstY = y;
        EXPECT_EQ(wrong, 0) << "first at (" << firstX << ", " << firstY << ")";

        // The depth buffer is reached through the platform device. It is compared row by row
        // because its pitch can differ from kWidth * 2.
        const raster::Surface& d = static_cast<platform::Device*>(device_)->DepthBuffer();
        int wrongRows = 0;
        for (int y = 0; y < kHeight; ++y)
            wrongRows += std::memcmp(d.pixels + size_t(y) * size_t(d.pitch),
                                     depth.data() + size_t(y) * kWidth * 2, kWidth * 2) != 0;
        EXPECT_EQ(wrongRows, 0);
    }
    buffer->Release();
}

// In the Colour case no depth is cleared, so z goes unused.
INSTANTIATE_TEST_SUITE_P(
    Cases, PartialClear,
    testing::Values(PartialClearCase{"Colour", D3DCLEAR_TARGET, 0.0f},
                    // Depth 0 in the rectangles: quad B is hidden there, quad A's colour stays.
                    PartialClearCase{"Depth", D3DCLEAR_ZBUFFER, 0.0f},
                    // Depth 0.75, behind quad B, which shows there where quad A hid it.
                    PartialClearCase{"Both", D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER, 0.75f}),
    [](const testing::TestParamInfo<PartialClearCase>& info) {
        return std::string(info.param.name);
    });

}  // namespace
