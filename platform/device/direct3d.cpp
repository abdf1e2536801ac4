// The Direct3D 8 object of the default adapter: its display modes, the formats it accepts,
// and device creation.
#include <algorithm>

#include "platform/device/adapter.h"
#include "platform/device/device.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

// Behaviour flag bits for hardware and mixed vertex processing. CreateDevice accepts them beside
// D3DCREATE_SOFTWARE_VERTEXPROCESSING but requires exactly one of the three.
constexpr DWORD kHardwareVertexProcessing = 0x40;
constexpr DWORD kMixedVertexProcessing = 0x80;

// These three formats are the only ones CheckDeviceFormat accepts for depth-stencil surfaces
// without a configured override, and IsColourFormat rejects all of them.
bool IsDepthFormat(D3DFORMAT format) {
    return format == D3DFMT_D16 || format == D3DFMT_D24X8 || format == D3DFMT_D32;
}

// A colour format is one with a known pixel size that is not a depth format. For example, R5G6B5
// (2 bytes) qualifies, while D16 (also 2 bytes) does not.
bool IsColourFormat(D3DFORMAT format) {
    return !IsDepthFormat(format) && raster::BytesPerPixel(format) != 0;
}

}  // namespace

// The adapter's modes are copied once here, so modes added to the adapter later are not seen by
// enumeration, format checks or full-screen validation.
Direct3D::Direct3D() {
    for (const DisplayMode& m : AdapterModes()) {
        modes_.push_back(
            D3DDISPLAYMODE{m.width, m.height, m.refreshRate, static_cast<D3DFORMAT>(m.format)});
    }
}

// Returns the count left and deletes the object when it reaches zero, so a caller must not use the
// pointer after its last Release.
ULONG Direct3D::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

// Only the default adapter has modes; any other adapter reports zero.
UINT Direct3D::GetAdapterModeCount(UINT adapter) {
    return adapter == D3DADAPTER_DEFAULT ? static_cast<UINT>(modes_.size()) : 0;
}

HRESULT Direct3D::EnumAdapterModes(UINT adapter, UINT index, D3DDISPLAYMODE* mode) {
    // Valid indices run from 0 to GetAdapterModeCount - 1; anything else, or a null mode, leaves
    // *mode untouched.
    if (adapter != D3DADAPTER_DEFAULT || !mode || index >= modes_.size()) return D3DERR_INVALIDCALL;
    *mode = modes_[index];
    return D3D_OK;
}

bool Direct3D::IsDisplayFormat(D3DFORMAT format) const {
    return std::any_of(modes_.begin(), modes_.end(),
                       [format](const D3DDISPLAYMODE& m) { return m.Format == format; });
}

bool Direct3D::HasMode(UINT width, UINT height, D3DFORMAT format) const {
    return std::any_of(modes_.begin(), modes_.end(), [&](const D3DDISPLAYMODE& m) {
        return m.Width == width && m.Height == height && m.Format == format;
    });
}

HRESULT Direct3D::CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                    DWORD usage, D3DRESOURCETYPE resourceType,
                                    D3DFORMAT checkFormat) {
    if (adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL) return D3DERR_INVALIDCALL;
    if (!IsDisplayFormat(adapterFormat)) return D3DERR_NOTAVAILABLE;
    if (usage & D3DUSAGE_DEPTHSTENCIL) {
        // Results configured for the adapter take precedence over the rule below, and the first
        // entry for checkFormat wins.
        for (const auto& [format, result] : CurrentAdapterConfig().depthCheckResults) {
            if (format == checkFormat) return result;
        }
        // The rasteriser keeps depth in each of the three formats, under any display format.
        return resourceType == D3DRTYPE_SURFACE && IsDepthFormat(checkFormat) ? D3D_OK
                                                                              : D3DERR_NOTAVAILABLE;
    }
    // Colour checks ignore usage and resource type.
    return IsColourFormat(checkFormat) ? D3D_OK : D3DERR_NOTAVAILABLE;
}

HRESULT Direct3D::CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                               DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                               IDirect3DDevice8** device) {
    // *device is nulled before any other check, so every later failure leaves it null.
    if (!device) return D3DERR_INVALIDCALL;
    *device = nullptr;
    if (adapter != D3DADAPTER_DEFAULT || deviceType != D3DDEVTYPE_HAL || !parameters)
        return D3DERR_INVALIDCALL;
    const D3DPRESENT_PARAMETERS& p = *parameters;

    // Exactly one kind of vertex processing; all of them run in software here.
    const DWORD processing = behaviourFlags & (D3DCREATE_SOFTWARE_VERTEXPROCESSING |
                                               kHardwareVertexProcessing | kMixedVertexProcessing);
    // Only the three processing bits are kept. Setting none of them, or two (software plus mixed,
    // say), is rejected.
    if (processing != D3DCREATE_SOFTWARE_VERTEXPROCESSING &&
        processing != kHardwareVertexProcessing && processing != kMixedVertexProcessing)
        return D3DERR_INVALIDCALL;

    // The device window falls back to the focus window, and whichever is chosen must map to a
    // native window.
    HWND window = p.hDeviceWindow ? p.hDeviceWindow : focusWindow;
    if (!NativeWindowOf(window)) return D3DERR_INVALIDCALL;
    if (p.BackBufferWidth == 0 || p.BackBufferHeight == 0 || !IsColourFormat(p.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    // The device keeps one back buffer and copies it out on Present.
    if (p.BackBufferCount > 1 || p.MultiSampleType != D3DMULTISAMPLE_NONE)
        return D3DERR_INVALIDCALL;
    // Full screen switches the display to a mode the adapter offers.
    if (!p.Windowed && !HasMode(p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat))
        return D3DERR_INVALIDCALL;
    // The depth format passes through CheckDeviceFormat itself, so configured overrides apply here
    // too.
    if (p.EnableAutoDepthStencil &&
        CheckDeviceFormat(adapter, deviceType, p.BackBufferFormat, D3DUSAGE_DEPTHSTENCIL,
                          D3DRTYPE_SURFACE, p.AutoDepthStencilFormat) != D3D_OK)
        return D3DERR_INVALIDCALL;
    // A configured failure is tested only after every parameter check, so bad parameters still
    // report D3DERR_INVALIDCALL.
    if (CurrentAdapterConfig().failCreateDevice) return D3DERR_NOTAVAILABLE;

    // Full screen is entered only once creation can no longer fail, so a rejected call leaves the
    // display as it was.
    if (!p.Windowed) ActiveBackend().EnterFullScreen(NativeWindowOf(window));
    *device = new Device(this, window, p);
    return D3D_OK;
}

}  // namespace platform

// Returns null for a wrong SDK version or a configured failure. Otherwise the object starts with
// one reference.
IDirect3D8* Direct3DCreate8(UINT sdkVersion) {
    if (sdkVersion != D3D_SDK_VERSION || platform::CurrentAdapterConfig().failCreate)
        return nullptr;
    return new platform::Direct3D();
}
