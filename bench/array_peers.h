// The peers of the array benchmark: per-element GLM and Eigen loops over the same arrays of
// floats, each loop compiled twice from array_peers.inc, once at -O2 and once at -O3
// -march=native (array_peers_o2.cpp, array_peers_native.cpp), the element's arithmetic
// inlined into the loop either way. m is our row-major Mat4 (row vectors); each peer turns
// it into its own column-vector matrix once per call.
#pragma once

#include <cstddef>

namespace array_peers {

// One compilation of the loops: out and in are n packed elements of 3 or 4 floats.
struct Loops {
    void (*coord)(float* out, const float* in, size_t n, const float* m);   // Vec3 -> Vec3 / w
    void (*vec4)(float* out, const float* in, size_t n, const float* m);    // Vec4 -> Vec4
    void (*normal)(float* out, const float* in, size_t n, const float* m);  // Vec3, no w
};

extern const Loops kGlmO2, kGlmNative, kEigenO2, kEigenNative;

}  // namespace array_peers
