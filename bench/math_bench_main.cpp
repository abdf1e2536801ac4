// math_bench: the math operations under every implementation set, beside GLM and Eigen.
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "math_bench_support.h"

namespace {

// The processor's name and its vector instruction-set flags, as Linux reports them.
void AddProcessorContext() {
    // Reading stops as soon as both the model name and the flags are found, normally within the
    // first processor's block. If the file cannot be opened, the loop never runs and no context is
    // added.
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line, model, flags;
    while (std::getline(cpuinfo, line) && (model.empty() || flags.empty())) {
        const size_t colon = line.find(':');
        // colon + 2 skips the ": " that follows each key. A line without a colon, or with nothing
        // after it, is skipped.
        if (colon == std::string::npos || colon + 2 > line.size()) continue;
        const std::string value = line.substr(colon + 2);
        if (model.empty() && line.starts_with("model name")) model = value;
        if (flags.empty() && line.starts_with("flags")) {
            std::istringstream words(value);
            std::string w;
            // The output follows the order of this list, not the order in cpuinfo. Each keep word
            // rescans the value from its start, which needs clear() first because the previous
            // scan left the stream at end-of-file.
            for (const char* keep : {"mmx", "sse", "sse2", "pni", "ssse3", "sse4_1", "sse4_2",
                                     "fma", "avx", "avx2", "avx512f", "3dnow", "3dnowext"}) {
                words.clear();
                words.seekg(0);
                while (words >> w)
                    if (w == keep) flags += (flags.empty() ? "" : " ") + w;
            }
        }
    }
    if (!model.empty()) benchmark::AddCustomContext("cpu_model", model);
    if (!flags.empty()) benchmark::AddCustomContext("cpu_flags", flags);
}

}  // namespace

int main(int argc, char** argv) {
    const char* outFile = nullptr;
    // Only the output file name is picked out here, for the closing message; the arguments
    // themselves are left for benchmark::Initialize.
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--benchmark_out=", 16) == 0) outFile = argv[i] + 16;
    auto& entries = vantor_bench::SortedRegistry();
    std::fprintf(stderr,
                 "math_bench: timing %zu benchmarks (math operations per implementation set, "
                 "GLM and Eigen peers)\n",
                 entries.size());
    // Each entry becomes a benchmark named "op/label", for example "Vec3Normalize/GLM".
    for (const auto& e : entries)
        benchmark::RegisterBenchmark((e.op + "/" + e.label).c_str(), e.run);
    // What the report needs to say how these figures were made.
    AddProcessorContext();
#if defined(__clang__)
    benchmark::AddCustomContext("compiler", "Clang " __clang_version__);
#else
    benchmark::AddCustomContext("compiler", "GCC " __VERSION__);
#endif
    // The peers as this program was built with them.
    benchmark::AddCustomContext("glm_version", std::to_string(GLM_VERSION_MAJOR) + "." +
                                                   std::to_string(GLM_VERSION_MINOR) + "." +
                                                   std::to_string(GLM_VERSION_PATCH) + "." +
                                                   std::to_string(GLM_VERSION_REVISION));
    benchmark::AddCustomContext("eigen_version", std::to_string(EIGEN_WORLD_VERSION) + "." +
                                                     std::to_string(EIGEN_MAJOR_VERSION) + "." +
                                                     std::to_string(EIGEN_MINOR_VERSION));
#ifdef NDEBUG
    benchmark::AddCustomContext("vantor_build", "optimised, assertions off");
#else
    benchmark::AddCustomContext("vantor_build", "assertions on (not a release build)");
#endif
    benchmark::Initialize(&argc, argv);
    // Arguments that Google Benchmark did not recognise end the run with status 1 before anything
    // is timed.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    SelectMathImplementations(0);
    std::fprintf(stderr, "math_bench: done; results on standard output%s%s\n",
                 outFile ? " and in " : "", outFile ? outFile : "");
    return 0;
}
