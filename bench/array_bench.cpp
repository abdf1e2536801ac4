// The array operations per element, at 1024 elements (in the first-level cache) and at 1 M
// (in memory), under every array set this machine runs, beside the single SSE2 operation
// called per element through its public entry, GLM loops compiled at -O2 and inlined and
// vectorised for AVX-512 (-O3 with the AVX-512 target), and the machine's copy bandwidth.
// "ns/elem" is the time per element in nanoseconds (Google Benchmark prints an "s" after
// it); the bandwidth limit of an operation is its bytes per
// element (read plus written) over the copy rate (also read plus written).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <glm/glm.hpp>
#include <glm/gtc/type_ptr.hpp>
#include <vector>

#include "math/dispatch.h"
#include "math/vantor_math.h"
#include "system/cpu.h"

namespace {

const Mat4 kMatrix = {1.5f, 0.25f, -0.5f, 0.125f, -0.75f, 2.0f,  0.3f,  -0.2f,
                      0.4f, -1.1f, 1.25f, 0.9f,   3.0f,   -2.5f, 1.75f, 4.0f};

void PerElement(benchmark::State& state, size_t n) {
    state.counters["ns/elem"] = benchmark::Counter(
        static_cast<double>(n) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

template <typename In, typename Out>
struct Buffers {
    std::vector<In> in;
    std::vector<Out> out;
    explicit Buffers(size_t n) : in(n), out(n) {
        float* f = reinterpret_cast<float*>(in.data());
        for (size_t i = 0; i < n * sizeof(In) / 4; ++i) f[i] = static_cast<float>(i % 97) * 0.125f;
    }
};

// One array operation under one array set.
template <typename In, typename Out>
void ArrayOp(benchmark::State& state, MathArraySet set,
             Out* (*op)(Out*, uint32_t, const In*, uint32_t, const Mat4*, uint32_t)) {
    if (!MathArraySetRunsHere(set)) {
        state.SkipWithError("this machine cannot run the set");
        return;
    }
    InstallMathArraySet(set);
    const size_t n = static_cast<size_t>(state.range(0));
    Buffers<In, Out> b(n);
    for (auto _ : state) {
        op(b.out.data(), sizeof(Out), b.in.data(), sizeof(In), &kMatrix, static_cast<uint32_t>(n));
        benchmark::ClobberMemory();
    }
    PerElement(state, n);
}

// The single operation per element through its public entry, the SSE2 set installed.
template <typename In, typename Out>
void SingleOp(benchmark::State& state, Out* (*op)(Out*, const In*, const Mat4*)) {
    MathUseSetForTest(MathSet::SSE2);
    const size_t n = static_cast<size_t>(state.range(0));
    Buffers<In, Out> b(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) op(&b.out[i], &b.in[i], &kMatrix);
        benchmark::ClobberMemory();
    }
    PerElement(state, n);
}

// GLM's column-major matrix loaded from our row-major memory is the transpose: M^T v is our
// v x M.
#define GLM_LOOPS(suffix, attributes)                                                  \
    attributes void GlmCoord##suffix(glm::vec3* out, const glm::vec3* in, size_t n,    \
                                     const glm::mat4& m) {                             \
        for (size_t i = 0; i < n; ++i) {                                               \
            const glm::vec4 r = m * glm::vec4(in[i], 1.0f);                            \
            out[i] = glm::vec3(r) / r.w;                                               \
        }                                                                              \
    }                                                                                  \
    attributes void GlmVec4##suffix(glm::vec4* out, const glm::vec4* in, size_t n,     \
                                    const glm::mat4& m) {                              \
        for (size_t i = 0; i < n; ++i) out[i] = m * in[i];                             \
    }                                                                                  \
    attributes void GlmNormal##suffix(glm::vec3* out, const glm::vec3* in, size_t n,   \
                                      const glm::mat4& m) {                            \
        for (size_t i = 0; i < n; ++i) out[i] = glm::vec3(m * glm::vec4(in[i], 0.0f)); \
    }
GLM_LOOPS(O2, __attribute__((noinline, optimize("O2"))))
GLM_LOOPS(Native, __attribute__((noinline, optimize("O3"), target("avx2,fma,avx512f,avx512vl"))))
#undef GLM_LOOPS

template <typename G>
void GlmLoop(benchmark::State& state, bool native,
             void (*loop)(G*, const std::conditional_t<sizeof(G) == 12, glm::vec3, glm::vec4>*,
                          size_t, const glm::mat4&)) {
    if (native && !HostRunsAvx512()) {
        state.SkipWithError("no AVX-512 here");
        return;
    }
    using In = std::conditional_t<sizeof(G) == 12, glm::vec3, glm::vec4>;
    const size_t n = static_cast<size_t>(state.range(0));
    std::vector<In> in(n, In(0.5f));
    std::vector<G> out(n);
    const glm::mat4 m = glm::make_mat4(&kMatrix._11);
    for (auto _ : state) {
        loop(out.data(), in.data(), n, m);
        benchmark::ClobberMemory();
    }
    PerElement(state, n);
}

// The copy rate: ns per byte copied (each byte read once and written once).
void CopyBandwidth(benchmark::State& state) {
    const size_t bytes = static_cast<size_t>(state.range(0)) * 24;
    std::vector<char> a(bytes, 1), b(bytes);
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), bytes);
        benchmark::ClobberMemory();
    }
    state.counters["ns/byte"] = benchmark::Counter(
        static_cast<double>(bytes) * 1e-9,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1024)->Arg(1 << 20); }

struct Registrations {
    Registrations() {
        for (MathArraySet set : kAllMathArraySets) {
            const std::string s = MathArraySetName(set);
            benchmark::RegisterBenchmark(
                ("Vec3TransformCoordArray/" + s).c_str(),
                [set](benchmark::State& st) { ArrayOp(st, set, Vec3TransformCoordArray); })
                ->Apply(Sizes);
            benchmark::RegisterBenchmark(
                ("Vec4TransformArray/" + s).c_str(),
                [set](benchmark::State& st) { ArrayOp(st, set, Vec4TransformArray); })
                ->Apply(Sizes);
            benchmark::RegisterBenchmark(
                ("Vec3TransformNormalArray/" + s).c_str(),
                [set](benchmark::State& st) { ArrayOp(st, set, Vec3TransformNormalArray); })
                ->Apply(Sizes);
        }
        benchmark::RegisterBenchmark("Vec3TransformCoordArray/SSE2-single",
                                     [](benchmark::State& st) { SingleOp(st, Vec3TransformCoord); })
            ->Apply(Sizes);
        benchmark::RegisterBenchmark("Vec4TransformArray/SSE2-single", [](benchmark::State& st) {
            SingleOp(st, Vec4Transform);
        })->Apply(Sizes);
        benchmark::RegisterBenchmark(
            "Vec3TransformNormalArray/SSE2-single",
            [](benchmark::State& st) { SingleOp(st, Vec3TransformNormal); })
            ->Apply(Sizes);
        for (bool native : {false, true}) {
            const std::string label = native ? "GLM-O3-AVX512" : "GLM-O2";
            benchmark::RegisterBenchmark(("Vec3TransformCoordArray/" + label).c_str(),
                                         [native](benchmark::State& st) {
                                             GlmLoop<glm::vec3>(
                                                 st, native, native ? GlmCoordNative : GlmCoordO2);
                                         })
                ->Apply(Sizes);
            benchmark::RegisterBenchmark(("Vec4TransformArray/" + label).c_str(),
                                         [native](benchmark::State& st) {
                                             GlmLoop<glm::vec4>(st, native,
                                                                native ? GlmVec4Native : GlmVec4O2);
                                         })
                ->Apply(Sizes);
            benchmark::RegisterBenchmark(
                ("Vec3TransformNormalArray/" + label).c_str(),
                [native](benchmark::State& st) {
                    GlmLoop<glm::vec3>(st, native, native ? GlmNormalNative : GlmNormalO2);
                })
                ->Apply(Sizes);
        }
        benchmark::RegisterBenchmark("CopyBandwidth/memcpy", CopyBandwidth)->Apply(Sizes);
    }
} registrations;

}  // namespace

int main(int argc, char** argv) {
    std::printf("array_bench: timing the array operations per element (1024 and 1M elements)\n");
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("array_bench: done; the figures are above, on standard output\n");
    return 0;
}
