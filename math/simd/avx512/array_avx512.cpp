// Array operations of the AVX-512 set (F and VL): four elements per step, one in each
// 128-bit lane, with the AVX2 + FMA single operation's arithmetic in the same order
// (../avx2/array_avx2.h), so every element is bit for bit what that operation gives; read
// and written with masked loads and stores of exactly their bytes. The last count % 4
// elements go to the AVX2 + FMA array form. Compiled with -mavx512f -mavx512vl (this folder
// only); the selection runs it only where the processor has both and the operating system
// saves the opmask and ZMM state.

// GCC 12's AVX-512 intrinsics start several results from an "undefined" register, which
// it then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <cstddef>

#include "math/array_impl.h"
#include "math/dispatch.h"
#include "math/impl.h"
#include "math/simd/avx2/array_avx2.h"

using namespace array_simd;

namespace {

template <int kIn, int kOut, typename Out, typename In, typename Kernel>
Out* Run(Out* out, uint32_t outStride, const In* v, uint32_t vStride, uint32_t count, const Mat4* m,
         Out* (*rest)(Out*, uint32_t, const In*, uint32_t, const Mat4*, uint32_t), Kernel kernel) {
    const char* src = reinterpret_cast<const char*>(v);
    char* dst = reinterpret_cast<char*>(out);
    const size_t is = vStride, os = outStride;
    const Rows<4> rows(m);
    constexpr __mmask8 kInMask = (1u << kIn) - 1, kOutMask = (1u << kOut) - 1;
    uint32_t i = 0;
    for (; count - i >= 4; i += 4) {
        const char* p = src + is * i;
        __m512 e = _mm512_castps128_ps512(_mm_maskz_loadu_ps(kInMask, p));
        e = _mm512_insertf32x4(e, _mm_maskz_loadu_ps(kInMask, p + is), 1);
        e = _mm512_insertf32x4(e, _mm_maskz_loadu_ps(kInMask, p + 2 * is), 2);
        e = _mm512_insertf32x4(e, _mm_maskz_loadu_ps(kInMask, p + 3 * is), 3);
        const __m512 r = kernel(rows, e);
        char* q = dst + os * i;
        _mm_mask_storeu_ps(q, kOutMask, _mm512_castps512_ps128(r));
        _mm_mask_storeu_ps(q + os, kOutMask, _mm512_extractf32x4_ps(r, 1));
        _mm_mask_storeu_ps(q + 2 * os, kOutMask, _mm512_extractf32x4_ps(r, 2));
        _mm_mask_storeu_ps(q + 3 * os, kOutMask, _mm512_extractf32x4_ps(r, 3));
    }
    if (i < count)
        rest(reinterpret_cast<Out*>(dst + os * i), outStride,
             reinterpret_cast<const In*>(src + is * i), vStride, m, count - i);
    return out;
}

}  // namespace

Vec4* Vec2TransformArray_AVX512(Vec4* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                const Mat4* m, uint32_t count) {
    return Run<2, 4>(out, outStride, v, vStride, count, m, Vec2TransformArray_AVX2FMA,
                     Vec2Point<4>);
}
Vec4* Vec3TransformArray_AVX512(Vec4* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                const Mat4* m, uint32_t count) {
    return Run<3, 4>(out, outStride, v, vStride, count, m, Vec3TransformArray_AVX2FMA,
                     Vec3Point<4>);
}
Vec4* Vec4TransformArray_AVX512(Vec4* out, uint32_t outStride, const Vec4* v, uint32_t vStride,
                                const Mat4* m, uint32_t count) {
    return Run<4, 4>(out, outStride, v, vStride, count, m, Vec4TransformArray_AVX2FMA,
                     Vec4Point<4>);
}
Vec2* Vec2TransformCoordArray_AVX512(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                     const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformCoordArray_AVX2FMA,
                     Vec2Coord<4>);
}
Vec3* Vec3TransformCoordArray_AVX512(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                     const Mat4* m, uint32_t count) {
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformCoordArray_AVX2FMA,
                     Vec3Coord<4>);
}
Vec2* Vec2TransformNormalArray_AVX512(Vec2* out, uint32_t outStride, const Vec2* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformNormalArray_AVX2FMA,
                     Vec2Normal<4>);
}
Vec3* Vec3TransformNormalArray_AVX512(Vec3* out, uint32_t outStride, const Vec3* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformNormalArray_AVX2FMA,
                     Vec3Normal<4>);
}

namespace {

constexpr MathArrayDispatchTable MakeAVX512ArrayTable() {
    MathArrayDispatchTable t{};
    t.Vec2TransformArray = Vec2TransformArray_AVX512;
    t.Vec3TransformArray = Vec3TransformArray_AVX512;
    t.Vec4TransformArray = Vec4TransformArray_AVX512;
    t.Vec2TransformCoordArray = Vec2TransformCoordArray_AVX512;
    t.Vec3TransformCoordArray = Vec3TransformCoordArray_AVX512;
    t.Vec2TransformNormalArray = Vec2TransformNormalArray_AVX512;
    t.Vec3TransformNormalArray = Vec3TransformNormalArray_AVX512;
    t.Vec3UnprojectArray = Vec3UnprojectArray_AVX2FMA;  // the single operation's set
    return t;
}

}  // namespace

const MathArrayDispatchTable kMathArrayAVX512 = MakeAVX512ArrayTable();
