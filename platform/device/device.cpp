// The device: a back buffer and an optional depth buffer in memory, in their own formats,
// drawn by the software rasteriser and presented through the active backend.
#include "platform/device/device.h"

#include <algorithm>

#include "platform/run.h"
#include "platform/window_internal.h"

namespace platform {
namespace {

constexpr Mat4 kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
constexpr DWORD kPositionColour = D3DFVF_XYZ | D3DFVF_DIFFUSE;

// A surface of width x height pixels of format over zeroed memory that store takes, rows
// padded to 4 bytes.
template <class Store>
raster::Surface MakeSurface(Store* store, UINT width, UINT height, D3DFORMAT format) {
    const int pitch = int((width * raster::BytesPerPixel(format) + 3) & ~3u);
    store->reset(
        static_cast<uint8_t*>(std::calloc(std::max<size_t>(size_t(pitch) * height, 1), 1)));
    return raster::Surface{store->get(), int(width), int(height), pitch, format};
}

// True when rect covers the whole of s.
bool Covers(const D3DRECT& rect, const raster::Surface& s) {
    return rect.x1 <= 0 && rect.y1 <= 0 && rect.x2 >= s.width && rect.y2 >= s.height;
}

// The region of s inside rect, clipped to s; an empty surface when nothing is left.
raster::Surface Part(const raster::Surface& s, const D3DRECT& rect) {
    const int x1 = std::clamp(int(rect.x1), 0, s.width), x2 = std::clamp(int(rect.x2), 0, s.width);
    const int y1 = std::clamp(int(rect.y1), 0, s.height);
    const int y2 = std::clamp(int(rect.y2), 0, s.height);
    raster::Surface part = s;
    if (x2 <= x1 || y2 <= y1) {
        part.pixels = nullptr;
        return part;
    }
    part.pixels += size_t(y1) * size_t(s.pitch) + size_t(x1) * raster::BytesPerPixel(s.format);
    part.width = x2 - x1;
    part.height = y2 - y1;
    return part;
}

}  // namespace

Device::Device(Direct3D* owner, HWND window, const D3DPRESENT_PARAMETERS& p)
    : owner_(owner), window_(window), presenter_(NewPresenter()) {
    owner_->AddRef();
    colour_ = MakeSurface(&colourStore_, p.BackBufferWidth, p.BackBufferHeight, p.BackBufferFormat);
    if (p.EnableAutoDepthStencil) {
        depth_ = MakeSurface(&depthStore_, p.BackBufferWidth, p.BackBufferHeight,
                             p.AutoDepthStencilFormat);
    }
    tiles_.Bind(raster::Target{colour_, depth_});
    tiles_.ClearDepth(1.0f);
    presentsInPlace_ =
        colour_.pixels && colour_.format == D3DFMT_X8R8G8B8 && colour_.pitch == colour_.width * 4;
    if (presentsInPlace_) {
        // Opaque from the start, as the picture read back from any other format is.
        tiles_.ClearColour(0xFF000000u);
        tiles_.BeforeWrite(BeforeBackBufferWrite, this);
    }
    state_.world = state_.view = state_.projection = kIdentity;
    state_.cullMode = D3DCULL_CCW;
    // Depth testing starts on exactly when there is a depth buffer.
    state_.zEnable = p.EnableAutoDepthStencil != FALSE;
}

Device::~Device() {
    if (presentedInPlace_) KeepPresentedFrame(presenter_);
    if (stream_) stream_->Release();
    owner_->Release();
}

ULONG Device::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT Device::SetRenderState(D3DRENDERSTATETYPE state, DWORD value) {
    switch (state) {
        case D3DRS_ZENABLE: state_.zEnable = value != D3DZB_FALSE; break;
        case D3DRS_CULLMODE:
            if (value < D3DCULL_NONE || value > D3DCULL_CCW) return D3DERR_INVALIDCALL;
            state_.cullMode = value;
            break;
        case D3DRS_LIGHTING: lighting_ = value != FALSE; break;
        // States the rasteriser has no use for are accepted and have no effect.
        default: break;
    }
    return D3D_OK;
}

HRESULT Device::Clear(DWORD count, const D3DRECT* rects, DWORD flags, D3DCOLOR colour, float z,
                      DWORD /*stencil*/) {
    if (count > 0 && !rects) return D3DERR_INVALIDCALL;
    const D3DRECT whole = {0, 0, colour_.width, colour_.height};
    if (count == 0) {
        rects = &whole;
        count = 1;
    }
    z = std::clamp(z, 0.0f, 1.0f);
    if (count == 1 && Covers(rects[0], colour_)) {
        // The whole surface: recorded, and written only where the frame draws.
        if (flags & D3DCLEAR_TARGET) tiles_.ClearColour(colour);
        if (flags & D3DCLEAR_ZBUFFER) tiles_.ClearDepth(z);
        return D3D_OK;
    }
    tiles_.Finish();
    for (DWORD i = 0; i < count; ++i) {
        if (flags & D3DCLEAR_TARGET) raster::ClearColour(Part(colour_, rects[i]), colour);
        // Without a depth buffer the depth part of the request is dropped and the target is
        // still cleared, so that a device left without depth still shows its frames.
        if ((flags & D3DCLEAR_ZBUFFER) && depth_.pixels)
            raster::ClearDepth(Part(depth_, rects[i]), z);
    }
    return D3D_OK;
}

HRESULT Device::BeginScene() {
    if (inScene_) return D3DERR_INVALIDCALL;
    inScene_ = true;
    return D3D_OK;
}

HRESULT Device::EndScene() {
    if (!inScene_) return D3DERR_INVALIDCALL;
    inScene_ = false;
    return D3D_OK;
}

HRESULT Device::SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) {
    if (!matrix) return D3DERR_INVALIDCALL;
    switch (state) {
        case D3DTS_WORLD: state_.world = *matrix; return D3D_OK;
        case D3DTS_VIEW: state_.view = *matrix; return D3D_OK;
        case D3DTS_PROJECTION: state_.projection = *matrix; return D3D_OK;
        default: return D3DERR_INVALIDCALL;
    }
}

HRESULT Device::Present(const RECT* sourceRect, const RECT* destRect, HWND destWindowOverride,
                        const RGNDATA* dirtyRegion) {
    // Only the whole back buffer goes to the device's window.
    if (sourceRect || destRect || destWindowOverride || dirtyRegion) return D3DERR_INVALIDCALL;
    NativeWindow* native = NativeWindowOf(window_);
    if (!native) return D3DERR_INVALIDCALL;  // the window is gone
    if (presentsInPlace_) {
        presentedInPlace_ = false;  // superseded by this frame: no copy of it is needed
        tiles_.Present();
        const auto* frame = reinterpret_cast<const uint32_t*>(colour_.pixels);
        ActiveBackend().ShowFrame(native, frame, colour_.width, colour_.height);
        PresentedInPlace(frame, colour_.width, colour_.height, presenter_);
        presentedInPlace_ = true;
    } else {
        bool holdsLast = false;
        uint32_t* frame = PresentBuffer(colour_.width, colour_.height, presenter_, &holdsLast);
        tiles_.Resolve(frame, holdsLast);
        ActiveBackend().ShowFrame(native, frame, colour_.width, colour_.height);
    }
    FramePresented();
    return D3D_OK;
}

void Device::BeforeBackBufferWrite(void* device) {
    auto* self = static_cast<Device*>(device);
    if (!self->presentedInPlace_) return;
    KeepPresentedFrame(self->presenter_);
    self->presentedInPlace_ = false;
}

// The buffer's own vertex format is not kept: draws use the one set by SetVertexShader.
HRESULT Device::CreateVertexBuffer(UINT length, DWORD /*usage*/, DWORD /*vertexFormat*/,
                                   D3DPOOL pool, IDirect3DVertexBuffer8** vertexBuffer) {
    if (!vertexBuffer) return D3DERR_INVALIDCALL;
    *vertexBuffer = nullptr;
    constexpr UINT kSystemMemoryPool = 2;
    if (length == 0 || pool > kSystemMemoryPool) return D3DERR_INVALIDCALL;
    *vertexBuffer = new VertexBuffer(length);
    return D3D_OK;
}

HRESULT Device::SetStreamSource(UINT stream, IDirect3DVertexBuffer8* vertexBuffer, UINT stride) {
    // One stream: position and colour come from the same buffer.
    if (stream != 0) return D3DERR_INVALIDCALL;
    auto* buffer = static_cast<VertexBuffer*>(vertexBuffer);
    if (buffer) buffer->AddRef();
    if (stream_) stream_->Release();
    stream_ = buffer;
    stride_ = stride;
    return D3D_OK;
}

HRESULT Device::SetVertexShader(DWORD vertexFormat) {
    vertexFormat_ = vertexFormat;
    return D3D_OK;
}

HRESULT Device::DrawPrimitive(D3DPRIMITIVETYPE type, UINT startVertex, UINT primitiveCount) {
    if (type != D3DPT_TRIANGLESTRIP || !inScene_ || !stream_ || stream_->Locked())
        return D3DERR_INVALIDCALL;
    // The rasteriser reads position + colour records of 16 bytes.
    if (vertexFormat_ != kPositionColour || stride_ != sizeof(raster::Vertex))
        return D3DERR_INVALIDCALL;
    if (primitiveCount == 0) return D3D_OK;
    const uint64_t end = uint64_t(startVertex) + primitiveCount + 2;
    if (end * stride_ > stream_->Length()) return D3DERR_INVALIDCALL;

    const raster::Vertex* vertices = stream_->Vertices();
    UINT first = startVertex;
    if (lighting_) {
        // Lighting with no light and the default (black) material leaves every vertex black.
        unlit_.assign(vertices + startVertex, vertices + end);
        for (raster::Vertex& v : unlit_) v.diffuse = 0xFF000000u;
        vertices = unlit_.data();
        first = 0;
    }
    tiles_.Draw(state_, vertices, first, primitiveCount);
    return D3D_OK;
}

}  // namespace platform
