// The vertex buffer: length bytes in memory, written between Lock and Unlock.
#include "platform/device/device.h"

namespace platform {

VertexBuffer::VertexBuffer(UINT length)
    : length_(length),
      storage_(
          new raster::Vertex[(length + sizeof(raster::Vertex) - 1) / sizeof(raster::Vertex)]()) {}

ULONG VertexBuffer::Release() {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

HRESULT VertexBuffer::Lock(UINT offset, UINT size, BYTE** data, DWORD /*flags*/) {
    if (!data || locked_ || offset > length_) return D3DERR_INVALIDCALL;
    if (size == 0) size = length_ - offset;  // 0: everything from offset on
    if (uint64_t(offset) + size > length_) return D3DERR_INVALIDCALL;
    *data = reinterpret_cast<BYTE*>(storage_.get()) + offset;
    locked_ = true;
    return D3D_OK;
}

HRESULT VertexBuffer::Unlock() {
    if (!locked_) return D3DERR_INVALIDCALL;
    locked_ = false;
    return D3D_OK;
}

}  // namespace platform
