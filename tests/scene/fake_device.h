// A device that draws nothing and remembers everything: each call as a line of text, the
// transforms it holds, the bytes written into its vertex buffers and, for each draw, the
// strip's vertices with the transforms it was drawn under. Faults can be switched on.
#pragma once

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "graphics/d3d8.h"
#include "scene/block.h"

namespace scene_test {

class FakeVertexBuffer final : public IDirect3DVertexBuffer8 {
  public:
    // Bytes start as a fixed nonzero fill, so vertices the block never wrote do not read as zeros.
    FakeVertexBuffer(int number, UINT length) : number(number), bytes(length, 0xCD) {}

    // Every attempt is recorded before the checks, so tests also see the locks that failed.
    HRESULT Lock(UINT offset, UINT size, BYTE** data, DWORD flags) override {
        locks.push_back({offset, size, flags});
        // A second lock while one is open is refused, just as a failLock fault or a range past the
        // end is; *data is then left untouched.
        if (failLock || locked || offset + size > bytes.size()) return D3DERR_INVALIDCALL;
        locked = true;
        *data = bytes.data() + offset;
        return D3D_OK;
    }
    HRESULT Unlock() override {
        if (!locked) return D3DERR_INVALIDCALL;
        locked = false;
        // The snapshot is taken at Unlock, so writes holds one entry per completed lock and unlock
        // pair.
        writes.push_back(Vertices());
        return D3D_OK;
    }
    // Only counts down and never deletes; the device's buffers list owns the object.
    ULONG Release() override { return ULONG(--references); }

    // The buffer's bytes as block vertices.
    std::vector<BlockVertex> Vertices() const {
        // A trailing part that is too short to make a whole vertex is dropped.
        std::vector<BlockVertex> v(bytes.size() / sizeof(BlockVertex));
        std::memcpy(v.data(), bytes.data(), v.size() * sizeof(BlockVertex));
        return v;
    }

    struct LockCall {
        UINT offset, size;
        DWORD flags;
    };

    // Shown as "buffer N" in the SetStreamSource text; 0 there means no buffer was bound.
    int number;  // order of creation, from 1
    std::vector<BYTE> bytes;
    int references = 1;
    bool locked = false;
    bool failLock = false;
    std::vector<LockCall> locks;
    std::vector<std::vector<BlockVertex>> writes;  // the contents after each Unlock
};

// Every call is logged as text through Note and succeeds, except a CreateVertexBuffer with
// failCreate set.
class FakeDevice final : public IDirect3DDevice8 {
  public:
    struct Draw {
        Mat4 world, view, projection;
        std::vector<BlockVertex> strip;  // the strip's vertices as the buffer held them
    };

    HRESULT SetRenderState(D3DRENDERSTATETYPE state, DWORD value) override {
        return Note("SetRenderState(" + N(state) + ", " + N(value) + ")");
    }
    HRESULT Clear(DWORD, const D3DRECT*, DWORD, D3DCOLOR, float, DWORD) override {
        return Note("Clear");
    }
    HRESULT BeginScene() override { return Note("BeginScene"); }
    HRESULT EndScene() override { return Note("EndScene"); }
    // The matrices are kept so that each Draw can record the transforms in force at that moment.
    HRESULT SetTransform(D3DTRANSFORMSTATETYPE state, const D3DMATRIX* matrix) override {
        if (state == D3DTS_WORLD) world = *matrix;
        if (state == D3DTS_VIEW) view = *matrix;
        if (state == D3DTS_PROJECTION) projection = *matrix;
        return Note("SetTransform(" + N(state) + ")");
    }
    HRESULT Present(const RECT*, const RECT*, HWND, const RGNDATA*) override {
        return Note("Present");
    }
    // The call is logged before the failure check, so a refused creation still appears in calls.
    HRESULT CreateVertexBuffer(UINT length, DWORD usage, DWORD vertexFormat, D3DPOOL pool,
                               IDirect3DVertexBuffer8** vertexBuffer) override {
        Note("CreateVertexBuffer(" + N(length) + ", " + N(usage) + ", " + Hex(vertexFormat) + ", " +
             N(pool) + ")");
        // On failure *vertexBuffer is not written, and the caller keeps whatever it held.
        if (failCreate) return D3DERR_NOTAVAILABLE;
        buffers.push_back(std::make_unique<FakeVertexBuffer>(int(buffers.size()) + 1, length));
        *vertexBuffer = buffers.back().get();
        return D3D_OK;
    }
    HRESULT SetStreamSource(UINT stream, IDirect3DVertexBuffer8* buffer, UINT stride) override {
        stream_ = static_cast<FakeVertexBuffer*>(buffer);
        stride_ = stride;
        return Note("SetStreamSource(" + N(stream) + ", buffer " +
                    N(stream_ ? stream_->number : 0) + ", " + N(stride) + ")");
    }
    HRESULT SetVertexShader(DWORD vertexFormat) override {
        return Note("SetVertexShader(" + Hex(vertexFormat) + ")");
    }
    HRESULT DrawPrimitive(D3DPRIMITIVETYPE type, UINT first, UINT count) override {
        // Reads the bound buffer's current bytes and treats every draw as a strip of count + 2
        // vertices; a draw that runs past the end is logged but not recorded.
        if (stream_ && stride_ == sizeof(BlockVertex)) {
            const std::vector<BlockVertex> all = stream_->Vertices();
            if (first + count + 2 <= all.size())
                draws.push_back({world, view, projection,
                                 std::vector<BlockVertex>(all.begin() + first,
                                                          all.begin() + first + count + 2)});
        }
        return Note("DrawPrimitive(" + N(type) + ", " + N(first) + ", " + N(count) + ")");
    }
    // Logs only; the device is a plain object of the test and is never freed here.
    ULONG Release() override {
        Note("Release");
        return 0;
    }

    static std::string N(unsigned long long v) { return std::to_string(v); }
    // Uppercase hex with a 0x prefix, as in "0x42" in the expected strings.
    static std::string Hex(unsigned v) {
        char text[16];
        std::snprintf(text, sizeof(text), "0x%X", v);
        return text;
    }
    HRESULT Note(const std::string& call) {
        calls.push_back(call);
        return D3D_OK;
    }

    bool failCreate = false;
    std::vector<std::string> calls;
    std::vector<std::unique_ptr<FakeVertexBuffer>> buffers;
    std::vector<Draw> draws;
    Mat4 world = {}, view = {}, projection = {};

  private:
    // Set by SetStreamSource and read by DrawPrimitive to find the strip's vertices.
    FakeVertexBuffer* stream_ = nullptr;
    UINT stride_ = 0;
};

}  // namespace scene_test
