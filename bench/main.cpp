// One benchmark executable for every bench/*.cpp; run build/default/kvelano_bench.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
