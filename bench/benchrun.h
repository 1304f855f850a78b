#pragma once
// The end of a benchmark program's own main, as BENCHMARK_MAIN() does it for
// the others: options read, an unknown one refused, the benchmarks run.
#include <benchmark/benchmark.h>

inline int RunBenchmarks(int *Argc, char **Argv)
{
    benchmark::Initialize(Argc, Argv);
    if (benchmark::ReportUnrecognizedArguments(*Argc, Argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
