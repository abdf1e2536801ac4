// The accuracy half of the math benchmarks, without Google Benchmark, GLM or Eigen: the
// double-precision references of the operations (MATH_REFERENCE, in math_references.cpp),
// their inputs (MATH_CASES), running an operation and its reference on the same inputs, and
// measuring the errors against the tolerance table (math/math_tolerances.h). Used by
// vantor-mathaccuracy, which adds the peers, and by the math tests.
#pragma once

#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "math/dispatch.h"
#include "math/math_tolerances.h"
#include "math/vantor_math.h"

namespace vantor_bench {

// ---- Inputs -------------------------------------------------------------------------------

inline float Uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// Default values of a type made of floats: each component in [-2, 2].
template <typename T>
void BenchFill(std::mt19937& rng, T* value) {
    static_assert(std::is_trivially_copyable_v<T> && sizeof(T) % sizeof(float) == 0,
                  "overload BenchFill for this argument type");
    float f[sizeof(T) / sizeof(float)];
    for (float& x : f) x = Uniform(rng, -2, 2);
    std::memcpy(value, f, sizeof(T));
}
// Scalars (interpolation parameters, weights, angles): in (0, 1).
inline void BenchFill(std::mt19937& rng, float* value) { *value = Uniform(rng, 0.05f, 0.95f); }
// Matrices near the identity, with a translation and a fourth column that keeps w near but
// not at 1: invertible, and every TransformCoord divides.
inline void BenchFill(std::mt19937& rng, Mat4* m) {
    float e[16];
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e[r * 4 + c] = (r == c ? 1.0f : 0.0f) + Uniform(rng, -0.25f, 0.25f);
    for (int c = 0; c < 3; ++c) e[12 + c] = Uniform(rng, -2, 2);
    std::memcpy(m, e, sizeof e);
}
// Unit quaternions.
inline void BenchFill(std::mt19937& rng, Quat* q) {
    float f[4], n = 0;
    for (float& x : f) x = Uniform(rng, -1, 1), n += x * x;
    n = 1.0f / std::sqrt(n);
    *q = {f[0] * n, f[1] * n, f[2] * n, f[3] * n};
}
inline void BenchFill(std::mt19937&, D3DVIEWPORT8* viewport) { *viewport = {0, 0, 800, 600, 0, 1}; }

// ---- References ---------------------------------------------------------------------------

// The outputs of one call as numbers in a fixed order: the returned float, if the operation
// returns one, then each output argument's components in argument order. Each of these is a
// group (a matrix, a vector, a determinant) whose largest component sets the unit of its
// errors. A reference may give a component the magnitude of the terms it sums (what its
// rounding error grows with where they cancel): the floor of a tolerance is counted in
// units of that.
struct Outputs {
    static constexpr int kMax = 20;
    double v[kMax] = {};
    double terms[kMax] = {};
    int group[kMax] = {};
    int n = 0;
    int groups = 0;
    bool failed = false;  // the call returned null
    void Add(double x, double t = 0) {
        if (n < kMax) v[n] = x, terms[n] = t, group[n++] = groups;
    }
    void NextGroup() {
        if (n > 0 && group[n - 1] == groups) ++groups;
    }
    template <typename T>
    void AddFloats(const T& object) {
        NextGroup();
        float f[sizeof(T) / sizeof(float)];
        std::memcpy(f, &object, sizeof f);
        for (float x : f) Add(x);
    }
};

// One accuracy case: what the implementation gave and what the reference says.
struct Sample {
    Outputs got, want;
};

// The vantor-mathaccuracy run; the test suite checks the first cases of the same inputs.
inline constexpr int kAccuracyCases = 1024;
inline constexpr unsigned kAccuracySeed = 20240615u;

// One argument of an accuracy case: its value, the pointer or value the call gets, a mutable
// pointer for MATH_CASES, and (for outputs) its components after the call.
template <typename A>
struct Stored {
    A value{};
    void Fill(std::mt19937& rng) { BenchFill(rng, &value); }
    A Get() const { return value; }
    A* Mut() { return &value; }
    void Out(Outputs&) const {}
};
template <typename T>
struct Stored<const T*> {
    T value{};
    void Fill(std::mt19937& rng) { BenchFill(rng, &value); }
    const T* Get() const { return &value; }
    T* Mut() { return &value; }
    void Out(Outputs&) const {}
};
template <typename T>
struct Stored<T*> {
    T value{};
    void Fill(std::mt19937&) {}
    T* Get() { return &value; }
    T* Mut() { return &value; }
    void Out(Outputs& o) const { o.AddFloats(value); }
};
template <typename A>
using MutOf = decltype(std::declval<Stored<A>&>().Mut());

// When a result and its negation mean the same thing (q and -q are one rotation, a plane
// and its negation one plane), the comparison may take the better of the two.
enum class Negation { kNever, kPeers, kEveryone };

template <typename Fn>
struct Reference;
template <typename R, typename... A>
struct Reference<R(A...)> {
    // Computes the outputs in double from the same arguments (outputs are ignored).
    std::function<void(Outputs&, A...)> compute;
    // Turns the default random inputs of case i into the operation's own inputs.
    std::function<void(int, std::mt19937&, MutOf<A>...)> cases;
    Negation negation = Negation::kNever;
};

struct ReferenceSlot {
    const std::type_info* type = nullptr;
    std::shared_ptr<void> reference;
};

inline std::map<std::string, ReferenceSlot>& References() {
    static std::map<std::string, ReferenceSlot> references;
    return references;
}

// The reference of op for the function type Fn, created on first use; null when op has
// one of another type (a peer with a signature of its own).
template <typename Fn>
Reference<Fn>* ReferenceOf(const std::string& op, bool create) {
    auto& slots = References();
    auto it = slots.find(op);
    if (it == slots.end()) {
        if (!create) return nullptr;
        it = slots.emplace(op, ReferenceSlot{&typeid(Fn), std::make_shared<Reference<Fn>>()}).first;
    }
    if (*it->second.type != typeid(Fn)) return nullptr;
    return static_cast<Reference<Fn>*>(it->second.reference.get());
}

template <typename Fn, typename Compute>
bool AddReference(const char* op, Compute compute) {
    ReferenceOf<Fn>(op, true)->compute = compute;
    return true;
}
template <typename Fn, typename Cases>
bool AddCases(const char* op, Cases cases) {
    ReferenceOf<Fn>(op, true)->cases = cases;
    return true;
}
template <typename Fn>
bool SetNegation(const char* op, Negation negation) {
    ReferenceOf<Fn>(op, true)->negation = negation;
    return true;
}

// Runs fn and the reference on the first `cases` inputs, the same inputs for every set and
// peer of the operation.
template <typename R, typename... A>
bool Evaluate(const std::string& op, R (*fn)(A...), std::vector<Sample>* samples,
              Negation* negation, int cases = kAccuracyCases) {
    const Reference<R(A...)>* ref = ReferenceOf<R(A...)>(op, false);
    if (ref == nullptr || !ref->compute) return false;
    *negation = ref->negation;
    std::mt19937 rng(kAccuracySeed);
    for (int i = 0; i < cases; ++i) {
        std::tuple<Stored<A>...> args;
        std::apply([&](auto&... a) { (a.Fill(rng), ...); }, args);
        if (ref->cases) std::apply([&](auto&... a) { ref->cases(i, rng, a.Mut()...); }, args);
        Sample s;
        std::apply([&](auto&... a) { ref->compute(s.want, a.Get()...); }, args);
        std::apply(
            [&](auto&... a) {
                if constexpr (std::is_void_v<R>) {
                    fn(a.Get()...);
                } else if constexpr (std::is_pointer_v<R>) {
                    s.got.failed = fn(a.Get()...) == nullptr;
                } else {
                    s.got.Add(fn(a.Get()...));
                }
                (a.Out(s.got), ...);
            },
            args);
        samples->push_back(s);
    }
    return true;
}

// ---- Measurement --------------------------------------------------------------------------

// One unit in the last place of a float of magnitude x (the smallest subnormal at 0).
double Ulp(double x);

// The largest errors of one operation under one implementation over its samples.
struct Accuracy {
    double ulps = 0;          // in ulps of the largest component of the result's group
    double floorUlps = 0;     // in ulps of the component's terms, where the reference has them
    double relative = 0;      // relative to the largest component of the result's group
    double toleranceUse = 0;  // as a fraction of the tolerance (1 = at the limit)
    int failures = 0;         // cases that failed (returned null) or did not fail as they should
    int worst = -1;           // the case of the largest toleranceUse
};
Accuracy Measure(const std::vector<Sample>& samples, bool mayNegate, MathUlps tolerance);
inline bool Within(const Accuracy& a) { return a.failures == 0 && a.toleranceUse <= 1; }

// Runs the operation called `op` (a dispatched operation or a camera builder) under the
// live table on the first `cases` inputs and measures it; false when it has no reference.
bool MeasureOperation(const std::string& op, int cases, MathUlps tolerance, Accuracy* out,
                      std::vector<Sample>* samples = nullptr);
// The operations MeasureOperation knows: the dispatched ones in slot order, then the two
// camera builders.
const std::vector<std::string>& MeasuredOperations();

}  // namespace vantor_bench

#define MATH_ACCURACY_CAT2(a, b) a##b
#define MATH_ACCURACY_CAT(a, b) MATH_ACCURACY_CAT2(a, b)
#define MATH_ACCURACY_REGISTER(expr)                                                            \
    [[maybe_unused]] static const bool MATH_ACCURACY_CAT(mathAccuracyRegistered, __COUNTER__) = \
        (expr)

// The double-precision reference of an operation (or camera builder): a function with the
// operation's parameters after an Outputs& that it fills, ignoring the output arguments.
#define MATH_REFERENCE(name, ...) \
    MATH_ACCURACY_REGISTER(       \
        ::vantor_bench::AddReference<std::remove_pointer_t<decltype(&name)>>(#name, __VA_ARGS__))
// The operation's own inputs: (case index, rng, a mutable pointer to each argument), called
// after the default random fill of every case.
#define MATH_CASES(name, ...) \
    MATH_ACCURACY_REGISTER(   \
        ::vantor_bench::AddCases<std::remove_pointer_t<decltype(&name)>>(#name, __VA_ARGS__))
#define MATH_NEGATION(name, rule)                                                               \
    MATH_ACCURACY_REGISTER(::vantor_bench::SetNegation<std::remove_pointer_t<decltype(&name)>>( \
        #name, ::vantor_bench::Negation::rule))
