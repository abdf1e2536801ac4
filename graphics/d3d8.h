// The graphics device as the application uses it: the creation function, the Direct3D 8
// object, the device and the vertex buffer, with the types and constants their operations
// take. Every object is released once by its owner; results are HRESULTs, negative on failure.
#pragma once

#include "math/vantor_math.h"  // Mat4, the layout of D3DMATRIX; D3DVIEWPORT8
#include "system/win32_types.h"

// ---- Types and constants

typedef DWORD D3DCOLOR;  // ARGB, alpha in the top byte
typedef Mat4 D3DMATRIX;  // sixteen floats, row by row

enum D3DFORMAT : uint32_t {
    D3DFMT_UNKNOWN = 0,
    D3DFMT_R8G8B8 = 20,
    D3DFMT_A8R8G8B8 = 21,
    D3DFMT_X8R8G8B8 = 22,
    D3DFMT_R5G6B5 = 23,
    D3DFMT_X1R5G5B5 = 24,
    D3DFMT_A1R5G5B5 = 25,
    D3DFMT_A4R4G4B4 = 26,
    D3DFMT_X4R4G4B4 = 30,
    D3DFMT_D32 = 71,
    D3DFMT_D24X8 = 77,
    D3DFMT_D16 = 80,
};

enum D3DDEVTYPE : uint32_t { D3DDEVTYPE_HAL = 1 };
enum D3DRESOURCETYPE : uint32_t { D3DRTYPE_SURFACE = 1 };
enum D3DPOOL : uint32_t { D3DPOOL_DEFAULT = 0 };
enum D3DMULTISAMPLE_TYPE : uint32_t { D3DMULTISAMPLE_NONE = 0 };
enum D3DSWAPEFFECT : uint32_t { D3DSWAPEFFECT_COPY_VSYNC = 4 };
enum D3DPRIMITIVETYPE : uint32_t { D3DPT_TRIANGLESTRIP = 5 };

enum D3DTRANSFORMSTATETYPE : uint32_t {
    D3DTS_VIEW = 2,
    D3DTS_PROJECTION = 3,
    D3DTS_WORLD = 256,
};

enum D3DRENDERSTATETYPE : uint32_t {
    D3DRS_ZENABLE = 7,
    D3DRS_CULLMODE = 22,
    D3DRS_LIGHTING = 137,
};

enum D3DCULL : uint32_t { D3DCULL_NONE = 1, D3DCULL_CW = 2, D3DCULL_CCW = 3 };
enum D3DZBUFFERTYPE : uint32_t { D3DZB_FALSE = 0, D3DZB_TRUE = 1 };

constexpr UINT D3D_SDK_VERSION = 220;
constexpr UINT D3DADAPTER_DEFAULT = 0;
constexpr DWORD D3DCLEAR_TARGET = 0x1;
constexpr DWORD D3DCLEAR_ZBUFFER = 0x2;
constexpr DWORD D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr DWORD D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr UINT D3DPRESENT_RATE_DEFAULT = 0;
constexpr UINT D3DPRESENT_INTERVAL_IMMEDIATE = 0x80000000u;
constexpr DWORD D3DFVF_XYZ = 0x002;
constexpr DWORD D3DFVF_DIFFUSE = 0x040;

constexpr HRESULT D3D_OK = S_OK;
constexpr HRESULT D3DERR_NOTAVAILABLE = static_cast<HRESULT>(0x8876086Au);
constexpr HRESULT D3DERR_INVALIDCALL = static_cast<HRESULT>(0x8876086Cu);

struct D3DDISPLAYMODE {
    UINT Width;
    UINT Height;
    UINT RefreshRate;
    D3DFORMAT Format;
};

struct D3DPRESENT_PARAMETERS {
    UINT BackBufferWidth;
    UINT BackBufferHeight;
    D3DFORMAT BackBufferFormat;
    UINT BackBufferCount;
    D3DMULTISAMPLE_TYPE MultiSampleType;
    D3DSWAPEFFECT SwapEffect;
    HWND hDeviceWindow;
    BOOL Windowed;
    BOOL EnableAutoDepthStencil;
    D3DFORMAT AutoDepthStencilFormat;
    DWORD Flags;
    UINT FullScreen_RefreshRateInHz;
    UINT FullScreen_PresentationInterval;
};

struct D3DRECT {
    LONG x1, y1, x2, y2;
};

struct RGNDATA;  // a dirty region; never passed here

// ---- Objects. Each is released, never deleted, by its holder.

struct IDirect3DDevice8;
struct IDirect3DVertexBuffer8;

struct IDirect3D8 {
    // Number of display modes of the adapter (0 for any adapter but 0).
    virtual UINT GetAdapterModeCount(UINT adapter) = 0;
    // Fills *mode with display mode number index; D3DERR_INVALIDCALL (mode untouched) when
    // there is no such mode.
    virtual HRESULT EnumAdapterModes(UINT adapter, UINT index, D3DDISPLAYMODE* mode) = 0;
    // D3D_OK when a resource of checkFormat with this usage and type can be made while the
    // display runs in adapterFormat; D3DERR_NOTAVAILABLE otherwise.
    virtual HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                                      DWORD usage, D3DRESOURCETYPE resourceType,
                                      D3DFORMAT checkFormat) = 0;
    // Creates the device for window with the given back buffer (and depth buffer); on
    // failure *device is null.
    virtual HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                                 DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                                 IDirect3DDevice8** device) = 0;
    // Drops one reference; the object goes when the last one does. Returns what remains.
    virtual ULONG Release() = 0;

  protected:
    ~IDirect3D8() = default;
};

struct IDirect3DDevice8 {
    virtual HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) = 0;
    // Clears the whole target (count 0, rects null) or the given rectangles: the colour
    // buffer with D3DCLEAR_TARGET, the depth buffer with D3DCLEAR_ZBUFFER (z in [0, 1]).
    virtual HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                          DWORD stencil) = 0;
    virtual HRESULT BeginScene() = 0;
    virtual HRESULT EndScene() = 0;
    // Copies *matrix as the world, view or projection transform.
    virtual HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) = 0;
    // Shows the whole back buffer on the whole screen; all four arguments null.
    virtual HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                            const RGNDATA* dirtyRegion) = 0;
    virtual HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD vertexFormat, D3DPOOL pool,
                                       IDirect3DVertexBuffer8** vertexBuffer) = 0;
    // Binds the buffer whose vertices are stride bytes apart; the device keeps a reference.
    virtual HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* vertexBuffer,
                                    UINT stride) = 0;
    // The vertex format of the following draws (D3DFVF_XYZ | D3DFVF_DIFFUSE).
    virtual HRESULT SetVertexShader(DWORD vertexFormat) = 0;
    virtual HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IDirect3DDevice8() = default;
};

struct IDirect3DVertexBuffer8 {
    // Gives size bytes (0: all from offset) to write; D3DERR_INVALIDCALL when already locked
    // or out of range.
    virtual HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) = 0;
    virtual HRESULT Unlock() = 0;
    virtual ULONG Release() = 0;

  protected:
    ~IDirect3DVertexBuffer8() = default;
};

// The Direct3D 8 object for sdkVersion D3D_SDK_VERSION; null for any other version or when
// no adapter can be driven.
IDirect3D8* Direct3DCreate8(UINT sdkVersion);
