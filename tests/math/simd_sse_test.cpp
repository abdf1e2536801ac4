// What only the SSE and SSE2 sets can get wrong: arguments at odd 4-byte addresses and
// against unmapped pages, outputs aliased to inputs, the edges where they differ from the
// portable code, and the sine-cosine kernels over their whole valid range. The family
// tests (vector_test.cpp and the others) run their cases under these sets as well.
#include <sys/mman.h>
#include <unistd.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "guarded_page.h"
#include "math/simd/sse/kernels_sse.h"
#include "math/simd/sse2/kernels_sse2.h"
#include "math_test_support.h"

namespace {

// Each test runs once per set: SetUp selects the parameter's set before the body runs, and
// TearDown passes 0 to SelectMathImplementations so the set chosen here does not carry into later
// tests.
class SseSetTest : public ::testing::TestWithParam<MathSet> {
  protected:
    void SetUp() override { MathUseSetForTest(GetParam()); }
    void TearDown() override { SelectMathImplementations(0); }
};
// Instantiates the fixture for SSE and SSE2 and names each instance with MathSetName, so a failure
// shows which set it came from.
INSTANTIATE_TEST_SUITE_P(Sets, SseSetTest, ::testing::Values(MathSet::SSE, MathSet::SSE2),
                         [](const ::testing::TestParamInfo<MathSet>& info) {
                             return std::string(MathSetName(info.param));
                         });

// Serves both as an input and, in expected-value tables, as the marker for "any NaN".
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// True when none of the n floats is finite, so infinities and NaNs both count; with n = 0 the loop
// never runs and the result is true.
bool AllNonFinite(const float* v, int n) {
    for (int i = 0; i < n; ++i)
        if (std::isfinite(v[i])) return false;
    return true;
}

// ---- Which implementation each slot holds ---------------------------------------------

TEST_P(SseSetTest, FillsTheSlotsOfItsSet) {
    // For SSE2, slot 25 moves from "SSE" to "SSE2", slots 30 and 31 become "SSE2", and slot 44 is
    // expected to hold neither set.
    const bool sse2 = GetParam() == MathSet::SSE2;
    // Slots of the SSE set; the SSE2 set drops 44 and adds 30 and 31, and puts its own
    // implementation in 25.
    const int kSSE[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 16, 17, 18, 19,
                        20, 21, 22, 24, 25, 27, 28, 44, 47, 48, 49, 50, 51, 52, 53, 54};
    // Counts the slots expected to hold this set's code. The SSE list has 33 entries; for SSE2
    // slot 44 drops out and slots 30 and 31 are added, giving 34. Slot 25 only changes owner, so
    // it does not change the count.
    int filled = 0;
    for (int slot = 0; slot < MathSlotCount; ++slot) {
        bool inSSE = false;
        // Linear membership search in the 33-entry list.
        for (int s : kSSE) inSSE |= s == slot;
        const bool own = sse2 && (slot == 25 || slot == 30 || slot == 31);
        // A slot counts as shared only if SSE2 neither dropped it nor took it over.
        const bool shared = inSSE && !(sse2 && slot == 44) && !own;
        // A null want means the slot must hold neither "SSE" nor "SSE2", which catches a set
        // filling a slot it should leave alone.
        const char* want = own ? "SSE2" : shared ? "SSE" : nullptr;
        const char* got = MathSlotImplementation(slot);
        if (want != nullptr) {
            EXPECT_STREQ(got, want) << MathSlotName(slot);
            ++filled;
        } else {
            EXPECT_STRNE(got, "SSE") << MathSlotName(slot);
            EXPECT_STRNE(got, "SSE2") << MathSlotName(slot);
        }
    }
    EXPECT_EQ(filled, sse2 ? 34 : 33);
}

// ---- Memory access and aliasing, for every implementation of the two sets --------------
//
// Each operation is described by the sizes of its output and its pointer inputs and a
// call through the public entry. Every argument lives in its own page with unmapped pages
// on both sides, so a read or write outside it faults.

struct Op {
    // Used in failure messages only.
    const char* name;
    // Output size in bytes; the aliasing test's 64-byte buffers hold the largest, a Mat4.
    int outSize;
    // Byte sizes of the pointer inputs in call order. There are at most four, matching the
    // four-slot argument arrays built by the tests.
    std::vector<int> inSizes;
    // Bits are set only where an input has the output's type. For example, Mat4Multiply has 3
    // because both matrices may be overlaid, while PlaneIntersectLine has 6 because only its two
    // points share the Vec3 output type.
    uint32_t aliasable;  // bit i: input i has the output's type
    // Calls the public entry with the output buffer and the input pointers, and returns whatever
    // the entry returned. The tests compare that value with out to tell success from failure.
    const void* (*call)(void* out, void* const* in);
};

// Shortens the casts from the untyped test buffers to each entry's parameter types.
template <typename T>
T* As(void* p) {
    return static_cast<T*>(p);
}

// One entry per public operation, listed with the byte sizes the placement and aliasing tests
// need. Scalar arguments are fixed constants, so repeated calls with the same inputs must give
// identical bytes.
const Op kOps[] = {
    {"Vec2Transform",
     16,
     {8, 64},
     0,
     [](void* o, void* const* i) -> const void* {
         return Vec2Transform(As<Vec4>(o), As<Vec2>(i[0]), As<Mat4>(i[1]));
     }},
    {"Vec3Transform",
     16,
     {12, 64},
     0,
     [](void* o, void* const* i) -> const void* {
         return Vec3Transform(As<Vec4>(o), As<Vec3>(i[0]), As<Mat4>(i[1]));
     }},
    {"Vec4Transform",
     16,
     {16, 64},
     1,
     [](void* o, void* const* i) -> const void* {
         return Vec4Transform(As<Vec4>(o), As<Vec4>(i[0]), As<Mat4>(i[1]));
     }},
    {"Mat4Multiply",
     64,
     {64, 64},
     3,
     [](void* o, void* const* i) -> const void* {
         return Mat4Multiply(As<Mat4>(o), As<Mat4>(i[0]), As<Mat4>(i[1]));
     }},
    {"Mat4MultiplyTranspose",
     64,
     {64, 64},
     3,
     [](void* o, void* const* i) -> const void* {
         return Mat4MultiplyTranspose(As<Mat4>(o), As<Mat4>(i[0]), As<Mat4>(i[1]));
     }},
    {"Vec2TransformNormal",
     8,
     {8, 64},
     1,
     [](void* o, void* const* i) -> const void* {
         return Vec2TransformNormal(As<Vec2>(o), As<Vec2>(i[0]), As<Mat4>(i[1]));
     }},
    {"Vec3TransformNormal",
     12,
     {12, 64},
     1,
     [](void* o, void* const* i) -> const void* {
         return Vec3TransformNormal(As<Vec3>(o), As<Vec3>(i[0]), As<Mat4>(i[1]));
     }},
    {"Vec3Normalize",
     12,
     {12},
     1,
     [](void* o, void* const* i) -> const void* {
         return Vec3Normalize(As<Vec3>(o), As<Vec3>(i[0]));
     }},
    {"Vec4Normalize",
     16,
     {16},
     1,
     [](void* o, void* const* i) -> const void* {
         return Vec4Normalize(As<Vec4>(o), As<Vec4>(i[0]));
     }},
    {"Vec2TransformCoord",
     8,
     {8, 64},
     1,
     [](void* o, void* const* i) -> const void* {
         return Vec2TransformCoord(As<Vec2>(o), As<Vec2>(i[0]), As<Mat4>(i[1]));
     }},
    {"Vec3TransformCoord",
     12,
     {12, 64},
     1,
     [](void* o, void* const* i) -> const void* {
         return Vec3TransformCoord(As<Vec3>(o), As<Vec3>(i[0]), As<Mat4>(i[1]));
     }},
    {"Mat4Determinant",
     4,
     {64},
     0,
     [](void* o, void* const* i) -> const void* {
         *As<float>(o) = Mat4Determinant(As<Mat4>(i[0]));
         // The determinant is a returned float, so the lambda stores it in the output buffer and
         // returns out, letting the placement test treat it like any other output.
         return o;
     }},
    {"PlaneFromPoints",
     16,
     {12, 12, 12},
     0,
     [](void* o, void* const* i) -> const void* {
         return PlaneFromPoints(As<Plane>(o), As<Vec3>(i[0]), As<Vec3>(i[1]), As<Vec3>(i[2]));
     }},
    {"Vec4Cross",
     16,
     {16, 16, 16},
     7,
     [](void* o, void* const* i) -> const void* {
         return Vec4Cross(As<Vec4>(o), As<Vec4>(i[0]), As<Vec4>(i[1]), As<Vec4>(i[2]));
     }},
    {"Vec2Hermite",
     8,
     {8, 8, 8, 8},
     15,
     [](void* o, void* const* i) -> const void* {
         return Vec2Hermite(As<Vec2>(o), As<Vec2>(i[0]), As<Vec2>(i[1]), As<Vec2>(i[2]),
                            As<Vec2>(i[3]), 0.3f);
     }},
    {"Mat4Inverse",
     64,
     {64},
     1,
     [](void* o, void* const* i) -> const void* {
         // Only the matrix output is under test here; the determinant goes to a local.
         float det;
         return Mat4Inverse(As<Mat4>(o), &det, As<Mat4>(i[0]));
     }},
    {"Mat4Inverse determinant",
     4,
     {64},
     0,
     [](void* o, void* const* i) -> const void* {
         Mat4 m;
         // The determinant output is the tested argument and the matrix goes to a local. Returning
         // o on success and null on failure maps the entry's result onto the out-pointer check.
         return Mat4Inverse(&m, As<float>(o), As<Mat4>(i[0])) ? o : nullptr;
     }},
    {"QuatMultiply",
     16,
     {16, 16},
     3,
     [](void* o, void* const* i) -> const void* {
         return QuatMultiply(As<Quat>(o), As<Quat>(i[0]), As<Quat>(i[1]));
     }},
    {"QuatNormalize",
     16,
     {16},
     1,
     [](void* o, void* const* i) -> const void* {
         return QuatNormalize(As<Quat>(o), As<Quat>(i[0]));
     }},
    {"PlaneNormalize",
     16,
     {16},
     1,
     [](void* o, void* const* i) -> const void* {
         return PlaneNormalize(As<Plane>(o), As<Plane>(i[0]));
     }},
    {"PlaneIntersectLine",
     12,
     {16, 12, 12},
     6,
     [](void* o, void* const* i) -> const void* {
         return PlaneIntersectLine(As<Vec3>(o), As<Plane>(i[0]), As<Vec3>(i[1]), As<Vec3>(i[2]));
     }},
    {"QuatRotationMatrix",
     16,
     {64},
     0,
     [](void* o, void* const* i) -> const void* {
         return QuatRotationMatrix(As<Quat>(o), As<Mat4>(i[0]));
     }},
    {"QuatRotationYawPitchRoll",
     16,
     {},
     0,
     [](void* o, void* const*) -> const void* {
         // There are no pointer inputs, so only the output's placement is exercised.
         return QuatRotationYawPitchRoll(As<Quat>(o), 0.3f, -0.7f, 1.1f);
     }},
    {"Mat4Shadow",
     64,
     {16, 16},
     0,
     [](void* o, void* const* i) -> const void* {
         return Mat4Shadow(As<Mat4>(o), As<Vec4>(i[0]), As<Plane>(i[1]));
     }},
    {"Mat4Reflect",
     64,
     {16},
     0,
     [](void* o, void* const* i) -> const void* {
         return Mat4Reflect(As<Mat4>(o), As<Plane>(i[0]));
     }},
    {"Mat4RotationX",
     64,
     {},
     0,
     [](void* o, void* const*) -> const void* { return Mat4RotationX(As<Mat4>(o), 0.7f); }},
    {"Mat4RotationY",
     64,
     {},
     0,
     [](void* o, void* const*) -> const void* { return Mat4RotationY(As<Mat4>(o), -2.9f); }},
    {"QuatInverse",
     16,
     {16},
     1,
     [](void* o, void* const* i) -> const void* {
         return QuatInverse(As<Quat>(o), As<Quat>(i[0]));
     }},
    {"Vec2CatmullRom",
     8,
     {8, 8, 8, 8},
     15,
     [](void* o, void* const* i) -> const void* {
         return Vec2CatmullRom(As<Vec2>(o), As<Vec2>(i[0]), As<Vec2>(i[1]), As<Vec2>(i[2]),
                               As<Vec2>(i[3]), 0.6f);
     }},
    {"Vec2Barycentric",
     8,
     {8, 8, 8},
     7,
     [](void* o, void* const* i) -> const void* {
         return Vec2Barycentric(As<Vec2>(o), As<Vec2>(i[0]), As<Vec2>(i[1]), As<Vec2>(i[2]), 0.2f,
                                0.5f);
     }},
    {"Vec3Hermite",
     12,
     {12, 12, 12, 12},
     15,
     [](void* o, void* const* i) -> const void* {
         return Vec3Hermite(As<Vec3>(o), As<Vec3>(i[0]), As<Vec3>(i[1]), As<Vec3>(i[2]),
                            As<Vec3>(i[3]), 0.3f);
     }},
    {"Vec3CatmullRom",
     12,
     {12, 12, 12, 12},
     15,
     [](void* o, void* const* i) -> const void* {
         return Vec3CatmullRom(As<Vec3>(o), As<Vec3>(i[0]), As<Vec3>(i[1]), As<Vec3>(i[2]),
                               As<Vec3>(i[3]), 0.6f);
     }},
    {"Vec3Barycentric",
     12,
     {12, 12, 12},
     7,
     [](void* o, void* const* i) -> const void* {
         return Vec3Barycentric(As<Vec3>(o), As<Vec3>(i[0]), As<Vec3>(i[1]), As<Vec3>(i[2]), 0.2f,
                                0.5f);
     }},
    {"Vec4Hermite",
     16,
     {16, 16, 16, 16},
     15,
     [](void* o, void* const* i) -> const void* {
         return Vec4Hermite(As<Vec4>(o), As<Vec4>(i[0]), As<Vec4>(i[1]), As<Vec4>(i[2]),
                            As<Vec4>(i[3]), 0.3f);
     }},
    {"Vec4CatmullRom",
     16,
     {16, 16, 16, 16},
     15,
     [](void* o, void* const* i) -> const void* {
         return Vec4CatmullRom(As<Vec4>(o), As<Vec4>(i[0]), As<Vec4>(i[1]), As<Vec4>(i[2]),
                               As<Vec4>(i[3]), 0.6f);
     }},
    {"Vec4Barycentric",
     16,
     {16, 16, 16},
     7,
     [](void* o, void* const* i) -> const void* {
         return Vec4Barycentric(As<Vec4>(o), As<Vec4>(i[0]), As<Vec4>(i[1]), As<Vec4>(i[2]), 0.2f,
                                0.5f);
     }},
};

// Where an argument is put: 16-byte aligned, at an odd multiple of 4, or touching one of
// the unmapped neighbours.
enum class Place { Aligned, Plus4, Plus8, Plus12, PageStart, PageEnd };
// Aligned is left out because the all-aligned run is the reference every placed run is compared
// with.
constexpr Place kPlaces[] = {Place::Plus4, Place::Plus8, Place::Plus12, Place::PageStart,
                             Place::PageEnd};
// Used in failure messages; "?" is reached only for a value outside the enumerators.
const char* PlaceName(Place p) {
    switch (p) {
        case Place::Aligned: return "aligned";
        case Place::Plus4: return "+4";
        case Place::Plus8: return "+8";
        case Place::Plus12: return "+12";
        case Place::PageStart: return "page start";
        case Place::PageEnd: return "page end";
    }
    return "?";
}
// Offset 64 is a multiple of 16, and the next three places add 4, 8 and 12 to it. Even a 64-byte
// argument at offset 76 ends at byte 140, well inside the page. PageStart and PageEnd put the
// argument flush against the guard below or above it.
unsigned char* Locate(const GuardedPage& page, Place p, int size) {
    switch (p) {
        case Place::Aligned: return page.Start() + 64;
        case Place::Plus4: return page.Start() + 68;
        case Place::Plus8: return page.Start() + 72;
        case Place::Plus12: return page.Start() + 76;
        case Place::PageStart: return page.Start();
        case Place::PageEnd: return page.End(size);
    }
    return nullptr;
}

// Deterministic input floats in [-2, 2), away from zero so that no case is degenerate.
std::vector<float> InputData(int index, int size) {
    // Every size in kOps is a multiple of 4, so size / 4 floats fill the argument exactly.
    std::vector<float> v(size / 4);
    // The seed depends only on index, so a given index and size always give the same floats. The
    // aliasing test relies on this to give several inputs equal contents.
    uint32_t s = 0x9e3779b9u * (index + 1);
    for (float& f : v) {
        s = s * 1664525u + 1013904223u;
        // The 16 bits give 0 to 65535, and dividing by 16384 and subtracting 2 maps them onto [-2,
        // 2): 0 becomes -2.0 and 65535 becomes about 1.99994.
        f = float((s >> 8) & 0xffff) / 16384.0f - 2.0f;
        // A value near zero is moved by 0.5, so -0.1 becomes 0.4 and 0.1 becomes 0.6. Results stay
        // inside [-2, 2) and keep at least 0.125 from zero.
        if (std::fabs(f) < 0.125f) f += 0.5f;
    }
    return v;
}

// Runs op with argument k (k = -1: the output; inputs are 0..n-1) at place p and every
// other argument aligned; returns the output bytes, with returned == out noted.
struct Result {
    std::vector<unsigned char> bytes;
    bool returnedOut = false;
};
// Each argument gets its own guarded page: pages 0..n-1 hold the inputs and page n holds the
// output. An access past an argument therefore hits an unmapped neighbour and faults instead of
// silently reading or writing.
Result RunPlaced(const Op& op, int k, Place p) {
    const int n = static_cast<int>(op.inSizes.size());
    std::vector<GuardedPage> pages(n + 1);
    for (const auto& page : pages)
        if (!page.ok()) ADD_FAILURE() << "mmap failed";
    // Four slots cover the largest input count in kOps; entries past n stay null.
    void* in[4] = {};
    for (int i = 0; i < n; ++i) {
        unsigned char* at = Locate(pages[i], i == k ? p : Place::Aligned, op.inSizes[i]);
        // The data depends on the input index, not on the placement, so every placement of an
        // argument sees the same values.
        const std::vector<float> data = InputData(i, op.inSizes[i]);
        std::memcpy(at, data.data(), op.inSizes[i]);
        in[i] = at;
    }
    unsigned char* out = Locate(pages[n], k == -1 ? p : Place::Aligned, op.outSize);
    // The output is preset to a fixed byte pattern in every run, so bytes an operation leaves
    // unwritten compare equal across placements instead of depending on earlier page contents.
    std::memset(out, 0xA5, op.outSize);
    Result r;
    r.returnedOut = op.call(out, in) == out;
    r.bytes.assign(out, out + op.outSize);
    return r;
}

TEST_P(SseSetTest, AnyFourByteAlignmentAndNothingPastAnArgument) {
    for (const Op& op : kOps) {
        // The reference run places every argument aligned; each later run moves exactly one
        // argument.
        const Result want = RunPlaced(op, -1, Place::Aligned);
        EXPECT_TRUE(want.returnedOut) << op.name;
        const int n = static_cast<int>(op.inSizes.size());
        // k = -1 places the output; 0..n-1 places each input in turn. Each is tried at the five
        // places, and the result must match the reference in bytes and in the returned pointer.
        for (int k = -1; k < n; ++k)
            for (Place p : kPlaces) {
                const Result got = RunPlaced(op, k, p);
                EXPECT_EQ(got.returnedOut, want.returnedOut) << op.name;
                EXPECT_EQ(got.bytes, want.bytes)
                    << op.name << ": "
                    << (k < 0 ? std::string("output") : "input " + std::to_string(k)) << " at "
                    << PlaceName(p);
            }
    }
}

// The output laid over each input of its type, then over all of them at once (the
// inputs then hold the same values), gives the result of a separate output.
TEST_P(SseSetTest, OutputMayBeAnyInputOfItsType) {
    for (const Op& op : kOps) {
        const int n = static_cast<int>(op.inSizes.size());
        // k < n overlays the output on input k alone; k == n overlays it on every aliasable input
        // at once.
        for (int k = 0; k <= n; ++k) {
            const bool all = k == n;
            // With fewer than two aliasable inputs, the all-at-once case would repeat a
            // single-input case.
            if (all && __builtin_popcount(op.aliasable) < 2) continue;
            // Only inputs of the output's type can share its storage.
            if (!all && !(op.aliasable & (1u << k))) continue;
            std::vector<std::vector<float>> data(n);
            for (int i = 0; i < n; ++i) {
                // In the all-at-once case one buffer stands for several inputs, so they must hold
                // equal values. Each aliasable input is given the data of the lowest aliasable
                // index; for Mat4Multiply both factors get InputData(0, 64), so both runs square
                // the same matrix.
                const bool shared = all && (op.aliasable & (1u << i));
                // __builtin_ctz is undefined for 0. It is reached only when aliasable has a bit
                // set, because both skips above reject an op with aliasable 0.
                const int first = __builtin_ctz(op.aliasable);
                data[i] = InputData(shared ? first : i, op.inSizes[i]);
            }
            // 64 bytes hold the largest output, a Mat4; the alignment matches the aligned place
            // used elsewhere.
            alignas(16) unsigned char separate[64];
            alignas(16) unsigned char aliased[64];
            void* in[4] = {};
            for (int i = 0; i < n; ++i) in[i] = data[i].data();
            // The reference run reads from the vectors and writes to a separate buffer.
            const void* r1 = op.call(separate, in);
            for (int i = 0; i < n; ++i)
                if (all ? (op.aliasable & (1u << i)) != 0 : i == k) {
                    std::memcpy(aliased, data[i].data(), op.inSizes[i]);
                    in[i] = aliased;
                }
            const void* r2 = op.call(aliased, in);
            // Both runs must either succeed, returning their own output, or both fail.
            EXPECT_EQ(r1 == separate, r2 == aliased) << op.name;
            if (r1 == nullptr) continue;  // failed both ways (the line through V1 = V2)
            EXPECT_EQ(std::memcmp(separate, aliased, op.outSize), 0)
                << op.name << ": output over "
                << (all ? std::string("all inputs") : "input " + std::to_string(k));
        }
    }
}

// ---- Edges where these sets differ from the portable code --------------------------------

TEST_P(SseSetTest, Vec3NormalizeGivesZeroOnlyBelowTwoToTheMinus46) {
    // The squared length of (kEdge, 0, 0) is 2^-46, about 1.42e-14. Cases on each side show where
    // the zero result stops and normalisation starts.
    const float kEdge = std::ldexp(1.0f, -23);  // squared length exactly 2^-46
    const struct {
        const char* name;
        Vec3 v;
        Vec3 want;  // NaN: NaN expected
    } kCases[] = {
        {"zero", {0, 0, 0}, {0, 0, 0}},
        {"1e-8: 1e-16 is below 2^-46", {1e-8f, 0, 0}, {0, 0, 0}},
        {"just below the edge", {std::nextafter(kEdge, 0.0f), 0, 0}, {0, 0, 0}},
        {"at the edge", {kEdge, 0, 0}, {1, 0, 0}},
        {"(3, 4, 0)", {3, 4, 0}, {0.6f, 0.8f, 0}},
        {"unit length is scaled too", {0.6f, 0.8f, 0}, {0.6f, 0.8f, 0}},
        {"NaN", {kNaN, 1, 0}, {kNaN, kNaN, kNaN}},
    };
    for (const auto& c : kCases) {
        Vec3 out;
        // The output pointer must come back even when the result is the zero vector.
        ASSERT_EQ(Vec3Normalize(&out, &c.v), &out);
        const float* got = &out.x;
        const float* want = &c.want.x;
        for (int i = 0; i < 3; ++i) {
            // A NaN in want accepts any NaN, because NaN never compares equal.
            if (std::isnan(want[i]))
                EXPECT_TRUE(std::isnan(got[i])) << c.name;
            else
                EXPECT_NEAR(got[i], want[i], 4 * FLT_EPSILON) << c.name << " component " << i;
        }
    }
    // A zero normal zeroes the whole plane, including d = 5.
    Plane p = {0, 0, 0, 5};
    ASSERT_EQ(PlaneNormalize(&p, &p), &p);
    EXPECT_TRUE(p.a == 0 && p.b == 0 && p.c == 0 && p.d == 0);
    // The normal's squared length, 1e-16, is below 2^-46, so this plane also becomes all zeros.
    p = {1e-8f, 0, 0, 5};  // portable normalises this one
    PlaneNormalize(&p, &p);
    EXPECT_TRUE(p.a == 0 && p.b == 0 && p.c == 0 && p.d == 0);
}

TEST_P(SseSetTest, ZeroInputsWithoutAGuardGiveNonFiniteResults) {
    // A zero vector and a zero quaternion have zero length. With no zero guard, normalising them
    // leaves every component non-finite.
    const Vec4 zero4 = {0, 0, 0, 0};
    Vec4 v;
    Vec4Normalize(&v, &zero4);
    EXPECT_TRUE(AllNonFinite(&v.x, 4));
    const Quat zeroQ = {0, 0, 0, 0};
    Quat q;
    QuatNormalize(&q, &zeroQ);
    EXPECT_TRUE(AllNonFinite(&q.x, 4));
    // The SSE set has its own inverse without a guard; SSE2 leaves the slot portable.
    QuatInverse(&q, &zeroQ);
    // Only the SSE set gives a non-finite inverse for a zero quaternion. Under SSE2 the portable
    // code runs and returns exact zeros.
    if (GetParam() == MathSet::SSE)
        EXPECT_TRUE(AllNonFinite(&q.x, 4));
    else
        EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 0);

    Plane plane;
    // b = 2a and c = 3a, so the points lie on one line through the origin. Their edge vectors have
    // a zero cross product, and only the plane's a, b and c components are checked.
    const Vec3 a = {1, 2, 3}, b = {2, 4, 6}, c = {3, 6, 9};
    PlaneFromPoints(&plane, &a, &b, &c);
    EXPECT_TRUE(AllNonFinite(&plane.a, 3)) << "collinear points";
    PlaneFromPoints(&plane, &a, &a, &a);
    EXPECT_TRUE(AllNonFinite(&plane.a, 3)) << "coincident points";

    const Plane zeroNormal = {0, 0, 0, 3};
    Mat4 m;
    // Only _11 is checked; the zero normal is enough to make it non-finite.
    Mat4Reflect(&m, &zeroNormal);
    EXPECT_FALSE(std::isfinite(m._11));
    // The shadow keeps its guard: a zero normal (or one whose squared length is below the
    // smallest normal float, where the estimate is infinite) gives the zero matrix.
    const Vec4 light = {1, 10, 2, 1};
    // The second normal's squared length is 1e-40, below the smallest normal float, about
    // 1.18e-38. Both planes must give an all-zero matrix.
    for (const Plane& p : {zeroNormal, Plane{1e-20f, 0, 0, 3}}) {
        Mat4Shadow(&m, &light, &p);
        const float* e = &m._11;
        // Exact comparison, so even a -0.0 or subnormal element left over would fail.
        for (int i = 0; i < 16; ++i) EXPECT_EQ(e[i], 0.0f) << i;
    }
}

TEST_P(SseSetTest, TransformCoordAlwaysDivides) {
    // With the identity, w = 1 and the divide must still leave each component within one relative
    // FLT_EPSILON of the input.
    const Mat4 identity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Vec3 v3 = {1.1f, -2.3f, 7.9f};
    Vec3 o3;
    Vec3TransformCoord(&o3, &v3, &identity);
    EXPECT_NEAR(o3.x, v3.x, std::fabs(v3.x) * FLT_EPSILON);
    EXPECT_NEAR(o3.y, v3.y, std::fabs(v3.y) * FLT_EPSILON);
    EXPECT_NEAR(o3.z, v3.z, std::fabs(v3.z) * FLT_EPSILON);
    const Vec2 v2 = {3.3f, -0.7f};
    Vec2 o2;
    Vec2TransformCoord(&o2, &v2, &identity);
    EXPECT_NEAR(o2.x, v2.x, std::fabs(v2.x) * FLT_EPSILON);
    EXPECT_NEAR(o2.y, v2.y, std::fabs(v2.y) * FLT_EPSILON);
    // Column 4 zero: w = 0 and nothing is tested.
    Mat4 noW = identity;
    // With _44 = 0 and the rest of column 4 zero, w is 0 for any point. Every component of v3 and
    // v2 is nonzero, so each divides to infinity.
    noW._44 = 0;
    Vec3TransformCoord(&o3, &v3, &noW);
    EXPECT_TRUE(AllNonFinite(&o3.x, 3));
    Vec2TransformCoord(&o2, &v2, &noW);
    EXPECT_TRUE(AllNonFinite(&o2.x, 2));
    // A perspective divide.
    Mat4 persp = identity;
    // w now takes the point's z, 8, so (2, 4, 8) divides to (0.25, 0.5, 1).
    persp._34 = 1;
    persp._44 = 0;
    const Vec3 p = {2, 4, 8};
    Vec3TransformCoord(&o3, &p, &persp);
    EXPECT_NEAR(o3.x, 0.25f, 2 * FLT_EPSILON);
    EXPECT_NEAR(o3.y, 0.5f, 2 * FLT_EPSILON);
    EXPECT_NEAR(o3.z, 1.0f, 2 * FLT_EPSILON);
}

// NULL leaves out and the determinant output untouched; a determinant below the smallest
// normal float is still inverted when its reciprocal fits a float.
TEST_P(SseSetTest, InverseFailsWithoutWritingAnything) {
    // Builds a diagonal matrix, whose determinant is the product a*b*c*d.
    const auto diag = [](float a, float b, float c, float d) {
        return Mat4{a, 0, 0, 0, 0, b, 0, 0, 0, 0, c, 0, 0, 0, 0, d};
    };
    const struct {
        const char* name;
        Mat4 m;
    } kFails[] = {
        {"singular", {1, 2, 3, 4, 2, 4, 6, 8, 0, 1, 0, 1, 5, 5, 1, 2}},
        {"zero", diag(0, 0, 0, 0)},
        {"det 1e-39: reciprocal overflows", diag(1e-13f, 1e-13f, 1e-13f, 1)},
        {"NaN element", diag(1, kNaN, 1, 1)},
    };
    for (const auto& c : kFails) {
        Mat4 out;
        float det;
        // Both outputs are preset to the sentinel and must still hold it after the call. This
        // shows a failing inversion writes neither the matrix nor the determinant.
        FillSentinel(&out);
        FillSentinel(&det);
        EXPECT_EQ(Mat4Inverse(&out, &det, &c.m), nullptr) << c.name;
        EXPECT_TRUE(IsSentinel(out)) << c.name;
        EXPECT_TRUE(IsSentinel(det)) << c.name;
    }
    Mat4 out;
    float det = 0;
    const Mat4 d = diag(2, 3, 4, 1);
    ASSERT_EQ(Mat4Inverse(&out, &det, &d), &out);
    // 2 * 3 * 4 * 1 is exactly 24 in float.
    EXPECT_EQ(det, 24.0f);
    const float want[4] = {0.5f, 0.33333334f, 0.25f, 1};
    // Stepping by 5 through the 16 elements visits the diagonal at 0, 5, 10 and 15.
    for (int i = 0; i < 4; ++i) EXPECT_NEAR((&out._11)[5 * i], want[i], 2 * FLT_EPSILON);
    // 1e-12 * 1e-13 * 1e-13 gives 1e-38, whose reciprocal 1e38 still fits a float, so this must
    // succeed.
    const Mat4 tiny = diag(1e-12f, 1e-13f, 1e-13f, 1);  // det 1e-38, below 2^-126
    ASSERT_EQ(Mat4Inverse(&out, &det, &tiny), &out);
    EXPECT_NEAR(out._11, 1e12, 1e12 * 1e-6);
    EXPECT_NEAR(out._22, 1e13, 1e13 * 1e-6);
    EXPECT_EQ(out._44, 1.0f);
}

TEST_P(SseSetTest, PlaneIntersectLineEdges) {
    // The plane z = 0, crossed by the segment from z = 1 to z = -1 at its midpoint.
    const Plane z0 = {0, 0, 1, 0};
    const Vec3 a = {0, 0, 1}, b = {0, 0, -1};
    Vec3 out;
    ASSERT_EQ(PlaneIntersectLine(&out, &z0, &a, &b), &out);
    EXPECT_NEAR(out.z, 0.0f, FLT_EPSILON);
    const struct {
        const char* name;
        Plane p;
        Vec3 v1, v2;
    } kFails[] = {
        {"parallel, den = 0", z0, {0, 0, 0}, {1, 0, 0}},
        {"t overflows", {0, 0, 1, -5}, {3, 4, 0}, {3, 4, 1e-38f}},
        {"NaN plane", {0, 0, kNaN, 0}, a, b},
    };
    for (const auto& c : kFails) {
        FillSentinel(&out);
        EXPECT_EQ(PlaneIntersectLine(&out, &c.p, &c.v1, &c.v2), nullptr) << c.name;
        EXPECT_TRUE(IsSentinel(out)) << c.name;
    }
    // den below the smallest normal float, t = 1: the estimate alone would give NaNs.
    const Plane px = {1, 0, 0, -1e-39f};
    const Vec3 v1 = {2e-39f, 5, 6}, v2 = {1e-39f, 7, 9};
    ASSERT_EQ(PlaneIntersectLine(&out, &px, &v1, &v2), &out);
    EXPECT_NEAR(out.y, 7.0f, 7 * FLT_EPSILON);
    EXPECT_NEAR(out.z, 9.0f, 9 * FLT_EPSILON);
}

TEST_P(SseSetTest, RotationsAndYawPitchRollAtSpecialAngles) {
    Quat q;
    // Zero angles must give the identity quaternion exactly, not merely within a tolerance.
    QuatRotationYawPitchRoll(&q, 0, 0, 0);
    EXPECT_TRUE(q.x == 0 && q.y == 0 && q.z == 0 && q.w == 1);
    Mat4 m;
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Mat4RotationX(&m, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((&m._11)[i], identity[i]) << "X " << i;
    Mat4RotationY(&m, 0);
    for (int i = 0; i < 16; ++i) EXPECT_EQ((&m._11)[i], identity[i]) << "Y " << i;
    // This is the float nearest pi/2. Its cosine is about -4.4e-8, not zero, which is why these
    // comparisons use a 1e-7 tolerance instead of exact equality.
    const float halfPi = 1.5707964f;
    const float wantX[16] = {1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    Mat4RotationX(&m, halfPi);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&m._11)[i], wantX[i], 1e-7) << "X " << i;
    const float wantY[16] = {0, 0, -1, 0, 0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 0, 1};
    Mat4RotationY(&m, halfPi);
    for (int i = 0; i < 16; ++i) EXPECT_NEAR((&m._11)[i], wantY[i], 1e-7) << "Y " << i;
    // -s is the exact negation of s.
    Mat4RotationX(&m, 2.5f);
    // Bitwise equality: the two off-diagonal sine entries must differ only in sign.
    EXPECT_EQ(m._32, -m._23);
    Mat4RotationY(&m, -0.4f);
    EXPECT_EQ(m._13, -m._31);
}

// Slerp is not part of these sets: its portable edges (dot exactly 0, and 1 - |dot| just
// above 2^-23) must come out as the portable code gives them.
TEST_P(SseSetTest, SlerpStaysPortable) {
    const Quat q1 = {0, 0, 0, 1};
    // s makes (0, s, 0, 0.999995) unit length. Its dot with q1 is 0.999995, and the first of
    // kOthers has dot 0 with q1.
    const float s = std::sqrt(1 - 0.999995f * 0.999995f);
    const Quat kOthers[] = {{0, 0, 1, 0}, {0, s, 0, 0.999995f}};
    for (const Quat& q2 : kOthers) {
        Quat got, want;
        QuatSlerp(&got, &q1, &q2, 0.3f);
        // The portable result is computed under the portable set, then the parameter's set is
        // restored for the next iteration and for TearDown.
        MathUseSetForTest(MathSet::Portable);
        QuatSlerp(&want, &q1, &q2, 0.3f);
        MathUseSetForTest(GetParam());
        // Bitwise comparison, so even a one-ulp difference or a differently signed zero fails.
        EXPECT_EQ(std::memcmp(&got, &want, sizeof(Quat)), 0);
    }
}

// ---- The sine-cosine kernels ----------------------------------------------------------------
//
// Both forms over their whole valid range (|x| * 2/pi < 2^22, |x| < 6.5e6), against sin
// and cos in double precision of the same float angle. Maximum absolute error of either
// output, measured (both forms give identical bits):
//   |x| <= pi/4: 6.5e-8    |x| <= 100: 8.4e-8    |x| <= 1e4: 9.4e-8
//   |x| <= 1e5:  9.7e-7    |x| <= 1e6: 0.031     |x| <= 6.5e6: 0.25
// Beyond about 1e4 the products k * (pi/2 part) stop being exact and the reduction loses
// accuracy; large angles get no special handling. CosSinPair gives the same bits as
// SinCosLanes for every angle.

struct Range {
    // Angles with |x| up to limit fall in this range; bound is the largest absolute error allowed
    // there.
    float limit;
    double bound;
};
// 0.78539819f is pi/4 as a float. Each bound sits a little above the measured maximum listed in
// the comment before Range.
constexpr Range kRanges[] = {{0.78539819f, 1e-7}, {100.0f, 1e-7}, {1e4f, 1e-7},
                             {1e5f, 1.5e-6},      {1e6f, 0.05},   {6.5e6f, 0.3}};
constexpr int kRangeCount = sizeof kRanges / sizeof kRanges[0];

// These shared arrays let the second kernel test run in place over the angles, with sines or
// cosines written into gAngles itself.
alignas(16) float gAngles[4], gSines[4], gCosines[4];

TEST(SinCosKernels, AccurateOverTheValidRangeAndBothFormsAgree) {
    double worst[kRangeCount] = {};
    uint32_t state = 12345;
    auto check = [&](float x) {
        // Four lanes per call: the angle, its negation, the next float toward zero, and half the
        // angle.
        alignas(16) float xs[4] = {x, -x, std::nextafter(x, 0.0f), x * 0.5f};
        alignas(16) float s1[4], c1[4], s2[4], c2[4];
        SinCosLanes_SSE(xs, s1, c1);
        SinCosLanes_SSE2(xs, s2, c2);
        // Both kernels must give identical bits in every lane, not just agree within a tolerance.
        ASSERT_EQ(std::memcmp(s1, s2, sizeof s1), 0) << x;
        ASSERT_EQ(std::memcmp(c1, c2, sizeof c1), 0) << x;
        // The angle is broadcast to all lanes. Lane 0 of the result must equal lane 0's cosine and
        // lane 1 its sine, both exactly.
        const __m128 pair = CosSinPair_SSE2(_mm_set1_ps(x));
        alignas(16) float p[4];
        _mm_store_ps(p, pair);
        ASSERT_EQ(p[0], c1[0]) << x;
        ASSERT_EQ(p[1], s1[0]) << x;
        for (int i = 0; i < 4; ++i) {
            const double a = std::fabs(double(xs[i]));
            // The float results are compared in double against the reference, and the larger of
            // the sine and cosine errors is kept.
            const double err = std::max(std::fabs(s1[i] - std::sin(double(xs[i]))),
                                        std::fabs(c1[i] - std::cos(double(xs[i]))));
            // Each error updates every range whose limit covers |x|. An angle of 50, for example,
            // counts toward the ranges up to 100, 1e4 and beyond, so each worst value is the
            // maximum over everything below its limit.
            for (int r = 0; r < kRangeCount; ++r)
                if (a <= kRanges[r].limit) worst[r] = std::max(worst[r], err);
        }
    };
    // Dense steps near zero and up to 1e4, then random magnitudes up to the limit.
    for (float x = 0; x < 4.0f; x += 1.0f / 4096) check(x);
    for (float x = 4; x < 1e4f; x += 0.01f) check(x);
    for (int i = 0; i < 1000000; ++i) {
        state = state * 1664525u + 1013904223u;
        // The top 24 bits of the state divided by 2^24 give u in [0, 1). pow(6.5e6, u) then falls
        // in [1, 6.5e6), with every decade sampled about equally.
        const double u = (state >> 8) / double(1 << 24);
        check(float(std::pow(6.5e6, u)));
    }
    // Adds signed zero, the float multiples of pi/2 and 2pi, and the two range limits 1e4 and
    // 6.5e6.
    for (float x : {0.0f, -0.0f, 1.5707964f, 3.1415927f, 6.2831855f, 1e4f, 6.5e6f}) check(x);
    for (int r = 0; r < kRangeCount; ++r)
        EXPECT_LE(worst[r], kRanges[r].bound) << "|x| <= " << kRanges[r].limit;
    // Prints the measured maxima, so the table in the comment above can be checked against a run.
    std::printf("sine-cosine kernels, max abs error up to |x| =");
    for (int r = 0; r < kRangeCount; ++r) std::printf(" %g: %.2g;", kRanges[r].limit, worst[r]);
    std::printf("\n");
}

TEST(SinCosKernels, KnownValuesAndOutputsOverTheAngles) {
    using Kernel = void (*)(const float*, float*, float*);
    // The same known values and in-place cases are run for each set's kernel.
    for (Kernel kernel : {SinCosLanes_SSE, SinCosLanes_SSE2}) {
        const float kX[4] = {0, 1.5707964f, -3.1415927f, 1000};
        const double kSin[4] = {0, 1, 0, 0.8268795};
        const double kCos[4] = {1, 0, -1, 0.5623791};
        // Angles are copied into the shared arrays because the later calls overwrite them.
        std::memcpy(gAngles, kX, sizeof kX);
        kernel(gAngles, gSines, gCosines);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(gSines[i], kSin[i], 1e-7) << i;
            EXPECT_NEAR(gCosines[i], kCos[i], 1e-7) << i;
        }
        alignas(16) float s[4], c[4];
        // The separate results are saved, since the in-place calls below overwrite the shared
        // arrays.
        std::memcpy(s, gSines, sizeof s);
        std::memcpy(c, gCosines, sizeof c);
        // Sines over the angles, then cosines over the angles.
        std::memcpy(gAngles, kX, sizeof kX);
        // Sines are written over the angles. Matching the separate run shows that overlaying the
        // sine output on the angles does not change the result.
        kernel(gAngles, gAngles, gCosines);
        EXPECT_EQ(std::memcmp(gAngles, s, sizeof s), 0);
        std::memcpy(gAngles, kX, sizeof kX);
        // Cosines are written over the angles, which must again match the separate run bit for
        // bit.
        kernel(gAngles, gSines, gAngles);
        EXPECT_EQ(std::memcmp(gAngles, c, sizeof c), 0);
    }
}

}  // namespace
