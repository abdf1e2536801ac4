/* The public header on its own: it must compile as strict C99 (and, through
   header_check.cpp, as C++) and give every declaration C linkage. */
#include "vantor_math.h"

uint32_t VantorHeaderCheck(void);
uint32_t VantorHeaderCheck(void) {
    Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Vec3 v = {3, 4, 0};
    Mat4Multiply(&m, &m, &m);
    Vec3Normalize(&v, &v);
    return (uint32_t)(sizeof(MathDispatchTable) / sizeof(void (*)(void))) +
           SelectMathImplementations(1) + (uint32_t)NearlyEqual(v.x, 0.6f) +
           (uint32_t)ProcessorSupports(6);
}
