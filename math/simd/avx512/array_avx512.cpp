// Array operations of the AVX-512 set (F and VL): sixteen elements per step, gathered from
// the stride one component per register, with the AVX2 + FMA single operation's
// arithmetic in the same order (../avx2/array_avx2.h), so every element is bit for bit what
// that operation gives. Each half of the results is transposed and stored as the AVX2 +
// FMA form stores it; the last count % 16 elements go to the AVX2 + FMA array form. Compiled
// with -mavx512f -mavx512vl (this folder only); the selection runs it only where the
// processor has both and the operating system saves the opmask and ZMM state.
// GCC 12's AVX-512 intrinsics start several results from an "undefined" register, which
// it then reports as maybe uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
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
    uint32_t i = 0;
    if (GatherReaches(vStride, 16)) {
        const Broadcast<16> b(m);
        const __m512i offsets = _mm512_mullo_epi32(
            _mm512_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
            _mm512_set1_epi32(static_cast<int>(vStride)));
        for (; count - i >= 16; i += 16) {
            __m512 in[4], r[4];
            const char* p = src + is * i;
            for (int c = 0; c < kIn; ++c) in[c] = _mm512_i32gather_ps(offsets, p + 4 * c, 1);
            kernel(b, in, r);
            __m256 lo[4], hi[4];
            for (int c = 0; c < kOut; ++c) {
                lo[c] = _mm512_castps512_ps256(r[c]);
                hi[c] = _mm512_castps512_ps256(
                    _mm512_shuffle_f32x4(r[c], r[c], _MM_SHUFFLE(3, 2, 3, 2)));
            }
            Scatter8<kOut>(dst + os * i, os, lo);
            Scatter8<kOut>(dst + os * (i + 8), os, hi);
        }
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
                     Vec2Point<16>);
}
Vec4* Vec3TransformArray_AVX512(Vec4* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                const Mat4* m, uint32_t count) {
    return Run<3, 4>(out, outStride, v, vStride, count, m, Vec3TransformArray_AVX2FMA,
                     Vec3Point<16>);
}
Vec4* Vec4TransformArray_AVX512(Vec4* out, uint32_t outStride, const Vec4* v, uint32_t vStride,
                                const Mat4* m, uint32_t count) {
    return Run<4, 4>(out, outStride, v, vStride, count, m, Vec4TransformArray_AVX2FMA,
                     Vec4Point<16>);
}
Vec2* Vec2TransformCoordArray_AVX512(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                     const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformCoordArray_AVX2FMA,
                     Vec2Coord<16>);
}
Vec3* Vec3TransformCoordArray_AVX512(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                     const Mat4* m, uint32_t count) {
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformCoordArray_AVX2FMA,
                     Vec3Coord<16>);
}
Vec2* Vec2TransformNormalArray_AVX512(Vec2* out, uint32_t outStride, const Vec2* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformNormalArray_AVX2FMA,
                     Vec2Normal<16>);
}
Vec3* Vec3TransformNormalArray_AVX512(Vec3* out, uint32_t outStride, const Vec3* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformNormalArray_AVX2FMA,
                     Vec3Normal<16>);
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
    return t;
}

}  // namespace

const MathArrayDispatchTable kMathArrayAVX512 = MakeAVX512ArrayTable();
