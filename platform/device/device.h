// The objects behind graphics/d3d8.h: the Direct3D 8 object of the default adapter, the
// device drawing through the software rasteriser into memory, and the vertex buffer.
#pragma once

#include <cstdlib>
#include <memory>
#include <vector>

#include "graphics/d3d8.h"
#include "platform/device/raster/raster.h"

namespace platform {

class Direct3D final : public IDirect3D8 {
  public:
    Direct3D();

    UINT GetAdapterModeCount(UINT adapter) override;
    HRESULT EnumAdapterModes(UINT adapter, UINT index, D3DDISPLAYMODE* mode) override;
    HRESULT CheckDeviceFormat(UINT adapter, D3DDEVTYPE deviceType, D3DFORMAT adapterFormat,
                              DWORD usage, D3DRESOURCETYPE resourceType,
                              D3DFORMAT checkFormat) override;
    HRESULT CreateDevice(UINT adapter, D3DDEVTYPE deviceType, HWND focusWindow,
                         DWORD behaviourFlags, D3DPRESENT_PARAMETERS* parameters,
                         IDirect3DDevice8** device) override;
    ULONG Release() override;

    // A device holds a reference to the object that made it.
    void AddRef() { ++references_; }

  private:
    ~Direct3D() = default;
    bool IsDisplayFormat(D3DFORMAT format) const;
    bool HasMode(UINT width, UINT height, D3DFORMAT format) const;

    ULONG references_ = 1;
    std::vector<D3DDISPLAYMODE> modes_;  // as enumerated when the object was made
};

class VertexBuffer final : public IDirect3DVertexBuffer8 {
  public:
    explicit VertexBuffer(UINT length);

    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override;
    HRESULT Unlock() override;
    ULONG Release() override;

    void AddRef() { ++references_; }
    UINT Length() const { return length_; }
    bool Locked() const { return locked_; }
    const raster::Vertex* Vertices() const { return storage_.get(); }

  private:
    ~VertexBuffer() = default;

    ULONG references_ = 1;
    UINT length_;
    bool locked_ = false;
    // Whole vertex records, so the rasteriser reads them as such; Lock hands out their bytes.
    std::unique_ptr<raster::Vertex[]> storage_;
};

class Device final : public IDirect3DDevice8 {
  public:
    // parameters have been checked by Direct3D::CreateDevice.
    Device(Direct3D* owner, HWND window, const D3DPRESENT_PARAMETERS& parameters);

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override;
    HRESULT Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                  DWORD stencil) override;
    HRESULT BeginScene() override;
    HRESULT EndScene() override;
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override;
    HRESULT Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                    const RGNDATA* dirtyRegion) override;
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD vertexFormat, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override;
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* vertexBuffer,
                            UINT stride) override;
    HRESULT SetVertexShader(DWORD vertexFormat) override;
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) override;
    ULONG Release() override;

    // The back buffer and depth buffer (depth.pixels null without one) with every recorded
    // clear and draw written into them, for tests.
    const raster::Surface& BackBuffer() const {
        tiles_.Finish();
        return colour_;
    }
    const raster::Surface& DepthBuffer() const {
        tiles_.Finish();
        return depth_;
    }

  private:
    ~Device();

    ULONG references_ = 1;
    Direct3D* owner_;
    HWND window_;
    // Zeroed memory straight from the system: pages of tiles never drawn into are never
    // touched.
    struct FreeStore {
        void operator()(uint8_t* p) const { std::free(p); }
    };
    std::unique_ptr<uint8_t, FreeStore> colourStore_;
    std::unique_ptr<uint8_t, FreeStore> depthStore_;
    raster::Surface colour_;
    raster::Surface depth_;
    // Clears and draws are recorded here and resolved when the frame is presented (or the
    // buffers are looked at).
    mutable raster::TiledTarget tiles_;
    // This device as a presenter: the present buffer tells it whether it still holds the
    // device's last frame, so that only the tiles that changed are converted again.
    uint64_t presenter_;
    // An X8R8G8B8 back buffer is an ARGB picture already (its X byte is written as ones): it
    // is presented where it lies, and the platform keeps a copy only if the device writes
    // into it before presenting again (or goes).
    bool presentsInPlace_ = false;
    bool presentedInPlace_ = false;  // the platform's last presented frame is the back buffer
    static void BeforeBackBufferWrite(void* device);
    raster::DrawState state_;
    bool lighting_ = true;
    bool inScene_ = false;
    VertexBuffer* stream_ = nullptr;  // holds a reference
    UINT stride_ = 0;
    DWORD vertexFormat_ = 0;
    std::vector<raster::Vertex> unlit_;  // vertices as lighting leaves them
};

}  // namespace platform
