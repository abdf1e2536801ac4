// The array operations per element, at 1024 elements (in the first-level cache) and at 1 M
// (in memory), under every array set this machine runs, beside the single operation called
// per element through its public entry (SSE2 on x86-64; the portable one on ARM64, whose
// array set is NEON), per-element GLM and Eigen loops compiled at
// -O2 and at -O3 -march=native (array_peers.inc), and the machine's copy bandwidth.
// "ns/elem" is the time per element in nanoseconds (Google Benchmark prints an "s" after
// it); the bandwidth limit of an operation is its bytes per
// element (read plus written) over the copy rate (also read plus written).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "array_peers.h"
#include "math/dispatch.h"
#include "math/vantor_math.h"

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

// The set of single operations the rows call: SSE2 on x86-64, the portable ones elsewhere.
#if defined(__x86_64__) || defined(__i386__)
constexpr MathSet kSingleSet = MathSet::SSE2;
constexpr const char* kSingleLabel = "/SSE2-single";
#else
constexpr MathSet kSingleSet = MathSet::Portable;
constexpr const char* kSingleLabel = "/Portable-single";
#endif

// The single operation per element through its public entry, kSingleSet installed.
template <typename In, typename Out>
void SingleOp(benchmark::State& state, Out* (*op)(Out*, const In*, const Mat4*)) {
    MathUseSetForTest(kSingleSet);
    const size_t n = static_cast<size_t>(state.range(0));
    Buffers<In, Out> b(n);
    for (auto _ : state) {
        for (size_t i = 0; i < n; ++i) op(&b.out[i], &b.in[i], &kMatrix);
        benchmark::ClobberMemory();
    }
    PerElement(state, n);
}

// A peer's loop over the same arrays.
template <typename In, typename Out>
void PeerLoop(benchmark::State& state, void (*loop)(float*, const float*, size_t, const float*)) {
    const size_t n = static_cast<size_t>(state.range(0));
    Buffers<In, Out> b(n);
    for (auto _ : state) {
        loop(reinterpret_cast<float*>(b.out.data()), reinterpret_cast<const float*>(b.in.data()), n,
             &kMatrix._11);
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
        // Only the sets this machine runs: x86 sets on x86-64, NEON on ARM64.
        for (MathArraySet set : kAllMathArraySets) {
            if (!MathArraySetRunsHere(set)) continue;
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
        const std::string single = kSingleLabel;
        benchmark::RegisterBenchmark(("Vec3TransformCoordArray" + single).c_str(),
                                     [](benchmark::State& st) { SingleOp(st, Vec3TransformCoord); })
            ->Apply(Sizes);
        benchmark::RegisterBenchmark(("Vec4TransformArray" + single).c_str(),
                                     [](benchmark::State& st) { SingleOp(st, Vec4Transform); })
            ->Apply(Sizes);
        benchmark::RegisterBenchmark(
            ("Vec3TransformNormalArray" + single).c_str(),
            [](benchmark::State& st) { SingleOp(st, Vec3TransformNormal); })
            ->Apply(Sizes);
        const struct {
            const char* label;
            const array_peers::Loops* loops;
        } peers[] = {{"GLM-O2", &array_peers::kGlmO2},
                     {"GLM-native", &array_peers::kGlmNative},
                     {"Eigen-O2", &array_peers::kEigenO2},
                     {"Eigen-native", &array_peers::kEigenNative}};
        for (const auto& peer : peers) {
            const std::string label = peer.label;
            const array_peers::Loops* loops = peer.loops;
            benchmark::RegisterBenchmark(
                ("Vec3TransformCoordArray/" + label).c_str(),
                [loops](benchmark::State& st) { PeerLoop<Vec3, Vec3>(st, loops->coord); })
                ->Apply(Sizes);
            benchmark::RegisterBenchmark(
                ("Vec4TransformArray/" + label).c_str(),
                [loops](benchmark::State& st) { PeerLoop<Vec4, Vec4>(st, loops->vec4); })
                ->Apply(Sizes);
            benchmark::RegisterBenchmark(
                ("Vec3TransformNormalArray/" + label).c_str(),
                [loops](benchmark::State& st) { PeerLoop<Vec3, Vec3>(st, loops->normal); })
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
