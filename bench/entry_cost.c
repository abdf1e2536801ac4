/* entry_cost: what a call costs a program linked to the installed shared library, three ways:
     entry    the exported function, as programs built before the header's table calls (or
              with VANTOR_MATH_NO_TABLE_CALLS) reach it: the procedure linkage table, then
              the function's jump through its slot;
     table    the header's call through the live table, MathDispatch->Name(...);
     pointer  the slot's implementation called straight through a function pointer held in
              a local, as the peers are called in math_bench: the floor.
   Each loop is a function of its own, so that `objdump -d --no-show-raw-insn entry_cost`
   shows the transfers of each (entry: call ...@plt, whose stub jumps through the global
   offset table, and the library's jmp; table and pointer: one call *).

   Built outside the project, as a user builds, against an installed prefix:
     cmake --install build --prefix /tmp/vantor --component math_runtime
     cmake --install build --prefix /tmp/vantor --component math_dev
     pc="env PKG_CONFIG_LIBDIR=/tmp/vantor/lib/pkgconfig pkg-config"
     cc -O2 -std=c99 $($pc --cflags vantor-math) bench/entry_cost.c -o /tmp/entry_cost \
        $($pc --libs vantor-math) -Wl,-rpath,/tmp/vantor/lib
     /tmp/entry_cost [iterations]
   Prints ns per call (the fastest of 41 rounds) of each way for Vec4Transform,
   QuatMultiply and Mat4Multiply, and the differences. */
#define _POSIX_C_SOURCE 199309L
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <vantor_math.h>

enum { kRing = 64, kRounds = 41 };

static Vec4 g_vec[kRing];
static Quat g_quat[kRing];
static Mat4 g_mat[kRing];
static Vec4 g_vecOut[kRing];
static Quat g_quatOut[kRing];
static Mat4 g_matOut[kRing];

typedef Vec4* (*Vec4TransformFn)(Vec4*, const Vec4*, const Mat4*);
typedef Quat* (*QuatMultiplyFn)(Quat*, const Quat*, const Quat*);
typedef Mat4* (*Mat4MultiplyFn)(Mat4*, const Mat4*, const Mat4*);

/* The slots' implementations after selection, in variables the compiler cannot see
   through: the pointer loops call indirectly, as the peers are called. */
static volatile Vec4TransformFn g_Vec4Transform;
static volatile QuatMultiplyFn g_QuatMultiply;
static volatile Mat4MultiplyFn g_Mat4Multiply;

#define LOOPS(Name, Out, A, B)                                     \
    __attribute__((noinline)) static void Name##_Entry(long n) {   \
        for (long i = 0; i < n; ++i) {                             \
            const unsigned k = (unsigned)i % kRing;                \
            (Name)(&Out[k], &A[k], &B[(k + 1) % kRing]);           \
        }                                                          \
    }                                                              \
    __attribute__((noinline)) static void Name##_Table(long n) {   \
        for (long i = 0; i < n; ++i) {                             \
            const unsigned k = (unsigned)i % kRing;                \
            Name(&Out[k], &A[k], &B[(k + 1) % kRing]);             \
        }                                                          \
    }                                                              \
    __attribute__((noinline)) static void Name##_Pointer(long n) { \
        const Name##Fn fn = g_##Name;                              \
        for (long i = 0; i < n; ++i) {                             \
            const unsigned k = (unsigned)i % kRing;                \
            fn(&Out[k], &A[k], &B[(k + 1) % kRing]);               \
        }                                                          \
    }

LOOPS(Vec4Transform, g_vecOut, g_vec, g_mat)
LOOPS(QuatMultiply, g_quatOut, g_quat, g_quat)
LOOPS(Mat4Multiply, g_matOut, g_mat, g_mat)

static double Seconds(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (double)t.tv_sec + (double)t.tv_nsec * 1e-9;
}

/* One round of a loop, ns per call. */
static double Round(void (*loop)(long), long n) {
    const double start = Seconds();
    loop(n);
    return (Seconds() - start) * 1e9 / (double)n;
}

int main(int argc, char** argv) {
    const long n = argc > 1 ? atol(argv[1]) : 5000000;
    struct {
        const char* name;
        void (*entry)(long);
        void (*table)(long);
        void (*pointer)(long);
    } const ops[] = {
        {"Vec4Transform", Vec4Transform_Entry, Vec4Transform_Table, Vec4Transform_Pointer},
        {"QuatMultiply", QuatMultiply_Entry, QuatMultiply_Table, QuatMultiply_Pointer},
        {"Mat4Multiply", Mat4Multiply_Entry, Mat4Multiply_Table, Mat4Multiply_Pointer},
    };
    printf("entry_cost: selection state %u\n", (unsigned)SelectMathImplementations(1));
    g_Vec4Transform = MathDispatch->Vec4Transform;
    g_QuatMultiply = MathDispatch->QuatMultiply;
    g_Mat4Multiply = MathDispatch->Mat4Multiply;
    srand(20240601u);
    for (int i = 0; i < kRing; ++i) {
        float* v = &g_vec[i].x;
        float* q = &g_quat[i].x;
        float* m = &g_mat[i]._11;
        for (int j = 0; j < 4; ++j) v[j] = (float)rand() / (float)RAND_MAX - 0.5f;
        for (int j = 0; j < 4; ++j) q[j] = (float)rand() / (float)RAND_MAX - 0.5f;
        for (int j = 0; j < 16; ++j) m[j] = (float)rand() / (float)RAND_MAX - 0.5f;
    }
    printf("entry_cost: %ld calls per round, fastest of %d rounds, ns per call\n", n, kRounds);
    printf("%-14s %9s %9s %9s %14s %14s\n", "operation", "entry", "table", "pointer", "entry-table",
           "table-pointer");
    for (size_t i = 0; i < sizeof ops / sizeof ops[0]; ++i) {
        /* The three ways take turns in every round, so that other work on the machine
           falls on all three alike; the fastest round of each counts. */
        double entry = 1e30, table = 1e30, pointer = 1e30;
        for (int round = 0; round < kRounds; ++round) {
            const double e = Round(ops[i].entry, n), t = Round(ops[i].table, n);
            const double p = Round(ops[i].pointer, n);
            entry = e < entry ? e : entry;
            table = t < table ? t : table;
            pointer = p < pointer ? p : pointer;
        }
        printf("%-14s %9.3f %9.3f %9.3f %14.3f %14.3f\n", ops[i].name, entry, table, pointer,
               entry - table, table - pointer);
    }
    return 0;
}
