// math_bench: the math operations under every implementation set, beside GLM and Eigen.
#include <cstdio>
#include <cstring>

#include "math_bench_support.h"

int main(int argc, char** argv) {
    const char* outFile = nullptr;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0) outFile = argv[i] + 16;
    auto& entries = vantor_bench::SortedRegistry();
    std::fprintf(stderr,
                 "math_bench: timing %zu benchmarks (math operations per implementation set, "
                 "GLM and Eigen peers)\n",
                 entries.size());
    for (const auto& e : entries)
        benchmark::RegisterBenchmark((e.op + "/" + e.label).c_str(), e.run);
        // What the report needs to say how these figures were made.
#if defined(__clang__)
    benchmark::AddCustomContext("compiler", "Clang " __clang_version__);
#else
    benchmark::AddCustomContext("compiler", "GCC " __VERSION__);
#endif
#ifdef NDEBUG
    benchmark::AddCustomContext("vantor_build", "optimised, assertions off");
#else
    benchmark::AddCustomContext("vantor_build", "assertions on (not a release build)");
#endif
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SelectMathImplementations(0);
    std::fprintf(stderr, "math_bench: done; results on standard output%s%s\n",
                 outFile ? " and in " : "", outFile ? outFile : "");
    return 0;
}
