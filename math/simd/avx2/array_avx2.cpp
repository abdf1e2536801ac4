// Array operations of the AVX2 + FMA set: two elements per step, one in each 128-bit half
// (array_avx2.h), read and written with loads and stores of exactly their bytes. An
// odd last element goes through the single operation itself. Project stays portable;
// Unproject is project_avx2.cpp's, which inverts in double as the single operation does.
#include "array_avx2.h"

#include "math/array_impl.h"
#include "math/dispatch.h"
#include "math/impl.h"

using namespace array_simd;

namespace {

template <int kIn, int kOut, typename Out, typename In, typename Kernel>
Out* Run(Out* out, uint32_t outStride, const In* v, uint32_t vStride, uint32_t count, const Mat4* m,
         Out* (*single)(Out*, const In*, const Mat4*), Kernel kernel) {
    const char* src = reinterpret_cast<const char*>(v);
    char* dst = reinterpret_cast<char*>(out);
    const size_t is = vStride, os = outStride;
    const Rows<2> rows(m);
    uint32_t i = 0;
    for (; count - i >= 2; i += 2) {
        const char* p = src + is * i;
        const __m256 e = _mm256_insertf128_ps(_mm256_castps128_ps256(LoadExactly<kIn>(p)),
                                              LoadExactly<kIn>(p + is), 1);
        const __m256 r = kernel(rows, e);
        char* q = dst + os * i;
        StoreExactly<kOut>(q, _mm256_castps256_ps128(r));
        StoreExactly<kOut>(q + os, _mm256_extractf128_ps(r, 1));
    }
    if (i < count)
        single(reinterpret_cast<Out*>(dst + os * i), reinterpret_cast<const In*>(src + is * i), m);
    return out;
}

}  // namespace

Vec4* Vec2TransformArray_AVX2FMA(Vec4* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                 const Mat4* m, uint32_t count) {
    return Run<2, 4>(out, outStride, v, vStride, count, m, Vec2Transform_AVX2FMA, Vec2Point<2>);
}
Vec4* Vec3TransformArray_AVX2FMA(Vec4* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                 const Mat4* m, uint32_t count) {
    return Run<3, 4>(out, outStride, v, vStride, count, m, Vec3Transform_AVX2FMA, Vec3Point<2>);
}
Vec4* Vec4TransformArray_AVX2FMA(Vec4* out, uint32_t outStride, const Vec4* v, uint32_t vStride,
                                 const Mat4* m, uint32_t count) {
    return Run<4, 4>(out, outStride, v, vStride, count, m, Vec4Transform_AVX2FMA, Vec4Point<2>);
}
Vec2* Vec2TransformCoordArray_AVX2FMA(Vec2* out, uint32_t outStride, const Vec2* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformCoord_AVX2FMA,
                     Vec2Coord<2>);
}
Vec3* Vec3TransformCoordArray_AVX2FMA(Vec3* out, uint32_t outStride, const Vec3* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformCoord_AVX2FMA,
                     Vec3Coord<2>);
}
Vec2* Vec2TransformNormalArray_AVX2FMA(Vec2* out, uint32_t outStride, const Vec2* v,
                                       uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformNormal_AVX2FMA,
                     Vec2Normal<2>);
}
Vec3* Vec3TransformNormalArray_AVX2FMA(Vec3* out, uint32_t outStride, const Vec3* v,
                                       uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformNormal_AVX2FMA,
                     Vec3Normal<2>);
}

namespace {

constexpr MathArrayDispatchTable MakeAVX2FMAArrayTable() {
    MathArrayDispatchTable t{};
    t.Vec2TransformArray = Vec2TransformArray_AVX2FMA;
    t.Vec3TransformArray = Vec3TransformArray_AVX2FMA;
    t.Vec4TransformArray = Vec4TransformArray_AVX2FMA;
    t.Vec2TransformCoordArray = Vec2TransformCoordArray_AVX2FMA;
    t.Vec3TransformCoordArray = Vec3TransformCoordArray_AVX2FMA;
    t.Vec2TransformNormalArray = Vec2TransformNormalArray_AVX2FMA;
    t.Vec3TransformNormalArray = Vec3TransformNormalArray_AVX2FMA;
    t.Vec3UnprojectArray = Vec3UnprojectArray_AVX2FMA;
    return t;
}

}  // namespace

const MathArrayDispatchTable kMathArrayAVX2FMA = MakeAVX2FMAArrayTable();
