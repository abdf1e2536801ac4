// Block: the box's 18 vertices, its vertex buffer and its three strips.
#include "scene/block.h"

#include <cstring>

namespace {

struct Strip {
    UINT first;
    UINT triangles;
};

// Two triangles a face: the top, the four sides (near, right, far, left), the bottom. The
// vertex table winds every triangle clockwise as seen from outside the box.
constexpr Strip kStrips[] = {{0, 2}, {4, 8}, {14, 2}};

}  // namespace

Block::Block(IDirect3DDevice8* device)
    : device(device),
      vertexBuffer(nullptr),
      width(10.0f),
      height(10.0f),
      depth(10.0f),
      x(0.0f),
      y(0.0f),
      z(0.0f) {
    if (InitialiseVertexBuffer() == S_OK) RebuildVertices();
}

Block::~Block() {
    if (vertexBuffer) {
        vertexBuffer->Release();
        vertexBuffer = nullptr;
    }
}

HRESULT Block::InitialiseVertexBuffer() {
    if (!device) return E_FAIL;
    const HRESULT result =
        device->CreateVertexBuffer(kBufferBytes, 0, kVertexFormat, D3DPOOL_DEFAULT, &vertexBuffer);
    if (FAILED(result)) {
        // Whatever a failed creation left in the pointer is not a buffer of ours.
        vertexBuffer = nullptr;
        return E_FAIL;
    }
    return S_OK;
}

void Block::ComputeVertices(BlockVertex out[kVertexCount]) const {
    const float left = x - width * 0.5f, right = x + width * 0.5f;
    const float bottom = y - height * 0.5f, top = y + height * 0.5f;
    const float nearZ = z - depth * 0.5f, farZ = z + depth * 0.5f;
    const BlockVertex vertices[kVertexCount] = {
        // Top.
        {left, top, nearZ, 0xFF0000FF},
        {left, top, farZ, 0xFF0000FF},
        {right, top, nearZ, 0xFF000037},
        {right, top, farZ, 0xFF0000FA},
        // Near, right, far and left sides.
        {left, bottom, nearZ, 0xFFFF0000},
        {left, top, nearZ, 0xFFFF0000},
        {right, bottom, nearZ, 0xFF370000},
        {right, top, nearZ, 0xFFFF0000},
        {right, bottom, farZ, 0xFF0000FF},
        {right, top, farZ, 0xFF0000FF},
        {left, bottom, farZ, 0xFF140000},
        {left, top, farZ, 0xFFFF0000},
        {left, bottom, nearZ, 0xFFFF0000},
        {left, top, nearZ, 0xFFFF0000},
        // Bottom.
        {right, bottom, nearZ, 0xFF0000FF},
        {right, bottom, farZ, 0xFF0000FF},
        {left, bottom, nearZ, 0xFF000019},
        {left, bottom, farZ, 0xFF000019},
    };
    std::memcpy(out, vertices, sizeof(vertices));
}

bool Block::RebuildVertices() {
    // A block whose buffer could not be created has nothing to write into.
    if (!vertexBuffer) return false;
    BlockVertex vertices[kVertexCount];
    ComputeVertices(vertices);
    BYTE* data = nullptr;
    if (FAILED(vertexBuffer->Lock(0, kBufferBytes, &data, 0))) return false;
    if (!data) {
        vertexBuffer->Unlock();
        return false;
    }
    std::memcpy(data, vertices, kBufferBytes);
    vertexBuffer->Unlock();
    return true;
}

bool Block::SetSize(float newWidth, float newHeight, float newDepth) {
    width = newWidth;
    height = newHeight;
    depth = newDepth;
    RebuildVertices();
    return true;
}

bool Block::SetPosition(float newX, float newY, float newZ) {
    x = newX;
    y = newY;
    z = newZ;
    RebuildVertices();
    return true;
}

bool Block::Render() {
    // A block whose buffer could not be created has nothing to draw.
    if (!device || !vertexBuffer) return false;
    device->SetStreamSource(0, vertexBuffer, sizeof(BlockVertex));
    device->SetVertexShader(kVertexFormat);
    for (const Strip& strip : kStrips)
        device->DrawPrimitive(D3DPT_TRIANGLESTRIP, strip.first, strip.triangles);
    return true;
}
