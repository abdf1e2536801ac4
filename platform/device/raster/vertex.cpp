// Vertex stage: object space to clip space through world x view x projection, with row
// vectors, and the ARGB colour unpacked to floats. The positions go through the math
// library's Vec3TransformArray, which walks the vertex records in place.
#include <cstddef>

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

// The array operation reads a Vec3 at the start of each vertex record and writes a Vec4 at
// the start of each clip vertex.
static_assert(offsetof(Vertex, x) == 0 && offsetof(Vertex, z) == 2 * sizeof(float));
static_assert(offsetof(ClipVertex, x) == 0 && offsetof(ClipVertex, w) == 3 * sizeof(float));

}  // namespace

Mat4 CombineTransforms(const Mat4& world, const Mat4& view, const Mat4& projection) {
    return Multiply(Multiply(world, view), projection);
}

void TransformVertices(const Mat4& m, const Vertex* v, uint32_t count, ClipVertex* out) {
    // The math library picks its implementations at its first call, without a lock; draws
    // from several threads at once are allowed, so the first of them makes that call alone
    // (the others wait on this initialisation) and the rest see the table filled.
    static const bool ready = [] {
        const Vec3 p = {0, 0, 0};
        const Mat4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
        Vec4 q;
        return Vec3TransformArray(&q, sizeof q, &p, sizeof p, &identity, 1) == &q;
    }();
    (void)ready;
    Vec3TransformArray(reinterpret_cast<Vec4*>(&out->x), sizeof(ClipVertex),
                       reinterpret_cast<const Vec3*>(&v->x), sizeof(Vertex), &m, count);
    for (uint32_t k = 0; k < count; ++k)
        for (int i = 0; i < 4; ++i) out[k].c[i] = float((v[k].diffuse >> (8 * i)) & 0xFF);
}

}  // namespace raster
