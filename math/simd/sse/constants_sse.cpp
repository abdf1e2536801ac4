// The SSE set's constants, defined once: 16-byte vectors in read-only data, each lane
// given by its bit pattern (single-precision value in the comment). They are defined out
// of line so that every use is a plain aligned load or memory operand.
#include "sse_common.h"

namespace sse {

// Refined estimates and normalisation thresholds.
extern const Const4 kHalf4 = {{kHalf, kHalf, kHalf, kHalf}};             // 0.5
extern const Const4 kThree4 = {{kThree, kThree, kThree, kThree}};        // 3.0
extern const Const4 kTiny46x4 = {{kTiny46, kTiny46, kTiny46, kTiny46}};  // 1.4210855e-14
extern const Const4 kMinNormal4 = {{kMinNormal, kMinNormal, kMinNormal, kMinNormal}};

// Masks and signs.
extern const Const4 kSignAll = {{kSign, kSign, kSign, kSign}};
extern const Const4 kAbs4 = {{kAbs, kAbs, kAbs, kAbs}};
extern const Const4 kXYZMask = {{kOnes, kOnes, kOnes, kZero}};
extern const Const4 kFlipYW = {{kZero, kSign, kZero, kSign}};  // 4D cross, inverse
extern const Const4 kFlipXZ = {{kSign, kZero, kSign, kZero}};

// Cubic weights ((s A + C) + s^2 B) + s^3 D; Catmull-Rom with its factor 0.5 folded in.
extern const Const4 kHermiteA = {{kZero, kOne, kZero, kZero}};  // 0, 1, 0, 0
extern const Const4 kHermiteC = {{kOne, kZero, kZero, kZero}};  // 1, 0, 0, 0
extern const Const4 kHermiteB = {
    {0xc0400000, 0xc0000000, 0x40400000, 0xbf800000}};  // -3, -2, 3, -1
extern const Const4 kHermiteD = {{0x40000000, 0x3f800000, 0xc0000000, 0x3f800000}};  // 2, 1, -2, 1
extern const Const4 kCatmullA = {{0xbf000000, kZero, 0x3f000000, kZero}};  // -0.5, 0, 0.5, 0
extern const Const4 kCatmullC = {{kZero, kOne, kZero, kZero}};             // 0, 1, 0, 0
extern const Const4 kCatmullB = {
    {0x3f800000, 0xc0200000, 0x40000000, 0xbf000000}};  // 1, -2.5, 2, -0.5
extern const Const4 kCatmullD = {
    {0xbf000000, 0x3fc00000, 0xbfc00000, 0x3f000000}};  // -0.5, 1.5, -1.5, 0.5

// Matrices: identity rows whose off-diagonal zeros in columns 1 to 3 are -0 (adding them
// keeps the sign of a zero product; column 4 is +0), single-lane masks with -0 elsewhere
// (adding a value to one lane only), and (-2, -2, -2, 0) for the reflection.
extern const Const4 kIdentityKeepSign[4] = {{{kOne, kNegZero, kNegZero, kZero}},
                                            {{kNegZero, kOne, kNegZero, kZero}},
                                            {{kNegZero, kNegZero, kOne, kZero}},
                                            {{kNegZero, kNegZero, kNegZero, kOne}}};
extern const Const4 kLaneMask[4] = {{{kOnes, kZero, kZero, kZero}},
                                    {{kZero, kOnes, kZero, kZero}},
                                    {{kZero, kZero, kOnes, kZero}},
                                    {{kZero, kZero, kZero, kOnes}}};
extern const Const4 kNegZeroElsewhere[4] = {{{kZero, kNegZero, kNegZero, kNegZero}},
                                            {{kNegZero, kZero, kNegZero, kNegZero}},
                                            {{kNegZero, kNegZero, kZero, kNegZero}},
                                            {{kNegZero, kNegZero, kNegZero, kZero}}};
extern const Const4 kMinusTwoXYZ = {{0xc0000000, 0xc0000000, 0xc0000000, kZero}};  // -2, -2, -2, 0

// Quaternions: signs of the three permuted terms of the product, of the conjugate and of
// the yaw-pitch-roll combination; the half-angle factor.
extern const Const4 kSignsX = {{kZero, kSign, kZero, kSign}};  // +, -, +, -
extern const Const4 kSignsY = {{kZero, kZero, kSign, kSign}};  // +, +, -, -
extern const Const4 kSignsZ = {{kSign, kZero, kZero, kSign}};  // -, +, +, -
extern const Const4 kConjugate = {{kSign, kSign, kSign, kZero}};
extern const Const4 kYawPitchRollSigns = {{kZero, kSign, kSign, kZero}};
extern const Const4 kHalfXYZ = {{kHalf, kHalf, kHalf, kZero}};  // 0.5, 0.5, 0.5, 0

// Sine-cosine kernel.
constexpr Const4 Splat4(uint32_t bits) { return {{bits, bits, bits, bits}}; }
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
extern const Const4 kOne4 = Splat4(kOne);               // 1.0
extern const Const4 kMinusHalf4 = Splat4(0xbf000000u);  // -0.5

}  // namespace sse
