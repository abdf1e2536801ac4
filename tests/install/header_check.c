/* The public header on its own: it must compile as strict C99 (and, through
   header_check.cpp, as C++) and give every declaration C linkage. Every inline operation
   is called once, so that each body is compiled under these flags. */
#include "vantor_math.h"

/* Declared just before its definition, so that the external function already has a prototype in
   scope when it is defined. */
uint32_t VantorHeaderCheck(void);
uint32_t VantorHeaderCheck(void) {
    Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Vec3 v = {3, 4, 0};
    /* With m as the output and both inputs, the call runs on aliased arguments; the identity times
       itself stays the identity. */
    Mat4Multiply(&m, &m, &m);
    /* (3, 4, 0) has length 5 and normalises to about (0.6, 0.8, 0), which NearlyEqual compares
       against below. */
    Vec3Normalize(&v, &v);
    /* The sum folds every call's result into the return value, including the table size and the
       selection state. */
    return (uint32_t)(sizeof(MathDispatchTable) / sizeof(void (*)(void))) +
           SelectMathImplementations(1) + (uint32_t)NearlyEqual(v.x, 0.6f) +
           (uint32_t)ProcessorSupports(6);
}

float VantorHeaderCheckInline(void);
/* Each result is written back into its own inputs, so later calls see changed values; only the
   compiled bodies matter here, not the sum. */
float VantorHeaderCheckInline(void) {
    Vec2 a2 = {1, 2}, b2 = {3, -4};
    Vec3 a3 = {1, 2, 3}, b3 = {-4, 5, 6};
    Vec4 a4 = {1, 2, 3, 4}, b4 = {5, -6, 7, 8};
    Quat q = {0, 0, 0, 1}, r = {0.5f, 0.5f, 0.5f, 0.5f};
    Plane p = {0, 1, 0, -2};
    Mat4 m;
    float sum = 0;
    /* For (1, 2) and (3, -4): LengthSq is 1 + 4 = 5, and Dot is 3 - 8 = -5. */
    sum += Vec2Length(&a2) + Vec2LengthSq(&a2) + Vec2Dot(&a2, &b2) + Vec2CCW(&a2, &b2);
    sum += Vec2Add(&a2, &a2, &b2)->x + Vec2Subtract(&a2, &a2, &b2)->y;
    sum += Vec2Scale(&a2, &a2, 2)->x + Vec2Lerp(&a2, &a2, &b2, 0.5f)->y;
    sum += Vec2Minimize(&a2, &a2, &b2)->x + Vec2Maximize(&a2, &a2, &b2)->y;
    sum += Vec3Length(&a3) + Vec3LengthSq(&a3) + Vec3Dot(&a3, &b3) + Vec3Cross(&a3, &a3, &b3)->z;
    sum += Vec3Add(&a3, &a3, &b3)->x + Vec3Subtract(&a3, &a3, &b3)->y;
    sum += Vec3Scale(&a3, &a3, 2)->z + Vec3Lerp(&a3, &a3, &b3, 0.5f)->x;
    sum += Vec3Minimize(&a3, &a3, &b3)->y + Vec3Maximize(&a3, &a3, &b3)->z;
    sum += Vec4Length(&a4) + Vec4LengthSq(&a4) + Vec4Dot(&a4, &b4);
    sum += Vec4Add(&a4, &a4, &b4)->x + Vec4Subtract(&a4, &a4, &b4)->y;
    sum += Vec4Scale(&a4, &a4, 2)->z + Vec4Lerp(&a4, &a4, &b4, 0.5f)->w;
    sum += Vec4Minimize(&a4, &a4, &b4)->x + Vec4Maximize(&a4, &a4, &b4)->w;
    sum += QuatLength(&r) + QuatLengthSq(&r) + QuatDot(&q, &r) + QuatConjugate(&r, &r)->x;
    sum += QuatIdentity(&q)->w + (float)QuatIsIdentity(&q);
    sum += PlaneDot(&p, &a4) + PlaneDotCoord(&p, &a3) + PlaneDotNormal(&p, &b3);
    sum += Mat4Identity(&m)->_44 + (float)Mat4IsIdentity(&m);
    return sum;
}
