// The array operations under every array set this machine runs: each element against the
// single operation of the same selection (to the bit) and against a double reference (within
// that operation's tolerance), over counts around every set's block size, strides equal to
// the element, larger and the 16-byte vertex layout, unaligned and in-place arrays, arrays
// ending at an unmapped page; sums that cancel (their order shows in the bits) and
// TransformCoord's w near 1; and Vec3UnprojectArray's failure as a whole.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "math_test_support.h"
#include "system/cpu.h"

namespace {

// The array set under test and the 57-slot set whose single operations it must match.
struct ArrayCase {
    MathArraySet arrays;
    MathSet singles;
};
const ArrayCase kArrayCases[] = {
    {MathArraySet::Portable, MathSet::Portable}, {MathArraySet::SSE2, MathSet::SSE2},
    {MathArraySet::AVX2FMA, MathSet::AVX2FMA},   {MathArraySet::AVX512, MathSet::AVX2FMA},
    {MathArraySet::NEON, MathSet::Portable},
};

class ArrayTest : public ::testing::TestWithParam<ArrayCase> {
  protected:
    void SetUp() override {
        if (!MathArraySetRunsHere(GetParam().arrays))
            GTEST_SKIP() << "this machine cannot run the "
                         << MathArraySetDisplayName(GetParam().arrays) << " array forms";
        MathUseSetForTest(GetParam().singles);
        InstallMathArraySet(GetParam().arrays);
    }
    void TearDown() override { SelectMathImplementations(0); }
};

// A matrix with a perspective column (w varies, so TransformCoord divides) and an affine one
// (w = 1, the near-one shortcut).
const Mat4 kPerspective = {1.5f, 0.25f, -0.5f, 0.125f, -0.75f, 2.0f,  0.3f,  -0.2f,
                           0.4f, -1.1f, 1.25f, 0.9f,   3.0f,   -2.5f, 1.75f, 4.0f};
const Mat4 kAffine = {0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1.5f, 0, 10.0f, -4.0f, 2.5f, 1};

// One array operation: element sizes in floats, and how to call the array and the single
// form on raw bytes.
struct Op {
    const char* name;
    MathSlot slot;
    int inFloats, outFloats;
    enum Kind { kPoint, kCoord, kNormal, kProject, kUnproject } kind;
    std::function<void*(void* out, uint32_t os, const void* in, uint32_t is, const Mat4* m,
                        uint32_t n)>
        array;
    std::function<void(void* out, const void* in, const Mat4* m)> single;
};

const D3DVIEWPORT8 kViewport = {10, 20, 800, 600, 0.25f, 1.0f};
const Mat4 kView = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, -0.25f, 30.0f, 1};

#define ARRAY_OP(Name, In, Out, Kind)                                                    \
    Op {                                                                                 \
#Name, MathSlot_##Name, sizeof(In) / 4, sizeof(Out) / 4, Op::Kind,                     \
            [](void* o, uint32_t os, const void* i, uint32_t is, const Mat4* m, uint32_t n) {  \
                return static_cast<void*>(Name##Array(static_cast<Out*>(o), os,                \
                                                      static_cast<const In*>(i), is, m, n));   \
            },                                                                                 \
            [](void* o, const void* i, const Mat4* m) {                                        \
                Name(static_cast<Out*>(o), static_cast<const In*>(i), m);                      \
            } \
    }
// Project and Unproject take m as the projection, with a view matrix and a viewport.
#define ARRAY_VIEW_OP(Name, Kind)                                                        \
    Op {                                                                                 \
#Name, MathSlot_##Name, 3, 3, Op::Kind,                                                \
            [](void* o, uint32_t os, const void* i, uint32_t is, const Mat4* m, uint32_t n) {  \
                return static_cast<void*>(Name##Array(static_cast<Vec3*>(o), os,               \
                                                      static_cast<const Vec3*>(i), is,         \
                                                      &kViewport, m, &kView, nullptr, n));     \
            },                                                                                 \
            [](void* o, const void* i, const Mat4* m) {                                        \
                Name(static_cast<Vec3*>(o), static_cast<const Vec3*>(i), &kViewport, m, &kView, \
                     nullptr);                                                                 \
            } \
    }

const Op kOps[] = {
    ARRAY_OP(Vec2Transform, Vec2, Vec4, kPoint),
    ARRAY_OP(Vec3Transform, Vec3, Vec4, kPoint),
    ARRAY_OP(Vec4Transform, Vec4, Vec4, kPoint),
    ARRAY_OP(Vec2TransformCoord, Vec2, Vec2, kCoord),
    ARRAY_OP(Vec3TransformCoord, Vec3, Vec3, kCoord),
    ARRAY_OP(Vec2TransformNormal, Vec2, Vec2, kNormal),
    ARRAY_OP(Vec3TransformNormal, Vec3, Vec3, kNormal),
    ARRAY_VIEW_OP(Vec3Project, kProject),
    ARRAY_VIEW_OP(Vec3Unproject, kUnproject),
};
static_assert(std::size(kOps) == MathArraySlotCount, "every array operation is tested");

// Deterministic inputs in [-8, 8).
float Input(uint32_t i, int c) {
    uint32_t h = (i * 2654435761u) ^ (static_cast<uint32_t>(c) * 40503u + 0x9e3779b9u);
    h ^= h >> 15;
    h *= 0x2c1b3c6du;
    h ^= h >> 12;
    return static_cast<float>(h % 65536u) / 4096.0f - 8.0f;
}

// The double reference of one element for the transform kinds: want[] and, per component,
// the magnitude of its terms (TransformCoord: of the quotient, as its tolerance counts them).
void Reference(const Op& op, const float* in, const Mat4& m, double* want, double* terms) {
    float e[16];
    std::memcpy(e, &m, sizeof e);
    double v[4] = {0, 0, 0, 0};
    for (int k = 0; k < op.inFloats; ++k) v[k] = in[k];
    if (op.kind != Op::kNormal && op.inFloats < 4) v[3] = 1;  // a point: w = 1
    double sum[4], mag[4];
    for (int c = 0; c < 4; ++c) {
        sum[c] = mag[c] = 0;
        for (int r = 0; r < 4; ++r) {
            sum[c] += v[r] * e[r * 4 + c];
            mag[c] += std::fabs(v[r] * e[r * 4 + c]);
        }
    }
    for (int c = 0; c < op.outFloats; ++c) {
        if (op.kind == Op::kCoord) {
            want[c] = sum[c] / sum[3];
            terms[c] = (mag[c] + std::fabs(want[c]) * mag[3]) / std::fabs(sum[3]);
        } else {
            want[c] = sum[c];
            terms[c] = mag[c];
        }
    }
}

// The SIMD forms' bound per element, in ulps of the magnitude of the terms each component
// sums (vantor_math.h, the array section): where the terms cancel, a float sum cannot stay
// within a few ulps of the result itself. SSE2: half an ulp per rounding of the sum; the
// quotients measured. AVX2 + FMA (and AVX-512, the same arithmetic): one rounding per fused
// step.
double TermsUlps(MathSlot slot, MathSet singles) {
    const bool fma = singles == MathSet::AVX2FMA;
    switch (slot) {
        case MathSlot_Vec2Transform: return fma ? 1.5 : 2;
        case MathSlot_Vec3Transform: return fma ? 1.5 : 3;
        case MathSlot_Vec4Transform: return fma ? 2 : 3.5;
        case MathSlot_Vec2TransformCoord: return fma ? 1.5 : 2;
        case MathSlot_Vec3TransformCoord: return fma ? 1.5 : 2.5;
        case MathSlot_Vec2TransformNormal: return fma ? 1 : 1.5;
        case MathSlot_Vec3TransformNormal: return fma ? 1.5 : 2.5;
        default: return 0;
    }
}

struct Layout {
    const char* name;
    int inExtra, outExtra;  // bytes past the element (-1: the 16-byte vertex layout)
    int misalign;           // bytes added to the 16-byte aligned start
};
const Layout kLayouts[] = {
    {"packed", 0, 0, 0},
    {"wider", 12, 20, 0},
    {"vertex16", -1, -1, 0},
    {"unaligned", 8, 4, 4},
};
const uint32_t kCounts[] = {0, 1, 2, 7, 8, 9, 16, 17, 25, 1027};

uint32_t Stride(int floats, int extra) {
    return extra < 0 ? std::max(16, floats * 4) : static_cast<uint32_t>(floats * 4 + extra);
}

// Runs one operation over one layout and count; checks the return value, every element
// against the single operation (bits) and the reference, and that the bytes between the
// output's elements are untouched.
void CheckArray(const Op& op, MathSet singles, const Mat4& m, const Layout& layout, uint32_t count,
                bool inPlace) {
    SCOPED_TRACE(std::string(op.name) + " " + layout.name + " count " + std::to_string(count) +
                 (inPlace ? " in place" : ""));
    uint32_t is = Stride(op.inFloats, layout.inExtra), os = Stride(op.outFloats, layout.outExtra);
    if (inPlace) is = os = std::max(is, os);
    std::vector<unsigned char> inBuf(size_t{is} * count + 32), outBuf(size_t{os} * count + 32);
    unsigned char* in = inBuf.data() + layout.misalign;
    unsigned char* out = outBuf.data() + layout.misalign;
    std::memset(outBuf.data(), 0xA5, outBuf.size());
    for (uint32_t i = 0; i < count; ++i)
        for (int c = 0; c < op.inFloats; ++c) {
            float f = Input(i, c);
            if (op.kind == Op::kUnproject && c < 2) f = 400 + 50 * f;  // screen pixels
            if (op.kind == Op::kUnproject && c == 2) f = 0.5f + f / 32;
            std::memcpy(in + size_t{is} * i + 4 * c, &f, 4);
        }
    std::vector<unsigned char> original(inBuf);
    if (inPlace) {
        std::memcpy(out, in, size_t{is} * count);
        ASSERT_EQ(op.array(out, os, out, os, &m, count), out);
    } else {
        ASSERT_EQ(op.array(out, os, in, is, &m, count), out);
        EXPECT_EQ(inBuf, original) << "the input was written";
    }
    const Tolerance tol = MathTolerance(op.slot, singles);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char* src = original.data() + layout.misalign + size_t{is} * i;
        float single[4] = {}, got[4] = {}, element[4] = {};
        std::memcpy(element, src, op.inFloats * 4);
        op.single(single, element, &m);
        std::memcpy(got, out + size_t{os} * i, op.outFloats * 4);
        ASSERT_EQ(std::memcmp(got, single, op.outFloats * 4), 0)
            << "element " << i << ": (" << got[0] << ", " << got[1] << ", " << got[2] << ", "
            << got[3] << ") against the single operation's (" << single[0] << ", " << single[1]
            << ", " << single[2] << ", " << single[3] << ")";
        if (op.kind <= Op::kNormal) {
            double want[4], terms[4];
            Reference(op, element, m, want, terms);
            double scale = 0;
            for (int c = 0; c < op.outFloats; ++c) scale = std::max(scale, std::fabs(want[c]));
            for (int c = 0; c < op.outFloats; ++c) {
                Tolerance t = tol;
                if (singles != MathSet::Portable) t = {0, 0, 0, TermsUlps(op.slot, singles)};
                t.terms = terms[c];
                ASSERT_TRUE(NearRef("component", got[c], want[c], t,
                                    op.kind == Op::kCoord ? std::fabs(want[c]) : scale))
                    << "element " << i << " component " << c;
            }
        }
        for (size_t b = op.outFloats * 4u; !inPlace && b < os && i + 1 < count; ++b)
            ASSERT_EQ(out[size_t{os} * i + b], 0xA5) << "gap byte " << b << " of element " << i;
    }
    if (!inPlace) {
        ASSERT_EQ(out[size_t{os} * count], 0xA5) << "written past the last element";
    }
}

TEST_P(ArrayTest, EveryElementIsTheSingleOperationsResult) {
    for (const Op& op : kOps)
        for (const Mat4* m : {&kPerspective, &kAffine})
            for (const Layout& layout : kLayouts)
                for (uint32_t count : kCounts) {
                    CheckArray(op, GetParam().singles, *m, layout, count, false);
                    if (HasFatalFailure()) return;
                }
}

TEST_P(ArrayTest, OutputMayBeTheInputWithTheSameStride) {
    for (const Op& op : kOps)
        for (uint32_t count : {1u, 9u, 33u, 1027u}) {
            CheckArray(op, GetParam().singles, kPerspective, kLayouts[0], count, true);
            CheckArray(op, GetParam().singles, kPerspective, kLayouts[2], count, true);
            if (HasFatalFailure()) return;
        }
}

// Input and output each end exactly at an unmapped page (and start right after one): nothing
// past an element's bytes is touched.
TEST_P(ArrayTest, ArraysEndingAtAnUnmappedPage) {
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    auto* base = static_cast<unsigned char*>(
        mmap(nullptr, 6 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(base, MAP_FAILED);
    for (size_t p : {0, 2, 3, 5}) mprotect(base + p * page, page, PROT_NONE);
    unsigned char* inPage = base + page;
    unsigned char* outPage = base + 4 * page;
    for (const Op& op : kOps)
        for (uint32_t count : {1u, 7u, 17u, 33u}) {
            SCOPED_TRACE(std::string(op.name) + " count " + std::to_string(count));
            const uint32_t is = op.inFloats * 4, os = op.outFloats * 4;
            unsigned char* in = inPage + page - size_t{is} * count;
            unsigned char* out = outPage + page - size_t{os} * count;
            for (uint32_t i = 0; i < count * op.inFloats; ++i) {
                const float f = op.kind == Op::kUnproject ? 100.0f + i : Input(i, 0);
                std::memcpy(in + 4 * i, &f, 4);
            }
            ASSERT_EQ(op.array(out, os, in, is, &kPerspective, count), out);
            for (uint32_t i = 0; i < count; ++i) {
                float single[4] = {};
                op.single(single, in + size_t{is} * i, &kPerspective);
                ASSERT_EQ(std::memcmp(single, out + size_t{os} * i, os), 0) << "element " << i;
            }
        }
    munmap(base, 6 * page);
}

// Sums that cancel: in each column of kCancel, terms of 2^60 cancel and a small term between
// them is absorbed or kept by the order of the additions; column 3 is all negative zeros,
// whose sum is +0 or -0 by that order (and by the zero a sum starts from). An array form
// that adds in another order than its single operation gives other bits here, where random
// inputs (rounded to float at the end) almost never show it.
TEST_P(ArrayTest, SumsInTheSingleOperationsOrder) {
    const float big = 0x1p60f;
    const Mat4 cancel = {big,  1, -0.0f, -big, 1, big,  -0.0f, 1,
                         -big, 1, -0.0f, big,  1, -big, -0.0f, 2};
    const float ones[4] = {1, 1, 1, 1};
    for (const Op& op : kOps) {
        if (op.kind > Op::kNormal) continue;
        for (uint32_t count : {1u, 4u, 9u, 17u}) {
            SCOPED_TRACE(std::string(op.name) + " count " + std::to_string(count));
            std::vector<float> in(size_t{4} * count, 1.0f), out(size_t{4} * count, 0.0f);
            ASSERT_EQ(
                op.array(out.data(), op.outFloats * 4, in.data(), op.inFloats * 4, &cancel, count),
                out.data());
            float single[4] = {};
            op.single(single, ones, &cancel);
            const size_t n = static_cast<size_t>(op.outFloats);
            for (uint32_t i = 0; i < count; ++i)
                ASSERT_EQ(std::memcmp(&out[n * i], single, op.outFloats * 4), 0)
                    << "element " << i << ": (" << out[n * i] << ", " << out[n * i + 1]
                    << ", ...) against the single "
                    << "operation's (" << single[0] << ", " << single[1] << ", " << single[2]
                    << ", " << single[3] << ")";
        }
    }
}

// TransformCoord's w near 1: within 2^-23 the single operation keeps the sums (portable and
// AVX2 + FMA) or divides (SSE), just outside it divides; the array forms do as their single
// operation at every w.
TEST_P(ArrayTest, CoordDividesWhereTheSingleOperationDoes) {
    const float kWs[] = {1.0f,           0x1.000002p0f, 0x1.fffffep-1f, 0x1.000004p0f,
                         0x1.fffffcp-1f, 2.0f,          -0.5f};
    for (const Op& op : kOps) {
        if (op.kind != Op::kCoord) continue;
        for (float w : kWs) {
            SCOPED_TRACE(std::string(op.name) + " w " + std::to_string(w));
            const Mat4 m = {1.5f, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 1.25f, 0, 0.1f, 0.2f, 0.3f, w};
            const size_t ni = static_cast<size_t>(op.inFloats),
                         no = static_cast<size_t>(op.outFloats);
            const uint32_t count = 9, is = op.inFloats * 4, os = op.outFloats * 4;
            std::vector<float> in(ni * count), out(no * count);
            for (size_t k = 0; k < in.size(); ++k) in[k] = Input(static_cast<uint32_t>(k), 0);
            ASSERT_EQ(op.array(out.data(), os, in.data(), is, &m, count), out.data());
            for (uint32_t i = 0; i < count; ++i) {
                float single[4] = {};
                op.single(single, &in[ni * i], &m);
                ASSERT_EQ(std::memcmp(&out[no * i], single, os), 0)
                    << "element " << i << ": " << out[no * i] << " against the single operation's "
                    << single[0];
            }
        }
    }
}

// Where the combined matrix has no inverse, Vec3Unproject writes NaNs; the array form fails
// as a whole: NULL, nothing written, whatever the count.
TEST_P(ArrayTest, UnprojectArrayFailsAsAWholeOnASingularMatrix) {
    const Mat4 singular = {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 0, 0, 0, 1, 1};
    const Vec3 in[3] = {{1, 2, 0.5f}, {3, 4, 0.25f}, {5, 6, 0.75f}};
    for (uint32_t count : {0u, 1u, 3u}) {
        Vec3 out[3];
        FillSentinel(&out);
        EXPECT_EQ(Vec3UnprojectArray(out, sizeof(Vec3), in, sizeof(Vec3), &kViewport, &singular,
                                     nullptr, nullptr, count),
                  nullptr);
        EXPECT_TRUE(IsSentinel(out)) << "count " << count;
    }
    Vec3 single;
    ASSERT_EQ(Vec3Unproject(&single, in, &kViewport, &singular, nullptr, nullptr), &single);
    EXPECT_TRUE(std::isnan(single.x));
    // No matrix at all is the identity, not a failure.
    Vec3 out[3];
    EXPECT_EQ(Vec3UnprojectArray(out, sizeof(Vec3), in, sizeof(Vec3), &kViewport, nullptr, nullptr,
                                 nullptr, 3),
              out);
}

INSTANTIATE_TEST_SUITE_P(Sets, ArrayTest, ::testing::ValuesIn(kArrayCases),
                         [](const ::testing::TestParamInfo<ArrayCase>& info) {
                             return std::string(MathArraySetName(info.param.arrays));
                         });

// ---- Selection ---------------------------------------------------------------------------

class ArraySelectionTest : public ::testing::Test {
  protected:
    void SetUp() override { SKIP_UNLESS_X86_BUILD(); }
    void TearDown() override {
        CpuUseFakeForTest(nullptr);
        CpuHideHostAvx512ForTest(false);
        SelectMathImplementations(0);
    }
    // The array set a processor's selection puts in the table, read back through
    // MathArraySlotImplementation.
    static std::string Selected(const char* profile) {
        CpuUseFakeForTest(profile != nullptr ? FindCpuProfile(profile) : nullptr);
        SelectMathImplementations(0);
        SelectMathImplementations(1);
        return MathArraySlotImplementation(MathArraySlot_Vec3TransformCoordArray);
    }
};

TEST_F(ArraySelectionTest, EachProfileGetsTheFormsItsProcessorRuns) {
    const struct {
        const char* profile;
        const char* arrays;
    } kCases[] = {
        {"pentium-mmx", "portable"}, {"pentium-iii", "portable"}, {"pentium-4", "SSE2"},
        {"k6-2", "portable"},        {"athlon-xp", "portable"},
    };
    for (const auto& c : kCases) EXPECT_EQ(Selected(c.profile), c.arrays) << c.profile;
    if (MathArraySetRunsHere(MathArraySet::AVX2FMA)) {
        EXPECT_EQ(Selected("x86-64-v3"), "AVX2 + FMA");
    }
    if (MathArraySetRunsHere(MathArraySet::AVX512)) {
        EXPECT_EQ(Selected("x86-64-v4"), "AVX-512");
        EXPECT_EQ(SelectMathImplementations(1), static_cast<uint32_t>(MATH_SELECTION_AVX2_FMA))
            << "the 57 slots keep their states";
    }
    // Project is portable in every set.
    EXPECT_STREQ(MathArraySlotImplementation(MathArraySlot_Vec3ProjectArray), "portable");
}

// On a machine without AVX-512 the x86-64-v4 stand-in warns once and gets the AVX2 + FMA
// forms; nothing selects code the host cannot run.
TEST_F(ArraySelectionTest, X86V4WithoutTheUnitsWarnsOnceAndFallsBack) {
    if (!MathArraySetRunsHere(MathArraySet::AVX2FMA)) GTEST_SKIP() << "no AVX2 + FMA here";
    CpuHideHostAvx512ForTest(true);
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(Selected("x86-64-v4"), "AVX2 + FMA");
    EXPECT_EQ(Selected("x86-64-v4"), "AVX2 + FMA");
    const std::string err = ::testing::internal::GetCapturedStderr();
    const std::string warning =
        "vantor: warning: VANTOR_CPU=\"x86-64-v4\": this processor lacks "
        "AVX-512 F, VL or the operating system's ZMM state; reporting it "
        "without them\n";
    EXPECT_EQ(err, warning);
}

TEST_F(ArraySelectionTest, TheRegistrySwitchAndTheFactsDecide) {
    MathFacts facts;
    facts.sse = facts.sse2 = true;
    facts.avx = facts.avx2 = facts.fma = facts.osxsave = facts.ymmState = true;
    facts.avx512f = facts.avx512vl = facts.zmmState = true;
    EXPECT_EQ(ChooseMathSet(facts).arrays, MathArraySet::AVX512);
    facts.zmmState = false;  // the operating system does not save the ZMM state
    EXPECT_EQ(ChooseMathSet(facts).arrays, MathArraySet::AVX2FMA);
    facts.zmmState = true;
    facts.avx512vl = false;
    EXPECT_EQ(ChooseMathSet(facts).arrays, MathArraySet::AVX2FMA);
    facts.ymmState = false;
    EXPECT_EQ(ChooseMathSet(facts).arrays, MathArraySet::SSE2);
    facts.portableOnly = true;
    EXPECT_EQ(ChooseMathSet(facts).arrays, MathArraySet::Portable);
}

// Before any selection the array entries select on first use, and a reset leaves them
// portable.
TEST_F(ArraySelectionTest, FirstUseSelectsAndResetGoesPortable) {
    SelectMathImplementations(0);
    EXPECT_STREQ(MathArraySlotImplementation(MathArraySlot_Vec4TransformArray), "portable");
    const Vec4 in = {1, 2, 3, 1};
    Vec4 out;
    Vec4TransformArray(&out, 16, &in, 16, &kAffine, 1);
    EXPECT_EQ(out.x, 1 * 0.8f + 2 * -0.6f + 10.0f);
}

// vantor-mathinfo lists every array operation with the form the selection gave it: under
// the x86-64-v3 stand-in the AVX2 + FMA forms (where this machine has them), portable
// Project.
TEST(ArrayMathInfo, ListsTheArrayOperationsAndTheirForms) {
    if (!MathArraySetRunsHere(MathArraySet::AVX2FMA)) GTEST_SKIP() << "no AVX2 + FMA here";
    FILE* pipe =
        popen("VANTOR_CPU=x86-64-v3 VANTOR_REGISTRY=/nonexistent " VANTOR_MATHINFO_PATH, "r");
    ASSERT_NE(pipe, nullptr);
    std::string out;
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) out.append(buffer, n);
    EXPECT_EQ(pclose(pipe), 0);
    for (int slot = 0; slot < MathArraySlotCount; ++slot) {
        const std::string name = MathArraySlotName(slot);
        const char* form = slot == MathArraySlot_Vec3ProjectArray ? "portable" : "AVX2 + FMA";
        char line[96];
        std::snprintf(line, sizeof line, "  %2d  %-26s %s\n", slot, name.c_str(), form);
        EXPECT_NE(out.find(line), std::string::npos) << line << out;
    }
}

}  // namespace
