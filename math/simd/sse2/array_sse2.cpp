// Array operations of the SSE2 set: four elements per step, each component of the four
// loaded into the lanes of one register, then the SSE single operation's arithmetic in the
// same order (so every element is bit for bit what Vec3TransformCoord_SSE and the others
// give), transposed back and stored with exactly the element's bytes; packed arrays are
// read and written a whole register at a time. The last count % 4 elements go through the
// single operation itself. Vec4TransformArray takes one element per step (a Vec4 fills a
// register). Project and Unproject stay portable.
#include <emmintrin.h>

#include <cstddef>
#include <cstring>

#include "math/array_impl.h"
#include "math/dispatch.h"
#include "math/impl.h"

namespace {

// The matrix, each element broadcast to four lanes once per call.
struct Broadcast {
    __m128 e[4][4];
    explicit Broadcast(const Mat4* m) {
        float f[16];
        std::memcpy(f, m, sizeof f);
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c) e[r][c] = _mm_set1_ps(f[r * 4 + c]);
    }
};

inline float LoadFloat(const char* p) {
    float f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

// The SSE set's refined reciprocal: estimate, then one Newton step.
inline __m128 Reciprocal(__m128 d) {
    const __m128 r0 = _mm_rcp_ps(d);
    return _mm_sub_ps(_mm_add_ps(r0, r0), _mm_mul_ps(_mm_mul_ps(d, r0), r0));
}

// Four packed elements of n floats (4n floats from p) to their components, one register each,
// and four results back: whole-register loads and stores, shuffles between.
template <int n>
inline void LoadPacked(const char* p, __m128* c) {
    const float* f = reinterpret_cast<const float*>(p);
    if constexpr (n == 2) {
        const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4);  // x0 y0 x1 y1, x2 y2 x3 y3
        c[0] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(2, 0, 2, 0));
        c[1] = _mm_shuffle_ps(a, b, _MM_SHUFFLE(3, 1, 3, 1));
    } else if constexpr (n == 3) {
        // x0 y0 z0 x1, y1 z1 x2 y2, z2 x3 y3 z3
        const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), d = _mm_loadu_ps(f + 8);
        const __m128 xy = _mm_shuffle_ps(b, d, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
        const __m128 yz = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
        c[0] = _mm_shuffle_ps(a, xy, _MM_SHUFFLE(2, 0, 3, 0));
        c[1] = _mm_shuffle_ps(yz, xy, _MM_SHUFFLE(3, 1, 2, 0));
        c[2] = _mm_shuffle_ps(yz, d, _MM_SHUFFLE(3, 0, 3, 1));
    } else {
        static_assert(n == 2 || n == 3, "Vec4 input goes element by element");
    }
}
template <int n>
inline void StorePacked(char* p, __m128* r) {
    float* f = reinterpret_cast<float*>(p);
    if constexpr (n == 2) {
        _mm_storeu_ps(f, _mm_unpacklo_ps(r[0], r[1]));
        _mm_storeu_ps(f + 4, _mm_unpackhi_ps(r[0], r[1]));
    } else if constexpr (n == 3) {
        const __m128 lo = _mm_unpacklo_ps(r[0], r[1]);                        // x0 y0 x1 y1
        const __m128 hi = _mm_unpackhi_ps(r[0], r[1]);                        // x2 y2 x3 y3
        const __m128 zx = _mm_shuffle_ps(r[2], lo, _MM_SHUFFLE(3, 2, 0, 0));  // z0 z0 x1 y1
        const __m128 yz = _mm_shuffle_ps(lo, r[2], _MM_SHUFFLE(1, 1, 3, 3));  // y1 y1 z1 z1
        const __m128 zz = _mm_shuffle_ps(r[2], hi, _MM_SHUFFLE(3, 2, 3, 2));  // z2 z3 x3 y3
        _mm_storeu_ps(f, _mm_shuffle_ps(lo, zx, _MM_SHUFFLE(2, 0, 1, 0)));
        _mm_storeu_ps(f + 4, _mm_shuffle_ps(yz, hi, _MM_SHUFFLE(1, 0, 2, 0)));
        _mm_storeu_ps(f + 8, _mm_shuffle_ps(zz, zz, _MM_SHUFFLE(1, 3, 2, 0)));
    } else {
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        for (int e = 0; e < 4; ++e) _mm_storeu_ps(f + 4 * e, r[e]);
    }
}

// Four elements at a time: the input's first kIn components into in[], the kernel's kOut
// result components out of r[]; the rest through the single operation. Packed arrays are
// read and written a whole register at a time.
template <int kIn, int kOut, typename Out, typename In, typename Kernel>
Out* Run(Out* out, uint32_t outStride, const In* v, uint32_t vStride, uint32_t count, const Mat4* m,
         Out* (*single)(Out*, const In*, const Mat4*), Kernel kernel) {
    const char* src = reinterpret_cast<const char*>(v);
    char* dst = reinterpret_cast<char*>(out);
    const size_t is = vStride, os = outStride;
    uint32_t i = 0;
    if (is == 4 * kIn && os == 4 * kOut)
        for (; count - i >= 4; i += 4) {
            __m128 in[4], r[4];
            LoadPacked<kIn>(src + is * i, in);
            kernel(in, r);
            StorePacked<kOut>(dst + os * i, r);
        }
    for (; count - i >= 4; i += 4) {
        __m128 in[4];
        const char* p = src + is * i;
        for (int c = 0; c < kIn; ++c)
            in[c] = _mm_setr_ps(LoadFloat(p + 4 * c), LoadFloat(p + is + 4 * c),
                                LoadFloat(p + 2 * is + 4 * c), LoadFloat(p + 3 * is + 4 * c));
        __m128 r[4] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
        kernel(in, r);
        _MM_TRANSPOSE4_PS(r[0], r[1], r[2], r[3]);
        char* q = dst + os * i;
        for (int e = 0; e < 4; ++e) {
            float lanes[4];
            _mm_storeu_ps(lanes, r[e]);
            std::memcpy(q + os * e, lanes, kOut * sizeof(float));
        }
    }
    for (; i < count; ++i)
        single(reinterpret_cast<Out*>(dst + os * i), reinterpret_cast<const In*>(src + is * i), m);
    return out;
}

inline __m128 Mul(__m128 a, __m128 b) { return _mm_mul_ps(a, b); }
inline __m128 Add(__m128 a, __m128 b) { return _mm_add_ps(a, b); }

}  // namespace

// (x R1 + R4) + y R2, as Vec2Transform_SSE.
Vec4* Vec2TransformArray_SSE2(Vec4* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                              const Mat4* m, uint32_t count) {
    const Broadcast b(m);
    return Run<2, 4>(
        out, outStride, v, vStride, count, m, Vec2Transform_SSE, [&b](const __m128* in, __m128* r) {
            for (int c = 0; c < 4; ++c)
                r[c] = Add(Add(Mul(in[0], b.e[0][c]), b.e[3][c]), Mul(in[1], b.e[1][c]));
        });
}

// (x R1 + y R2) + (z R3 + R4), as Vec3Transform_SSE.
Vec4* Vec3TransformArray_SSE2(Vec4* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                              const Mat4* m, uint32_t count) {
    const Broadcast b(m);
    return Run<3, 4>(out, outStride, v, vStride, count, m, Vec3Transform_SSE,
                     [&b](const __m128* in, __m128* r) {
                         for (int c = 0; c < 4; ++c)
                             r[c] = Add(Add(Mul(in[0], b.e[0][c]), Mul(in[1], b.e[1][c])),
                                        Add(Mul(in[2], b.e[2][c]), b.e[3][c]));
                     });
}

// (x R1 + y R2) + (z R3 + w R4), as Vec4Transform_SSE. A Vec4 fills a register, so each
// element goes alone: its components spread across the register (pshufd, which needs no
// copy first) and multiplied by the matrix rows, one element per step.
template <int k>
inline __m128 SpreadLane(__m128 v) {
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(k, k, k, k)));
}
Vec4* Vec4TransformArray_SSE2(Vec4* out, uint32_t outStride, const Vec4* v, uint32_t vStride,
                              const Mat4* m, uint32_t count) {
    const __m128 r1 = _mm_loadu_ps(&m->_11), r2 = _mm_loadu_ps(&m->_21);
    const __m128 r3 = _mm_loadu_ps(&m->_31), r4 = _mm_loadu_ps(&m->_41);
    const char* src = reinterpret_cast<const char*>(v);
    char* dst = reinterpret_cast<char*>(out);
    for (uint32_t i = 0; i < count; ++i, src += vStride, dst += outStride) {
        const __m128 e = _mm_loadu_ps(reinterpret_cast<const float*>(src));
        const __m128 r = Add(Add(Mul(SpreadLane<0>(e), r1), Mul(SpreadLane<1>(e), r2)),
                             Add(Mul(SpreadLane<2>(e), r3), Mul(SpreadLane<3>(e), r4)));
        _mm_storeu_ps(reinterpret_cast<float*>(dst), r);
    }
    return out;
}

// Vec2Transform's sums times the refined reciprocal of w: always divides.
Vec2* Vec2TransformCoordArray_SSE2(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                   const Mat4* m, uint32_t count) {
    const Broadcast b(m);
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformCoord_SSE,
                     [&b](const __m128* in, __m128* r) {
                         __m128 t[4];
                         for (int c = 0; c < 4; ++c)
                             t[c] =
                                 Add(Add(Mul(in[0], b.e[0][c]), b.e[3][c]), Mul(in[1], b.e[1][c]));
                         const __m128 inv = Reciprocal(t[3]);
                         r[0] = Mul(t[0], inv);
                         r[1] = Mul(t[1], inv);
                     });
}

// Vec3Transform's sums times the refined reciprocal of w: always divides.
Vec3* Vec3TransformCoordArray_SSE2(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                   const Mat4* m, uint32_t count) {
    const Broadcast b(m);
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformCoord_SSE,
                     [&b](const __m128* in, __m128* r) {
                         __m128 t[4];
                         for (int c = 0; c < 4; ++c)
                             t[c] = Add(Add(Mul(in[0], b.e[0][c]), Mul(in[1], b.e[1][c])),
                                        Add(Mul(in[2], b.e[2][c]), b.e[3][c]));
                         const __m128 inv = Reciprocal(t[3]);
                         for (int c = 0; c < 3; ++c) r[c] = Mul(t[c], inv);
                     });
}

// x R1 + y R2 over the upper-left block, as Vec2TransformNormal_SSE.
Vec2* Vec2TransformNormalArray_SSE2(Vec2* out, uint32_t outStride, const Vec2* v, uint32_t vStride,
                                    const Mat4* m, uint32_t count) {
    const Broadcast b(m);
    return Run<2, 2>(out, outStride, v, vStride, count, m, Vec2TransformNormal_SSE,
                     [&b](const __m128* in, __m128* r) {
                         for (int c = 0; c < 2; ++c)
                             r[c] = Add(Mul(in[0], b.e[0][c]), Mul(in[1], b.e[1][c]));
                     });
}

// (x R1 + y R2) + z R3, as Vec3TransformNormal_SSE.
Vec3* Vec3TransformNormalArray_SSE2(Vec3* out, uint32_t outStride, const Vec3* v, uint32_t vStride,
                                    const Mat4* m, uint32_t count) {
    const Broadcast b(m);
    return Run<3, 3>(out, outStride, v, vStride, count, m, Vec3TransformNormal_SSE,
                     [&b](const __m128* in, __m128* r) {
                         for (int c = 0; c < 3; ++c)
                             r[c] = Add(Add(Mul(in[0], b.e[0][c]), Mul(in[1], b.e[1][c])),
                                        Mul(in[2], b.e[2][c]));
                     });
}

namespace {

constexpr MathArrayDispatchTable MakeSSE2ArrayTable() {
    MathArrayDispatchTable t{};
    t.Vec2TransformArray = Vec2TransformArray_SSE2;
    t.Vec3TransformArray = Vec3TransformArray_SSE2;
    t.Vec4TransformArray = Vec4TransformArray_SSE2;
    t.Vec2TransformCoordArray = Vec2TransformCoordArray_SSE2;
    t.Vec3TransformCoordArray = Vec3TransformCoordArray_SSE2;
    t.Vec2TransformNormalArray = Vec2TransformNormalArray_SSE2;
    t.Vec3TransformNormalArray = Vec3TransformNormalArray_SSE2;
    return t;
}

}  // namespace

const MathArrayDispatchTable kMathArraySSE2 = MakeSSE2ArrayTable();
