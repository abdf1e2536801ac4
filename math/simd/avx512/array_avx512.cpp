// Array operations of the AVX-512 set (F and VL): four elements per step, one in each
// 128-bit lane, with the AVX2 + FMA single operation's arithmetic in the same order
// (../avx2/array_avx2.h), so every element is bit for bit what that operation gives; read
// and written with masked loads and stores of exactly their bytes (packed arrays: four
// elements with one load and one store). Packed Vec3 TransformCoord and TransformNormal
// arrays go sixteen elements per step (Packed3, PackedComponents). The last elements go to
// the AVX2 + FMA array form. Compiled with -mavx512f -mavx512vl (this folder
// only); the selection runs it only where the processor has both and the operating system
// saves the opmask and ZMM state.

// GCC 12's AVX-512 intrinsics start several results from an "undefined" register, which
// it then reports as uninitialised.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

#include <cstddef>
#include <cstring>

#include "math/array_impl.h"
#include "math/dispatch.h"
#include "math/impl.h"
#include "math/simd/avx2/array_avx2.h"

using namespace array_simd;

namespace {

// Lane l of the packed-array spread: float l / 4 * n + l % 4 of four packed elements of n
// floats (lanes past an element's n floats repeat its first, which no kernel reads); and
// back: float f of the four results comes from lane f / n * 4 + f % n.
struct alignas(64) Index {
    int32_t i[16];
};
template <int n>
constexpr Index kSpread = [] {
    Index x{};
    for (int l = 0; l < 16; ++l) x.i[l] = l / 4 * n + (l % 4 < n ? l % 4 : 0);
    return x;
}();
template <int n>
constexpr Index kGather = [] {
    Index x{};
    for (int f = 0; f < 4 * n; ++f) x.i[f] = f / n * 4 + f % n;
    return x;
}();
inline __m512i Load(const Index& x) { return _mm512_load_si512(x.i); }

template <int kIn, int kOut, typename Out, typename In, typename Kernel>
Out* Run(Out* out, uint32_t outStride, const In* v, uint32_t vStride, uint32_t count, const Mat4* m,
         Out* (*rest)(Out*, uint32_t, const In*, uint32_t, const Mat4*, uint32_t), Kernel kernel) {
    const char* src = reinterpret_cast<const char*>(v);
    char* dst = reinterpret_cast<char*>(out);
    const size_t is = vStride, os = outStride;
    const Rows<4> rows(m);
    constexpr __mmask8 kInMask = (1u << kIn) - 1, kOutMask = (1u << kOut) - 1;
    uint32_t i = 0;
    if (is == 4 * kIn && os == 4 * kOut) {
        // Packed: the four elements' bytes with one load, spread to their lanes with one
        // permute, and back the same way.
        constexpr __mmask16 kLoad = (1u << (4 * kIn)) - 1, kStore = (1u << (4 * kOut)) - 1;
        const __m512i spread = Load(kSpread<kIn>), gather = Load(kGather<kOut>);
        for (; count - i >= 4; i += 4) {
            __m512 e = _mm512_maskz_loadu_ps(kLoad, src + is * i);
            if constexpr (kIn != 4) e = _mm512_permutexvar_ps(spread, e);
            __m512 r = kernel(rows, e);
            if constexpr (kOut != 4) r = _mm512_permutexvar_ps(gather, r);
            _mm512_mask_storeu_ps(dst + os * i, kStore, r);
        }
    }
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

// Packed Vec3 arrays, sixteen elements (three registers, 48 floats) per step, kept in their
// memory layout: float f of register s is component (16 s + f) % 3 of element
// (16 s + f) / 3. For each register a two-source permute puts the element's x in every one
// of its element's lanes, two more its y and z; the matrix is laid out the same way once
// per call (lane f holding the column of its component), so one pass of fused
// multiply-adds gives each lane its component, as Vec3Point and Vec3Normal compute it.
struct Packed3Tables {
    Index source[3][3];  // [register][component]: float of the pair of registers
    int pair[3][3];      // [register][component]: the pair is registers pair and pair + 1
    Index column[3];     // [register]: the component of each lane
};
constexpr Packed3Tables kPacked3 = [] {
    Packed3Tables t{};
    for (int s = 0; s < 3; ++s)
        for (int j = 0; j < 3; ++j) {
            t.pair[s][j] = 3 * ((16 * s + 15) / 3) + j >= 32 ? 1 : 0;
            for (int f = 0; f < 16; ++f) {
                t.source[s][j].i[f] = 3 * ((16 * s + f) / 3) + j - 16 * t.pair[s][j];
                t.column[s].i[f] = (16 * s + f) % 3;
            }
        }
    return t;
}();

// kernel(matrix, register, x, y, z) gives register s's results. Returns the elements done,
// a multiple of 16; the rest are left to Run.
template <typename Kernel>
uint32_t Packed3(Vec3* out, const Vec3* v, uint32_t count, Kernel kernel) {
    const float* src = reinterpret_cast<const float*>(v);
    float* dst = reinterpret_cast<float*>(out);
    __m512i source[3][3];
    for (int s = 0; s < 3; ++s)
        for (int j = 0; j < 3; ++j) source[s][j] = Load(kPacked3.source[s][j]);
    uint32_t i = 0;
    for (; count - i >= 16; i += 16) {
        const float* p = src + 3 * size_t{i};
        const __m512 r[4] = {_mm512_loadu_ps(p), _mm512_loadu_ps(p + 16), _mm512_loadu_ps(p + 32),
                             _mm512_setzero_ps()};
        float* q = dst + 3 * size_t{i};
        for (int s = 0; s < 3; ++s) {
            __m512 e[3];
            for (int j = 0; j < 3; ++j) {
                const int k = kPacked3.pair[s][j];
                e[j] = _mm512_permutex2var_ps(r[k], source[s][j], r[k + 1]);
            }
            _mm512_storeu_ps(q + 16 * s, kernel(s, e[0], e[1], e[2]));
        }
    }
    return i;
}

// Packed Vec3 arrays in component form, sixteen elements per step: the three registers'
// x, y and z each gathered into one register by two permutes (float 3k + j of the 48 is
// component j of element k: below 32 in the first two registers, which a two-source permute
// reads with index bits 0-4, from 32 in the third, which a one-source permute reads with
// bits 0-3 of the same index), the component kernel run, and the results scattered back the
// same way (x and y by a two-source permute, z laid over them). Fewer multiply-adds than
// Packed3 where each element needs its w: TransformCoord.
struct ComponentTables {
    Index in[3], out[3];
    __mmask16 fromC[3], toZ[3];
};
constexpr ComponentTables kComponents = [] {
    ComponentTables t{};
    for (int j = 0; j < 3; ++j)
        for (int k = 0; k < 16; ++k) {
            t.in[j].i[k] = 3 * k + j;
            if (3 * k + j >= 32) t.fromC[j] = __mmask16(t.fromC[j] | (1u << k));
        }
    for (int s = 0; s < 3; ++s)
        for (int f = 0; f < 16; ++f) {
            const int g = 16 * s + f, k = g / 3, j = g % 3;
            t.out[s].i[f] = k + (j == 1 ? 16 : 0);
            if (j == 2) t.toZ[s] = __mmask16(t.toZ[s] | (1u << f));
        }
    return t;
}();

template <typename Kernel>
uint32_t PackedComponents(Vec3* out, const Vec3* v, uint32_t count, const Mat4* m, Kernel kernel) {
    const float* src = reinterpret_cast<const float*>(v);
    float* dst = reinterpret_cast<float*>(out);
    const ComponentTables& t = kComponents;
    const __m512i in[3] = {Load(t.in[0]), Load(t.in[1]), Load(t.in[2])};
    const __m512i back[3] = {Load(t.out[0]), Load(t.out[1]), Load(t.out[2])};
    const Broadcast<4> b(m);
    uint32_t i = 0;
    for (; count - i >= 16; i += 16) {
        const float* p = src + 3 * size_t{i};
        const __m512 r0 = _mm512_loadu_ps(p), r1 = _mm512_loadu_ps(p + 16),
                     r2 = _mm512_loadu_ps(p + 32);
        __m512 e[3];
        for (int j = 0; j < 3; ++j)
            e[j] = _mm512_mask_permutexvar_ps(_mm512_permutex2var_ps(r0, in[j], r1), t.fromC[j],
                                              in[j], r2);
        kernel(b, &e[0], &e[1], &e[2]);
        float* q = dst + 3 * size_t{i};
        for (int s = 0; s < 3; ++s)
            _mm512_storeu_ps(q + 16 * s,
                             _mm512_mask_permutexvar_ps(_mm512_permutex2var_ps(e[0], back[s], e[1]),
                                                        t.toZ[s], back[s], e[2]));
    }
    return i;
}

// The matrix in the registers' layout: row r's entry for each lane's component.
struct Packed3Matrix {
    __m512 m[4][3];  // [row][register]
    explicit Packed3Matrix(const Mat4* matrix) {
        float f[16];
        std::memcpy(f, matrix, sizeof f);
        for (int r = 0; r < 4; ++r) {
            const __m512 row = _mm512_broadcast_f32x4(_mm_loadu_ps(f + 4 * r));
            for (int s = 0; s < 3; ++s)
                m[r][s] = _mm512_permutexvar_ps(Load(kPacked3.column[s]), row);
        }
    }
};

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
    uint32_t done = 0;
    if (vStride == sizeof(Vec3) && outStride == sizeof(Vec3)) {
        done = PackedComponents(
            out, v, count, m,
            [](const Broadcast<4>& b, __m512* x, __m512* y, __m512* z) { Coord3<4>(b, x, y, z); });
    }
    Run<3, 3>(out + done, outStride, v + done, vStride, count - done, m,
              Vec3TransformCoordArray_AVX2FMA, Vec3Coord<4>);
    return out;
}
Vec2* Vec2TransformNormalArray_AVX512(Vec2* out, uint32_t outStride, const Vec2* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformNormalArray_AVX2FMA,
                     Vec2Normal<4>);
}
Vec3* Vec3TransformNormalArray_AVX512(Vec3* out, uint32_t outStride, const Vec3* v,
                                      uint32_t vStride, const Mat4* m, uint32_t count) {
    uint32_t done = 0;
    if (vStride == sizeof(Vec3) && outStride == sizeof(Vec3)) {
        // Each lane's component as Vec3Normal computes it.
        const Packed3Matrix pm(m);
        done = Packed3(out, v, count, [&](int s, __m512 x, __m512 y, __m512 z) {
            return Fma(z, pm.m[2][s], Fma(y, pm.m[1][s], Mul(x, pm.m[0][s])));
        });
    }
    Run<3, 3>(out + done, outStride, v + done, vStride, count - done, m,
              Vec3TransformNormalArray_AVX2FMA, Vec3Normal<4>);
    return out;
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
