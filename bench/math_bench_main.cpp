// math_bench: the math operations under every implementation set, beside GLM and Eigen.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "math_bench_support.h"

namespace vantor_bench {

namespace {

// Operations in slot order; labels not in the table (whole frames, camera builders) after.
int OpRank(const std::string& op) {
    for (int slot = 0; slot < MathSlotCount; ++slot)
        if (op == MathSlotName(slot)) return slot;
    return MathSlotCount;
}

// Sets in selection-table order, then the direct calls, then the peers.
int LabelRank(const std::string& label) {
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

}  // namespace

void RegisterAll() {
    auto& entries = Registry();
    std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        const int ra = OpRank(a.op), rb = OpRank(b.op);
        if (ra != rb) return ra < rb;
        return LabelRank(a.label) < LabelRank(b.label);
    });
    for (const Entry& e : entries)
        benchmark::RegisterBenchmark((e.op + "/" + e.label).c_str(), e.run);
}

}  // namespace vantor_bench

int main(int argc, char** argv) {
    const char* outFile = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0) outFile = argv[i] + 16;
    std::fprintf(stderr,
                 "math_bench: timing %zu benchmarks (math operations per implementation set, "
                 "GLM and Eigen peers)\n",
                 vantor_bench::Registry().size());
    vantor_bench::RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SelectMathImplementations(0);
    std::fprintf(stderr, "math_bench: done; results on standard output%s%s\n",
                 outFile ? " and in " : "", outFile ? outFile : "");
    return 0;
}
