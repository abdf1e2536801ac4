// The SSE2 set's constants, defined once (the SSE set keeps its own copy of the shared
// values): 16-byte vectors in read-only data, each lane given by its bit pattern, with
// the single-precision value in the comment.
#include "kernels_sse2.h"

namespace sse2 {

namespace {
constexpr Const4 Splat4(uint32_t bits) { return {{bits, bits, bits, bits}}; }
}  // namespace

// Sine-cosine kernels.
extern const Const4 kAbs4 = Splat4(0x7fffffffu);
extern const Const4 kTwoOverPi4 = Splat4(0x3f22f983u);  // 0.63661975
extern const Const4 kRound4 = Splat4(0x4b000000u);      // 8388608, 2^23
extern const Const4 kPiHalf4x[4] = {
    Splat4(0x3fc90000u),  // 1.5703125
    Splat4(0x39fda000u),  // 0.0004837513
    Splat4(0x33a22000u),  // 7.5495336e-08
    Splat4(0x2c34611au),  // 2.563344e-12
};
extern const Const4 kS1x4 = Splat4(0xbe2aaaa3u);        // -0.16666655
extern const Const4 kS2x4 = Splat4(0x3c08839du);        // 0.00833216
extern const Const4 kS3x4 = Splat4(0xb94ca1f0u);        // -0.00019515282
extern const Const4 kC1x4 = Splat4(0x3d2aaaa5u);        // 0.041666646
extern const Const4 kC2x4 = Splat4(0xbab6061au);        // -0.0013887316
extern const Const4 kC3x4 = Splat4(0x37ccf5ceu);        // 2.4433157e-05
extern const Const4 kOne4 = Splat4(0x3f800000u);        // 1.0
extern const Const4 kMinusHalf4 = Splat4(0xbf000000u);  // -0.5
extern const Const4 kMantissa4 = Splat4(0x007fffffu);
extern const Const4 kIntOne4 = Splat4(1u);
extern const Const4 kSign4 = Splat4(0x80000000u);

// CosSinPair: cosine coefficients in lanes 1 and 3, sine coefficients in lanes 2 and 4.
extern const Const4 kPairK3 = {{0x37ccf5ceu, 0xb94ca1f0u, 0x37ccf5ceu, 0xb94ca1f0u}};
extern const Const4 kPairK2 = {{0xbab6061au, 0x3c08839du, 0xbab6061au, 0x3c08839du}};
extern const Const4 kPairK1 = {{0x3d2aaaa5u, 0xbe2aaaa3u, 0x3d2aaaa5u, 0xbe2aaaa3u}};
extern const Const4 kPairK0 = {{0xbf000000u, 0x3f800000u, 0xbf000000u, 0x3f800000u}};  // -0.5, 1
extern const Const4 kPairOffset = {{0x3f800000u, 0u, 0x3f800000u, 0u}};                // 1, 0, 1, 0
extern const Const4 kPairCosPlusOne = {{1u, 0u, 1u, 0u}};   // k + 1 in the cosine lanes
extern const Const4 kPairCosMinusSin = {{1u, 2u, 1u, 0u}};  // and k + 2: -sin in lane 2
extern const Const4 kPairSinSign = {{0u, 0x80000000u, 0u, 0x80000000u}};

// Rotation matrices: constant rows and masks of the lanes that hold c and s.
extern const Const4 kRowX = {{0x3f800000u, 0u, 0u, 0u}};  // 1, 0, 0, 0
extern const Const4 kRowY = {{0u, 0x3f800000u, 0u, 0u}};  // 0, 1, 0, 0
extern const Const4 kRowW = {{0u, 0u, 0u, 0x3f800000u}};  // 0, 0, 0, 1
extern const Const4 kMaskYZ = {{0u, 0xffffffffu, 0xffffffffu, 0u}};
extern const Const4 kMaskXZ = {{0xffffffffu, 0u, 0xffffffffu, 0u}};

}  // namespace sse2
