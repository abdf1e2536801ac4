// Support for the math benchmarks: each dispatched operation under every implementation set,
// called as a program compiled with the header calls it, beside the same operation written with
// GLM and Eigen.
//
// One line per operation and peer, in a bench/<family>_bench.cpp:
//
//   MATH_BENCH_OP(Vec3Normalize);        // "Vec3Normalize/<Set>" for every set, called as
//                                        // the header calls it: through the exported table
//   MATH_BENCH_DIRECT(Vec3Normalize);    // "Vec3Normalize/<Set>-direct": the function in the
//                                        // slot called through a pointer, as the peers are
//   MATH_BENCH_GLM(Vec3Normalize, fn);   // "Vec3Normalize/GLM" and "Vec3Normalize/GLM-SIMD"
//   MATH_BENCH_EIGEN(Vec3Normalize, fn); // "Vec3Normalize/Eigen"
//   MATH_BENCH_SETS(Label, fn);          // any function (say, a whole frame built through the
//                                        // public entries) under every set, as "Label/<Set>"
//
// A peer fn has the operation's own signature (our types in and out; convert with Glm(),
// Put() and the Eigen maps below) and may be a captureless lambda. Every benchmark calls its
// function through a pointer the compiler cannot see through, with arguments taken from a
// ring of 64 values per argument generated from the argument's type (BenchFill: overload it
// for a type that needs other values), and keeps the result.
//
// Every *_bench.cpp is compiled twice: normally, and with GLM's SIMD paths switched on
// (VANTOR_BENCH_GLM_SIMD). In the second pass only MATH_BENCH_GLM registers anything, so
// helper functions used by other peers must be lambdas or marked [[maybe_unused]].
//
// The same registrations serve vantor-mathaccuracy: every set and peer registered here is
// also checked against the operation's double-precision reference (MATH_REFERENCE, in
// math_references.cpp) over fixed random and edge inputs (MATH_CASES); math_accuracy.h holds
// that half.
#pragma once

#include <benchmark/benchmark.h>

#include <Eigen/Dense>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <glm/gtx/spline.hpp>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "math_accuracy.h"

#if VANTOR_BENCH_GLM_SIMD && GLM_CONFIG_SIMD != GLM_ENABLE
#error "GLM's SIMD paths are not enabled in the GLM-SIMD pass"
#endif

namespace vantor_bench {

// ---- Registry -----------------------------------------------------------------------------

struct Sample;
enum class Negation;

struct Entry {
    std::string op;     // operation (or label) the benchmark measures
    std::string label;  // set name, "<Set>-direct", "GLM", "GLM-SIMD" or "Eigen"
    std::function<void(benchmark::State&)> run;
    // Appends one sample per accuracy case and tells whether a negated result counts as
    // equal; false when the operation has no reference. Empty for the direct calls (the
    // same functions as their sets).
    std::function<bool(std::vector<Sample>*, Negation*)> accuracy;
};

inline std::vector<Entry>& Registry() {
    static std::vector<Entry> entries;
    return entries;
}

// Operations in slot order; labels not in the table (whole frames, camera builders) after.
inline int OpRank(const std::string& op) {
    for (int slot = 0; slot < MathSlotCount; ++slot)
        if (op == MathSlotName(slot)) return slot;
    return MathSlotCount;
}

// Sets in selection-table order, then the direct calls, then the peers.
inline int LabelRank(const std::string& label) {
    int rank = 0;
    for (MathSet set : kAllMathSets) {
        if (label == MathSetName(set)) return rank;
        ++rank;
    }
    if (label.ends_with("-direct")) return 10;
    if (label == "GLM") return 20;
    if (label == "GLM-SIMD") return 21;
    return 22;
}

// The registry grouped by operation in slot order and, within an operation, sets first,
// then direct calls, then peers.
inline std::vector<Entry>& SortedRegistry() {
    auto& entries = Registry();
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int ra = OpRank(a.op), rb = OpRank(b.op);
        if (ra != rb) return ra < rb;
        if (a.op != b.op) return a.op < b.op;  // labels outside the table, by name
        return LabelRank(a.label) < LabelRank(b.label);
    });
    return entries;
}

// ---- Inputs -------------------------------------------------------------------------------

inline constexpr unsigned kRing = 64;

// One argument of the benchmarked function: a ring of values for scalars and inputs, one
// object for an output.
template <typename A>
struct Arg {
    A ring[kRing];
    void Fill(std::mt19937& rng) {
        for (A& v : ring) BenchFill(rng, &v);
    }
    A Get(unsigned i) const { return ring[i]; }
};
template <typename T>
struct Arg<const T*> {
    T ring[kRing];
    void Fill(std::mt19937& rng) {
        for (T& v : ring) BenchFill(rng, &v);
    }
    const T* Get(unsigned i) const { return &ring[i]; }
};
template <typename T>
struct Arg<T*> {
    T value{};
    void Fill(std::mt19937&) {}
    T* Get(unsigned) { return &value; }
};

// Optimisation barriers with one constraint alternative each. Google Benchmark's
// DoNotOptimize uses "+m,r", which GCC 12 miscompiles in Run once the call passes an
// argument on the stack (seven or more): it read the function pointer from a stack slot it
// had never stored it to, and jumped to whatever float had been spilled there.
template <typename T>
T Opaque(T value) {
    asm volatile("" : "+r"(value));
    return value;
}
template <typename T>
void Keep(T value) {
    if constexpr (std::is_floating_point_v<T>)
        asm volatile("" : : "x"(value) : "memory");
    else
        asm volatile("" : : "r"(value) : "memory");
}

// The timing loop of call, a callable of signature R(A...). The same seed for every
// benchmark, so an operation, its sets and its peers see the same inputs.
template <typename R, typename... A, typename Call>
void RunCalls(benchmark::State& state, R (*)(A...), Call call) {
    auto args = std::make_unique<std::tuple<Arg<A>...>>();
    std::mt19937 rng(20240601u);
    std::apply([&](auto&... a) { (a.Fill(rng), ...); }, *args);
    unsigned i = 0;
    for (auto _ : state) {
        const unsigned k = i++ % kRing;
        std::apply(
            [&](auto&... a) {
                if constexpr (std::is_void_v<R>) {
                    call(a.Get(k)...);
                    benchmark::ClobberMemory();
                } else {
                    Keep(call(a.Get(k)...));
                }
            },
            *args);
    }
}

// fn called through a pointer the compiler cannot see through: no inlining of peers.
template <typename R, typename... A>
void Run(benchmark::State& state, R (*fn)(A...)) {
    R (*const call)(A...) = Opaque(fn);
    RunCalls(state, fn, call);
}

// A dispatched operation called as a program compiled with the header calls it: through the
// library's exported table (the header's macro form, MathDispatch->Operation(...)), the slot
// read at every call, one indirect transfer.
template <typename R, typename... A>
void RunThroughTable(benchmark::State& state, R (*MathDispatchTable::*slot)(A...)) {
    const auto table = Opaque(slot);
    RunCalls(state, static_cast<R (*)(A...)>(nullptr),
             [table](A... a) { return (MathDispatch->*table)(a...); });
}

// ---- Registration ---------------------------------------------------------------------------

// Registers op under every set this machine can execute (AVX2 + FMA without the units is left
// out): time(state) runs with the set installed, and the accuracy is measured through fn.
template <typename Fn, typename Time>
bool AddUnderEverySet(const char* op, Fn fn, Time time) {
    for (MathSet set : kAllMathSets)
        if (MathSetRunsHere(set))
            Registry().push_back({op, MathSetName(set),
                                  [=](benchmark::State& state) {
                                      MathUseSetForTest(set);
                                      time(state);
                                  },
                                  [=](std::vector<Sample>* samples, Negation* negation) {
                                      MathUseSetForTest(set);
                                      return Evaluate(op, fn, samples, negation);
                                  }});
    return true;
}

// Any function under every set.
template <typename Fn>
bool AddSets(const char* op, Fn fn) {
    return AddUnderEverySet(op, fn, [fn](benchmark::State& state) { Run(state, fn); });
}

// A dispatched operation under every set, called through the table (RunThroughTable); its
// accuracy through the exported function, which runs the same slot.
template <typename Fn>
bool AddOperation(const char* op, Fn fn, Fn MathDispatchTable::*slot) {
    return AddUnderEverySet(op, fn,
                            [slot](benchmark::State& state) { RunThroughTable(state, slot); });
}

template <typename Fn>
bool AddDirect(const char* op, Fn MathDispatchTable::*slot) {
    for (MathSet set : kAllMathSets)
        if (MathSetRunsHere(set))
            Registry().push_back({op,
                                  std::string(MathSetName(set)) + "-direct",
                                  [=](benchmark::State& state) {
                                      MathUseSetForTest(set);
                                      Run(state, g_mathDispatch.*slot);
                                  },
                                  {}});
    return true;
}

template <typename Fn>
bool AddPeer(const char* op, const char* peer, Fn fn) {
    Registry().push_back({op, peer, [=](benchmark::State& state) { Run(state, fn); },
                          [=](std::vector<Sample>* samples, Negation* negation) {
                              return Evaluate(op, fn, samples, negation);
                          }});
    return true;
}

// ---- Conversions for peers ----------------------------------------------------------------

// GLM's types differ between the two passes (aligned ones with SIMD), so its helpers live in
// a namespace of their own per pass.
#if VANTOR_BENCH_GLM_SIMD
#define VANTOR_BENCH_GLM_LABEL "GLM-SIMD"
namespace glm_simd {
#else
#define VANTOR_BENCH_GLM_LABEL "GLM"
namespace glm_plain {
#endif
inline glm::vec2 Glm(const Vec2* v) { return glm::vec2(v->x, v->y); }
inline glm::vec3 Glm(const Vec3* v) { return glm::vec3(v->x, v->y, v->z); }
inline glm::vec4 Glm(const Vec4* v) { return glm::vec4(v->x, v->y, v->z, v->w); }
// GLM stores matrices column by column, so our row-by-row memory loads as the transpose:
// GLM's M^T * v is our row vector v x M.
inline glm::mat4 Glm(const Mat4* m) { return glm::make_mat4(&m->_11); }
inline Vec2* Put(Vec2* out, const glm::vec2& r) { return &(*out = {r.x, r.y}); }
inline Vec3* Put(Vec3* out, const glm::vec3& r) { return &(*out = {r.x, r.y, r.z}); }
inline Vec4* Put(Vec4* out, const glm::vec4& r) { return &(*out = {r.x, r.y, r.z, r.w}); }
}  // namespace glm_simd / glm_plain
#if VANTOR_BENCH_GLM_SIMD
using namespace glm_simd;
#else
using namespace glm_plain;
#endif

// Eigen views of our types: a vector as a row vector, a matrix row by row, so that
// EigenRow(v) * EigenMat(m) is our v x m.
template <typename V>
auto EigenRow(const V* v) {
    return Eigen::Map<const Eigen::Matrix<float, 1, sizeof(V) / sizeof(float)>>(
        reinterpret_cast<const float*>(v));
}
template <typename V>
auto EigenRowOut(V* v) {
    return Eigen::Map<Eigen::Matrix<float, 1, sizeof(V) / sizeof(float)>>(
        reinterpret_cast<float*>(v));
}
inline auto EigenMat(const Mat4* m) {
    return Eigen::Map<const Eigen::Matrix<float, 4, 4, Eigen::RowMajor>>(&m->_11);
}

}  // namespace vantor_bench

// ---- Registration macros --------------------------------------------------------------------

#define MATH_BENCH_REGISTER(expr) MATH_ACCURACY_REGISTER(expr)

#if VANTOR_BENCH_GLM_SIMD
#define MATH_BENCH_SETS(label, fn) static_assert(true, "")
#define MATH_BENCH_OP(name) static_assert(true, "")
#define MATH_BENCH_DIRECT(name) static_assert(true, "")
#define MATH_BENCH_EIGEN(name, ...) static_assert(true, "")
#else
#define MATH_BENCH_SETS(label, fn) MATH_BENCH_REGISTER(::vantor_bench::AddSets(#label, fn))
#define MATH_BENCH_OP(name) \
    MATH_BENCH_REGISTER(::vantor_bench::AddOperation(#name, &name, &MathDispatchTable::name))
#define MATH_BENCH_DIRECT(name) \
    MATH_BENCH_REGISTER(::vantor_bench::AddDirect(#name, &MathDispatchTable::name))
#define MATH_BENCH_EIGEN(name, ...) \
    MATH_BENCH_REGISTER(            \
        ::vantor_bench::AddPeer(#name, "Eigen", static_cast<decltype(&name)>(__VA_ARGS__)))
#endif
#define MATH_BENCH_GLM(name, ...)                                              \
    MATH_BENCH_REGISTER(::vantor_bench::AddPeer(#name, VANTOR_BENCH_GLM_LABEL, \
                                                static_cast<decltype(&name)>(__VA_ARGS__)))

// The inlining probe: the same sources compiled at -O2 (a user's usual optimisation) into
// objects that are never linked (math_bench_inline_probe*). Only the peers' functions are
// kept there, each named by a pointer VantorProbe_<Operation>_<GLM|GLMSIMD|Eigen>, which
// tools/run-bench follows in the object code to report which peers leave no call behind.
#if VANTOR_BENCH_INLINE_PROBE
#undef MATH_BENCH_SETS
#undef MATH_BENCH_DIRECT
#undef MATH_BENCH_EIGEN
#undef MATH_BENCH_GLM
#define MATH_BENCH_PROBE_NAME2(name, peer) VantorProbe_##name##_##peer
#define MATH_BENCH_PROBE_NAME(name, peer) MATH_BENCH_PROBE_NAME2(name, peer)
#define MATH_BENCH_PROBE(name, peer, ...)                               \
    extern "C" const decltype(&name) MATH_BENCH_PROBE_NAME(name, peer); \
    const decltype(&name) MATH_BENCH_PROBE_NAME(name, peer) =           \
        static_cast<decltype(&name)>(__VA_ARGS__)
#define MATH_BENCH_SETS(label, fn) static_assert(true, "")
#undef MATH_BENCH_OP
#define MATH_BENCH_OP(name) static_assert(true, "")
#define MATH_BENCH_DIRECT(name) static_assert(true, "")
#if VANTOR_BENCH_GLM_SIMD
#define MATH_BENCH_GLM(name, ...) MATH_BENCH_PROBE(name, GLMSIMD, __VA_ARGS__)
#define MATH_BENCH_EIGEN(name, ...) static_assert(true, "")
#else
#define MATH_BENCH_GLM(name, ...) MATH_BENCH_PROBE(name, GLM, __VA_ARGS__)
#define MATH_BENCH_EIGEN(name, ...) MATH_BENCH_PROBE(name, Eigen, __VA_ARGS__)
#endif
#endif
