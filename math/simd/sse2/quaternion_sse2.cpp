// The SSE2 set's own quaternion operation: QuatRotationYawPitchRoll, which is the SSE
// implementation (../sse/quaternion_sse.cpp) running on the SSE2 sine-cosine kernel.
// Every other quaternion slot of the SSE2 set holds the SSE implementation, except
// QuatInverse, which stays portable.
#include "../sse/kernels_sse.h"
#include "kernels_sse2.h"
#include "math/impl.h"

Quat* QuatRotationYawPitchRoll_SSE2(Quat* out, float yaw, float pitch, float roll) {
    return QuatYawPitchRollWithKernel(out, yaw, pitch, roll, SinCosLanes_SSE2);
}
