// The SSE set's sine-cosine kernel and the yaw-pitch-roll quaternion built on a kernel,
// which the SSE2 set reuses with its own kernel. Declarations only.
#pragma once

#include "math/vantor_math.h"

// sin and cos of four angles (kernels_sse.cpp). All three arrays 16-byte aligned; either
// output may be the angle array (the angles are read first).
void SinCosLanes_SSE(const float* angles, float* sines, float* cosines);

// The quaternion of yaw, pitch and roll, built with the given sine-cosine kernel; the SSE
// and SSE2 sets differ only in the kernel they pass (quaternion_sse.cpp).
Quat* QuatYawPitchRollWithKernel(Quat* out, float yaw, float pitch, float roll,
                                 void (*sinCosLanes)(const float*, float*, float*));
