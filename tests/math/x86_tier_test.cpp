// The x86 tier (slots 0 to 7), called directly: transforms and products against double
// references, the in-place paths of the products, and Vec3Normalize's table and edges.
#include <bit>
#include <cmath>
#include <cstring>

#include "math/impl.h"
#include "math_test_support.h"

// Defined in math/simd/x86/vector_x86.cpp.
struct X86RsqrtEntry {
    // Multiplied by a mantissa m and added to intercept, this gives an estimate of 1/sqrt(m); the
    // accuracy test below checks (m * slope + intercept) * sqrt(m) against 1 over each row's
    // range.
    float slope;
    float intercept;
};
// Read here as 512 rows: rows 0 to 255 cover [0.5, 1) in steps of 1/512 and rows 256 to 511 cover
// [1, 2) in steps of 1/256, the layout the accuracy loop below assumes.
const X86RsqrtEntry* X86RsqrtTable();

namespace {

// Mixed signs, fractions and a non-trivial fourth row and column, so that every term of the
// transforms and products, translation and w included, affects the result.
const Mat4 kA = {1.5f,  -2.0f, 0.25f, 3.0f,  4.0f, 0.5f,  -1.0f, 2.0f,
                 -3.0f, 1.0f,  2.5f,  0.75f, 7.0f, -8.0f, 9.0f,  1.0f};
const Mat4 kB = {0.5f, 1.0f,  -2.0f, 0.0f,  3.0f,  -1.5f, 1.0f, 4.0f,
                 2.0f, 0.25f, 1.0f,  -1.0f, -6.0f, 5.0f,  0.5f, 1.0f};

// Treats the sixteen floats from _11 onward as one row-major array, so (r, c) is element 4r + c;
// for example, (3, 0) is the translation x term.
double Elem(const Mat4& m, int r, int c) { return (&m._11)[4 * r + c]; }

// Row vector (v[0..3]) x m in long double.
void RefTransform(const double v[4], const Mat4& m, double out[4]) {
    // out[c] is the sum over k of v[k] * m[k][c], the row vector on the left. Accumulating in long
    // double keeps the reference's own rounding far below any tolerance it is checked against.
    for (int c = 0; c < 4; ++c) {
        long double s = 0;
        for (int k = 0; k < 4; ++k) s += static_cast<long double>(v[k]) * Elem(m, k, c);
        out[c] = static_cast<double>(s);
    }
}

// Reference for a x b. With transpose set, element (r, c) is stored at 4c + r, so out holds the
// transpose of the product, which is what Mat4MultiplyTranspose_X86 is compared against.
void RefProduct(const Mat4& a, const Mat4& b, bool transpose, double out[16]) {
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            long double s = 0;
            for (int k = 0; k < 4; ++k)
                s += static_cast<long double>(Elem(a, r, k)) * Elem(b, k, c);
            out[transpose ? 4 * c + r : 4 * r + c] = static_cast<double>(s);
        }
}

// Tolerances are looked up per slot for the X86 set, so each function is held to its own bound.
Tolerance X86Tol(MathSlot slot) { return MathTolerance(slot, MathSet::X86); }

// ---- Transforms ------------------------------------------------------------------------

TEST(X86Tier, TransformsMatchTheReference) {
    // The translation (10, 20, 30) sits in the fourth row because vectors multiply on the left;
    // only inputs with w = 1 pick it up.
    const Mat4 kTranslate = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const struct {
        const char* name;
        Mat4 m;
        float v[4];
    } kCases[] = {
        {"translation", kTranslate, {1, 2, 3, 1}},
        {"general", kA, {0.5f, -1.25f, 3.0f, 2.0f}},
        {"large and small", kB, {1e6f, -1e-3f, 7.0f, 0.5f}},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        const Vec2 v2 = {c.v[0], c.v[1]};
        const Vec3 v3 = {c.v[0], c.v[1], c.v[2]};
        const Vec4 v4 = {c.v[0], c.v[1], c.v[2], c.v[3]};
        double want[4];
        Vec4 out4;

        // Vec2Transform pads the input to (x, y, 0, 1) and writes all four components, so the
        // reference is given the same padding and all 4 values are compared.
        const double p2[4] = {c.v[0], c.v[1], 0, 1};
        RefTransform(p2, c.m, want);
        EXPECT_EQ(Vec2Transform_X86(&out4, &v2, &c.m), &out4);
        EXPECT_TRUE(NearRefN(&out4.x, want, 4, X86Tol(MathSlot_Vec2Transform)));

        const double p3[4] = {c.v[0], c.v[1], c.v[2], 1};
        RefTransform(p3, c.m, want);
        EXPECT_EQ(Vec3Transform_X86(&out4, &v3, &c.m), &out4);
        EXPECT_TRUE(NearRefN(&out4.x, want, 4, X86Tol(MathSlot_Vec3Transform)));

        const double p4[4] = {c.v[0], c.v[1], c.v[2], c.v[3]};
        RefTransform(p4, c.m, want);
        // Output and input are the same vector here, so the function must read every input
        // component before it writes any of them.
        Vec4 inPlace = v4;
        EXPECT_EQ(Vec4Transform_X86(&inPlace, &inPlace, &c.m), &inPlace);
        EXPECT_TRUE(NearRefN(&inPlace.x, want, 4, X86Tol(MathSlot_Vec4Transform)));

        // Normal transforms pad with w = 0, so the fourth row drops out. Only the 2 or 3
        // components the function writes are compared, and each works in place.
        const double n2[4] = {c.v[0], c.v[1], 0, 0};
        RefTransform(n2, c.m, want);
        Vec2 out2 = v2;
        EXPECT_EQ(Vec2TransformNormal_X86(&out2, &out2, &c.m), &out2);
        EXPECT_TRUE(NearRefN(&out2.x, want, 2, X86Tol(MathSlot_Vec2TransformNormal)));

        const double n3[4] = {c.v[0], c.v[1], c.v[2], 0};
        RefTransform(n3, c.m, want);
        Vec3 out3 = v3;
        EXPECT_EQ(Vec3TransformNormal_X86(&out3, &out3, &c.m), &out3);
        EXPECT_TRUE(NearRefN(&out3.x, want, 3, X86Tol(MathSlot_Vec3TransformNormal)));
    }
}

// Every product here is by 0 or 1 and every sum is a small integer, so exact equality is expected,
// for example 1 + 10 = 11. The point keeps its translation and the direction does not.
TEST(X86Tier, TranslationMovesPointsNotDirections) {
    const Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1};
    const Vec3 p = {1, 2, 3};
    Vec4 out;
    Vec3Transform_X86(&out, &p, &m);
    EXPECT_EQ(out.x, 11.0f);
    EXPECT_EQ(out.y, 22.0f);
    EXPECT_EQ(out.z, 33.0f);
    EXPECT_EQ(out.w, 1.0f);
    Vec3 d;
    Vec3TransformNormal_X86(&d, &p, &m);
    EXPECT_EQ(d.x, 1.0f);
    EXPECT_EQ(d.y, 2.0f);
    EXPECT_EQ(d.z, 3.0f);
}

// ---- Products and their in-place paths -------------------------------------------------

enum class Alias { None, OutIsA, OutIsB, OutIsBoth };

// Covers each way the output can overlap the inputs. The expected product is computed before the
// call, from values the aliased write cannot reach.
TEST(X86Tier, ProductsInEveryAliasing) {
    const struct {
        const char* name;
        Alias alias;
    } kCases[] = {{"separate output", Alias::None},
                  {"out is a", Alias::OutIsA},
                  {"out is b (column path)", Alias::OutIsB},
                  {"out, a and b the same (copy of b)", Alias::OutIsBoth}};
    for (const bool transpose : {false, true}) {
        for (const auto& c : kCases) {
            SCOPED_TRACE(std::string(transpose ? "Mat4MultiplyTranspose, " : "Mat4Multiply, ") +
                         c.name);
            const Mat4 a = kA;
            // When out, a and b are all one matrix, the product is a x a, so the reference uses kA
            // for b as well.
            const Mat4 b = c.alias == Alias::OutIsBoth ? kA : kB;
            double want[16];
            RefProduct(a, b, transpose, want);

            // left and right are copies, so the call may overwrite them in place while kA and kB
            // stay intact.
            Mat4 out, left = a, right = b;
            Mat4* dst = &out;
            const Mat4* pa = &left;
            const Mat4* pb = &right;
            switch (c.alias) {
                case Alias::None: break;
                case Alias::OutIsA: dst = &left; break;
                case Alias::OutIsB: dst = &right; break;
                case Alias::OutIsBoth:
                    dst = &left;
                    pb = &left;
                    break;
            }
            Mat4* got =
                transpose ? Mat4MultiplyTranspose_X86(dst, pa, pb) : Mat4Multiply_X86(dst, pa, pb);
            EXPECT_EQ(got, dst);
            EXPECT_TRUE(NearRefN(
                &dst->_11, want, 16,
                X86Tol(transpose ? MathSlot_Mat4MultiplyTranspose : MathSlot_Mat4Multiply)));
        }
    }
}

// ---- Vec3Normalize ---------------------------------------------------------------------

TEST(X86Tier, RsqrtTableRowsAndAccuracy) {
    // The four rows checked are the ends of each half of the table: 0 and 255 for [0.5, 1), and
    // 256 and 511 for [1, 2).
    const X86RsqrtEntry* t = X86RsqrtTable();
    const struct {
        int row;
        float slope, intercept;
    } kRows[] = {{0, -1.41009521484375f, 2.1192612648010254f},
                 {255, -0.500732421875f, 1.500732421875f},
                 {256, -0.49853515625f, 1.49853515625f},
                 {511, -0.177032470703125f, 1.0611717700958252f}};
    for (const auto& r : kRows) {
        EXPECT_EQ(t[r.row].slope, r.slope) << "row " << r.row;
        EXPECT_EQ(t[r.row].intercept, r.intercept) << "row " << r.row;
    }
    double worst = 0;
    for (int i = 0; i < 512; ++i) {
        // Row start: i = 0 gives 0.5, i = 255 gives 0.5 + 255/512, i = 256 gives 1.0 and i = 511
        // gives 1 + 255/256.
        const double lo = i < 256 ? 0.5 + i / 512.0 : 1.0 + (i - 256) / 256.0;
        const double width = i < 256 ? 1.0 / 512.0 : 1.0 / 256.0;
        // Slopes are multiples of 2^-16.
        EXPECT_EQ(std::ldexp(t[i].slope, 16), std::trunc(std::ldexp(t[i].slope, 16))) << i;
        // 64 evenly spaced samples per row, from the row's start up to one step below its end.
        for (int k = 0; k < 64; ++k) {
            const double m = lo + width * k / 64.0;
            const double rel = std::fabs((m * t[i].slope + t[i].intercept) * std::sqrt(m) - 1.0);
            worst = std::max(worst, rel);
        }
    }
    // The worst relative error over all 512 x 64 samples must stay under 1.5e-6.
    EXPECT_LT(worst, 1.5e-6);
}

TEST(X86Tier, Vec3NormalizeEdges) {
    // kZero means all three components come out +0.0. kUnchanged means the output bytes equal the
    // input. kUnitNear means the output is close to v / |v|.
    enum Expect { kZero, kUnchanged, kUnitNear };
    const struct {
        const char* name;
        Vec3 v;
        Expect expect;
    } kCases[] = {
        {"3, 4, 0", {3, 4, 0}, kUnitNear},
        {"1, 2, 2", {1, 2, 2}, kUnitNear},
        {"zero", {0, 0, 0}, kZero},
        {"negative zeros", {-0.0f, 0, -0.0f}, kZero},
        {"within 1e-5 of unit length", {0.6f, 0.8f, 0.000001f}, kUnchanged},
        {"4e-6 over unit length", {1.000002f, 0, 0}, kUnchanged},
        {"2e-5 over unit length", {1.00001f, 0, 0}, kUnitNear},
        {"100, 0, 0", {100, 0, 0}, kUnitNear},
        {"large", {3e18f, -4e18f, 1e18f}, kUnitNear},
        {"small but normal", {3e-18f, 4e-18f, 0}, kUnitNear},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.name);
        for (const bool inPlace : {false, true}) {
            // The output starts at 9s, so a path that leaves it unwritten fails every expectation.
            Vec3 out = {9, 9, 9};
            Vec3 in = c.v;
            Vec3* dst = inPlace ? &in : &out;
            EXPECT_EQ(Vec3Normalize_X86(dst, &in), dst);
            switch (c.expect) {
                // OR-ing the bit patterns gives 0 only if each component is +0.0; a -0.0 would
                // leave the sign bit set. So negative-zero input must give positive zeros.
                case kZero:
                    EXPECT_EQ(std::bit_cast<uint32_t>(dst->x) | std::bit_cast<uint32_t>(dst->y) |
                                  std::bit_cast<uint32_t>(dst->z),
                              0u);
                    break;
                // A squared length close enough to 1 leaves the vector as it was. 1.000002 squared
                // is about 1.000004 and stays unchanged, while 1.00001 squared is about 1.00002
                // and is normalized.
                case kUnchanged: EXPECT_EQ(std::memcmp(dst, &c.v, sizeof(Vec3)), 0); break;
                case kUnitNear: {
                    // The length comes from the case's input in double, not from dst, which the
                    // in-place pass has already overwritten.
                    const double len = std::sqrt(static_cast<double>(c.v.x) * c.v.x +
                                                 static_cast<double>(c.v.y) * c.v.y +
                                                 static_cast<double>(c.v.z) * c.v.z);
                    const double want[3] = {c.v.x / len, c.v.y / len, c.v.z / len};
                    // The table's 1.5e-6 and one rounding of each component.
                    EXPECT_TRUE(NearRefN(&dst->x, want, 3, {0, 1.5e-6 + 6e-8}));
                    break;
                }
            }
        }
    }
}

// A squared length below the smallest normal float still goes through the bit formulas:
// the result is finite and far from unit length.
TEST(X86Tier, Vec3NormalizeSubnormalSquare) {
    // 1e-20 squared is 1e-40, below the smallest normal float (about 1.18e-38).
    const Vec3 v = {1e-20f, 0, 0};
    Vec3 out;
    Vec3Normalize_X86(&out, &v);
    EXPECT_NEAR(out.x, 0.1299, 0.002);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.0f);
}

// Squared lengths in [0.5, 2) use m = s and no power-of-two scale, so the result is
// x * (s * slope + intercept) with the row's constants.
TEST(X86Tier, Vec3NormalizeUsesTheRowForItsSquare) {
    const struct {
        int row;
        float x;
        float slope, intercept;
    } kCases[] = {{0, 0.708f, -1.41009521484375f, 2.1192612648010254f},
                  {255, 0.9995f, -0.500732421875f, 1.500732421875f},
                  {256, 1.001f, -0.49853515625f, 1.49853515625f},
                  {511, 1.4135f, -0.177032470703125f, 1.0611717700958252f}};
    for (const auto& c : kCases) {
        SCOPED_TRACE("row " + std::to_string(c.row));
        // The square is formed in double and rounded once to float, which gives the same float as
        // x * x.
        const float s = static_cast<float>(static_cast<double>(c.x) * c.x);
        // Bits 15 to 23 of the float pick the row. Bit 23, the exponent's lowest bit, is 0 for
        // [0.5, 1) and 1 for [1, 2); the top 8 mantissa bits pick the step. For example, 1.001
        // squared is 1.002001, which gives 256 + floor(0.002001 * 256) = row 256.
        ASSERT_EQ(static_cast<int>(std::bit_cast<uint32_t>(s) >> 15 & 0x1ff), c.row);
        // The expected factor is s * slope + intercept, evaluated in double; the result must equal
        // x times it rounded once to float, bit for bit.
        const double r = static_cast<double>(s) * c.slope + c.intercept;
        const Vec3 v = {c.x, 0, 0};
        Vec3 out;
        Vec3Normalize_X86(&out, &v);
        EXPECT_EQ(out.x, static_cast<float>(c.x * r));
        // Since x / |x| = 1 for positive x, the result must also lie within 1.6e-6 of 1.
        EXPECT_NEAR(out.x, 1.0, 1.6e-6);
    }
}

}  // namespace
