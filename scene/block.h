// A block: one solid, axis-aligned box with a fixed pattern of vertex colours, kept in a
// vertex buffer of its own and drawn as three triangle strips.
#pragma once

#include "graphics/d3d8.h"

// One vertex in a block's buffer: position and ARGB colour (D3DFVF_XYZ | D3DFVF_DIFFUSE).
struct BlockVertex {
    float x, y, z;
    DWORD diffuse;  // alpha in the top byte, then red, green, blue
};
static_assert(sizeof(BlockVertex) == 16, "BlockVertex is the 16-byte position + colour record");

class Block {
  public:
    static constexpr UINT kVertexCount = 18;
    static constexpr UINT kBufferBytes = kVertexCount * sizeof(BlockVertex);  // 288
    static constexpr DWORD kVertexFormat = D3DFVF_XYZ | D3DFVF_DIFFUSE;

    // A 10 x 10 x 10 box centred on the origin, drawn with device (borrowed, never
    // released). Without a buffer (its creation failed) the block still exists and draws
    // nothing.
    explicit Block(IDirect3DDevice8* device);
    virtual ~Block();

    // Creates the 288-byte buffer: S_OK, or E_FAIL with vertexBuffer null.
    HRESULT InitialiseVertexBuffer();
    // Recomputes the 18 vertices from the sizes and the centre and writes them into the
    // buffer. False, with the buffer as it was, when there is no buffer or it cannot be
    // locked.
    bool RebuildVertices();
    // Store the sizes / the centre and rewrite the buffer; true even when the rewrite failed.
    bool SetSize(float width, float height, float depth);
    bool SetPosition(float x, float y, float z);
    // Binds the buffer and draws the three strips: top, the four sides, bottom. The caller
    // sets the transforms first. False, with nothing drawn, for a block without a buffer.
    bool Render();

    IDirect3DDevice8* device;
    IDirect3DVertexBuffer8* vertexBuffer;  // owned: released by the destructor
    float width, height, depth;            // sizes along x, y, z
    float x, y, z;                         // centre

  private:
    // The 18 vertices of the current sizes and centre, in buffer order.
    void ComputeVertices(BlockVertex out[kVertexCount]) const;
};
