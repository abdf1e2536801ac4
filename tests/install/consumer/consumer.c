/* A user's program built against the installed library: includes the header as users do,
   checks that the library is the header's version, and calls the operations as the header
   routes them (through the live table), through the exported functions and through their
   addresses. Builds as C and as C++. With the argument "disabled" it expects the registry
   switch to keep the library on portable code and the x86 tier (state 0).
   Prints one line and exits 0 when all is well. */
#include <stdio.h>
#include <string.h>
#include <vantor_math.h>

static int Fail(const char* what) {
    fprintf(stderr, "consumer: %s\n", what);
    return 1;
}

int main(int argc, char** argv) {
    const Mat4 a = {1, 2, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const Mat4 b = {1, 0, 0, 0, 3, 1, 0, 0, 0, 0, 2, 0, 5, 0, 0, 1};
    const Vec3 v = {3, 4, 0};
    const Vec4 p = {1, 2, 3, 1};
    const Quat q1 = {1, 2, 3, 4}, q2 = {-2, 1, 0.5f, 3};
    const int disabled = argc > 1 && strcmp(argv[1], "disabled") == 0;
    MathDispatchTable initial, selected;
    Mat4 product, viaEntry, viaAddress;
    Vec4 point[3];
    Quat quat[3];
    Vec3 unit, again;
    uint32_t state;
    Mat4* (*multiply)(Mat4*, const Mat4*, const Mat4*) = &Mat4Multiply;
    Vec4* (*transform)(Vec4*, const Vec4*, const Mat4*) = Vec4Transform;
    Quat* (*quatMultiply)(Quat*, const Quat*, const Quat*) = QuatMultiply;

    if (MathLibraryVersion() != VANTOR_MATH_VERSION) {
        fprintf(stderr, "consumer: header version %d, library version %u\n", VANTOR_MATH_VERSION,
                (unsigned)MathLibraryVersion());
        return 1;
    }

    /* First use: the first call through the table selects, and the program sees the slots
       the selection wrote. */
    initial = *MathDispatch;
    Vec3Normalize(&unit, &v);
    if (MathDispatch->Vec3Normalize == initial.Vec3Normalize)
        return Fail("the first call through the table did not change its slot");
    state = SelectMathImplementations(1);
    if (state > MATH_SELECTION_AVX2_FMA) return Fail("no selection state after the first call");
    if (disabled && (state != MATH_SELECTION_PORTABLE || unit.x != 0.59999996f ||
                     unit.y != 0.79999995f || unit.z != 0.0f))
        return Fail("the registry switch did not give the x86 tier's Vec3Normalize");
    if (unit.x < 0.59999f || unit.x > 0.60001f || unit.y < 0.79999f || unit.y > 0.80001f) {
        fprintf(stderr, "consumer: Vec3Normalize gave %g %g\n", unit.x, unit.y);
        return 1;
    }
    selected = *MathDispatch;

    /* The table, the exported function and its address run the same implementation. */
    if (Mat4Multiply(&product, &a, &b) != &product || product._11 != 7 || product._41 != 5)
        return Fail("Mat4Multiply gave a wrong result");
    (Mat4Multiply)(&viaEntry, &a, &b);
    multiply(&viaAddress, &a, &b);
    Vec4Transform(&point[0], &p, &b);
    (Vec4Transform)(&point[1], &p, &b);
    transform(&point[2], &p, &b);
    QuatMultiply(&quat[0], &q1, &q2);
    (QuatMultiply)(&quat[1], &q1, &q2);
    quatMultiply(&quat[2], &q1, &q2);
    if (memcmp(&product, &viaEntry, sizeof product) != 0 ||
        memcmp(&product, &viaAddress, sizeof product) != 0 ||
        memcmp(&point[0], &point[1], sizeof point[0]) != 0 ||
        memcmp(&point[0], &point[2], sizeof point[0]) != 0 ||
        memcmp(&quat[0], &quat[1], sizeof quat[0]) != 0 ||
        memcmp(&quat[0], &quat[2], sizeof quat[0]) != 0)
        return Fail("the table and the exported functions gave different results");
    if (point[0].x != 12 || point[0].y != 2 || point[0].z != 6 || point[0].w != 1)
        return Fail("Vec4Transform gave a wrong result");

    /* A reset puts the portable code in every slot, for these calls too; a new selection
       brings the same table back. */
    if (SelectMathImplementations(0) != MATH_SELECTION_NONE)
        return Fail("the reset did not report 0xffff");
    Vec3Normalize(&again, &v);
    if (MathDispatch->Vec3Normalize == selected.Vec3Normalize || again.x != 0.6f ||
        again.y != 0.8f || again.z != 0.0f)
        return Fail("after the reset the call did not reach the portable Vec3Normalize");
    if (SelectMathImplementations(1) != state ||
        memcmp(MathDispatch, &selected, sizeof selected) != 0)
        return Fail("the new selection did not bring back the same table");
    Vec3Normalize(&again, &v);
    if (memcmp(&again, &unit, sizeof unit) != 0)
        return Fail("after the new selection Vec3Normalize gave another result");

    /* Inline operations: sqrtf comes from the math library the package names. */
    if (Vec3Length(&v) != 5.0f) {
        fprintf(stderr, "consumer: Vec3Length gave %g\n", Vec3Length(&v));
        return 1;
    }
    {
        const Vec3 x = {1, 0, 0}, y = {0, 1, 0};
        Vec3 z;
        Mat4 identity;
        Vec3Cross(&z, &x, &y);
        Mat4Identity(&identity);
        Mat4Multiply(&product, &identity, &b);
        if (z.z != 1.0f || Vec3Dot(&z, &v) != 0.0f || product._21 != 3 ||
            !Mat4IsIdentity(&identity)) {
            fprintf(stderr, "consumer: the inline operations gave wrong results\n");
            return 1;
        }
    }
    printf("vantor-math consumer: ok (version %d.%d.%d, state %u)\n", VANTOR_MATH_VERSION_MAJOR,
           VANTOR_MATH_VERSION_MINOR, VANTOR_MATH_VERSION_PATCH, (unsigned)state);
    return 0;
}
