// Array operations of the AVX2 + FMA set: two elements per step, one in each 128-bit half
// (array_avx2.h), read and written with loads and stores of exactly their bytes. An
// odd last element goes through the single operation itself. Packed arrays go faster:
// Vec4 two elements per load and store, Vec3 TransformCoord and TransformNormal eight
// elements per step in component form. Project stays portable; Unproject is
// project_avx2.cpp's, which inverts in double as the single operation does.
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
    if constexpr (kIn == 4 && kOut == 4) {
        // Packed Vec4: two elements are exactly one register's bytes.
        if (is == 16 && os == 16)
            for (; count - i >= 2; i += 2)
                _mm256_storeu_ps(
                    reinterpret_cast<float*>(dst + os * i),
                    kernel(rows, _mm256_loadu_ps(reinterpret_cast<const float*>(src + is * i))));
    }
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

// Packed Vec3 arrays, eight elements (three registers) per step, each component of the
// eight gathered into one register (Deinterleave3) for the component kernels and scattered
// back. Returns the elements done, a multiple of 8; the rest are left to Run.
template <typename Kernel>
uint32_t Packed3(Vec3* out, const Vec3* v, uint32_t count, const Mat4* m, Kernel kernel) {
    const float* src = reinterpret_cast<const float*>(v);
    float* dst = reinterpret_cast<float*>(out);
    const Broadcast<2> b(m);
    uint32_t i = 0;
    for (; count - i >= 8; i += 8) {
        const float* p = src + 3 * size_t{i};
        __m256 x, y, z;
        Deinterleave3(_mm256_loadu_ps(p), _mm256_loadu_ps(p + 8), _mm256_loadu_ps(p + 16), &x, &y,
                      &z);
        kernel(b, &x, &y, &z);
        __m256 r0, r1, r2;
        Interleave3(x, y, z, &r0, &r1, &r2);
        float* q = dst + 3 * size_t{i};
        _mm256_storeu_ps(q, r0);
        _mm256_storeu_ps(q + 8, r1);
        _mm256_storeu_ps(q + 16, r2);
    }
    return i;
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
    const uint32_t done = vStride == sizeof(Vec3) && outStride == sizeof(Vec3)
                              ? Packed3(out, v, count, m,
                                        [](const Broadcast<2>& b, __m256* x, __m256* y, __m256* z) {
                                            Coord3<2>(b, x, y, z);
                                        })
                              : 0;
    Run<3, 3>(out + done, outStride, v + done, vStride, count - done, m, Vec3TransformCoord_AVX2FMA,
              Vec3Coord<2>);
    return out;
}
Vec2* Vec2TransformNormalArray_AVX2FMA(Vec2* out, uint32_t outStride, const Vec2* v,
                                       uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformNormal_AVX2FMA,
                     Vec2Normal<2>);
}
Vec3* Vec3TransformNormalArray_AVX2FMA(Vec3* out, uint32_t outStride, const Vec3* v,
                                       uint32_t vStride, const Mat4* m, uint32_t count) {
    const uint32_t done = vStride == sizeof(Vec3) && outStride == sizeof(Vec3)
                              ? Packed3(out, v, count, m,
                                        [](const Broadcast<2>& b, __m256* x, __m256* y, __m256* z) {
                                            Normal3<2>(b, x, y, z);
                                        })
                              : 0;
    Run<3, 3>(out + done, outStride, v + done, vStride, count - done, m,
              Vec3TransformNormal_AVX2FMA, Vec3Normal<2>);
    return out;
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
