// Device set-up: the back-buffer format among the adapter's display modes, the depth buffer,
// the full-screen device and its fixed render states, each step written to the run log.
#include "app/demo.h"

namespace {

// The class of a back-buffer format: 32, 16, or 0 for formats in neither (those with
// alpha bits included). R8G8B8, though 24 bits a pixel, counts as 32.
UINT FormatClass(D3DFORMAT format) {
    switch (format) {
        case D3DFMT_R8G8B8:
        case D3DFMT_X8R8G8B8: return 32;
        case D3DFMT_R5G6B5:
        case D3DFMT_X1R5G5B5:
        case D3DFMT_X4R4G4B4: return 16;
        default: return 0;
    }
}

struct DepthCandidate {
    D3DFORMAT format;
    const char* logLine;
};

// Probed in this order; the first the device accepts is used.
constexpr DepthCandidate kDepthCandidates[] = {
    {D3DFMT_D32, "\t32bit depth buffer selected"},
    {D3DFMT_D24X8, "\t24bit depth buffer selected"},
    {D3DFMT_D16, "\t16bit depth buffer selected"},
};

}  // namespace

D3DFORMAT Demo::FindBackBufferFormat(UINT width, UINT height, UINT bitDepth) {
    if (direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT) == 0) return D3DFMT_UNKNOWN;
    D3DDISPLAYMODE mode = {};
    for (UINT index = 0; index < direct3D->GetAdapterModeCount(D3DADAPTER_DEFAULT); ++index) {
        // A mode that cannot be read is passed over: the record would still hold the
        // previous mode.
        if (FAILED(direct3D->EnumAdapterModes(D3DADAPTER_DEFAULT, index, &mode))) continue;
        if (mode.Width == width && mode.Height == height && FormatClass(mode.Format) == bitDepth)
            return mode.Format;
    }
    return D3DFMT_UNKNOWN;
}

HRESULT Demo::InitialiseD3D(HWND window, UINT width, UINT height) {
    Log("InitialiseD3D Started...");

    direct3D = Direct3DCreate8(D3D_SDK_VERSION);
    if (!direct3D) {
        Log("\tUnable to create DirectX8 interface.");
        return E_FAIL;
    }

    D3DFORMAT format = FindBackBufferFormat(width, height, 32);
    if (format != D3DFMT_UNKNOWN) {
        Log("\t%d x %d x 32bit back buffer format selected. Format = %d.", int(width), int(height),
            int(format));
    } else {
        format = FindBackBufferFormat(width, height, 16);
        if (format == D3DFMT_UNKNOWN) {
            Log("\tUnable to select back buffer format for %d x %d.", int(width), int(height));
            return E_FAIL;
        }
        Log("\t%d x %d x 16bit back buffer format selected. Format = %d.", int(width), int(height),
            int(format));
    }

    D3DPRESENT_PARAMETERS parameters = {};
    parameters.BackBufferWidth = width;
    parameters.BackBufferHeight = height;
    parameters.BackBufferFormat = format;
    parameters.BackBufferCount = 1;
    parameters.MultiSampleType = D3DMULTISAMPLE_NONE;
    parameters.SwapEffect = D3DSWAPEFFECT_COPY_VSYNC;
    parameters.hDeviceWindow = window;
    parameters.Windowed = FALSE;
    parameters.Flags = 0;
    parameters.FullScreen_RefreshRateInHz = D3DPRESENT_RATE_DEFAULT;
    parameters.FullScreen_PresentationInterval = D3DPRESENT_INTERVAL_IMMEDIATE;

    // The back-buffer format is the display mode the device will switch to, so it is the
    // adapter format of the probe.
    parameters.EnableAutoDepthStencil = FALSE;
    for (const DepthCandidate& candidate : kDepthCandidates) {
        if (direct3D->CheckDeviceFormat(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, format,
                                        D3DUSAGE_DEPTHSTENCIL, D3DRTYPE_SURFACE,
                                        candidate.format) == D3D_OK) {
            parameters.EnableAutoDepthStencil = TRUE;
            parameters.AutoDepthStencilFormat = candidate.format;
            Log("%s", candidate.logLine);
            break;
        }
    }
    if (!parameters.EnableAutoDepthStencil) Log("\tUnable to select depth buffer.");

    if (FAILED(direct3D->CreateDevice(D3DADAPTER_DEFAULT, D3DDEVTYPE_HAL, window,
                                      D3DCREATE_SOFTWARE_VERTEXPROCESSING, &parameters, &device))) {
        Log("\tUnable to create device.");
        return E_FAIL;
    }

    device->SetRenderState(D3DRS_CULLMODE, D3DCULL_CCW);
    device->SetRenderState(D3DRS_LIGHTING, FALSE);
    device->SetRenderState(D3DRS_ZENABLE, D3DZB_TRUE);

    Log("InitialiseD3D Finished OK");
    return S_OK;
}
