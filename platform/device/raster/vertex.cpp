// Vertex stage: object space to clip space through world x view x projection, with row
// vectors, and the ARGB colour unpacked to floats.
#include "pipeline.h"

namespace raster {

namespace {

Mat4 Multiply(const Mat4& a, const Mat4& b) {
    const float* x = &a._11;
    const float* y = &b._11;
    Mat4 r;
    float* o = &r._11;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j)
            o[4 * i + j] = x[4 * i] * y[j] + x[4 * i + 1] * y[4 + j] + x[4 * i + 2] * y[8 + j] +
                           x[4 * i + 3] * y[12 + j];
    return r;
}

}  // namespace

Mat4 CombineTransforms(const Mat4& world, const Mat4& view, const Mat4& projection) {
    return Multiply(Multiply(world, view), projection);
}

void TransformVertex(const Mat4& m, const Vertex& v, ClipVertex* out) {
    out->x = v.x * m._11 + v.y * m._21 + v.z * m._31 + m._41;
    out->y = v.x * m._12 + v.y * m._22 + v.z * m._32 + m._42;
    out->z = v.x * m._13 + v.y * m._23 + v.z * m._33 + m._43;
    out->w = v.x * m._14 + v.y * m._24 + v.z * m._34 + m._44;
    for (int i = 0; i < 4; ++i) out->c[i] = float((v.diffuse >> (8 * i)) & 0xFF);
}

}  // namespace raster
