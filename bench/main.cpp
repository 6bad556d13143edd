// SPDX-License-Identifier: Apache-2.0
// The benchmark binary's entry point.
#include <benchmark/benchmark.h>

BENCHMARK_MAIN();
