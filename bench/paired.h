#pragma once
// Timing a program path beside the bare SQL doing the same work, in the same iterations, so that the
// ratio holds on a busy, shared machine.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>

namespace tv::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// Runs bare() and program() alternately; the benchmark's time is the program's. Counters: "bare_ms", the bare
// time per run, and "ratio", program time / bare time.
template <class Program, class Bare>
void paired(benchmark::State& state, Program program, Bare bare) {
    double prog = 0, base = 0;
    int64_t n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bare();
        const auto t1 = Clock::now();
        program();
        const auto t2 = Clock::now();
        base += seconds(t0, t1);
        prog += seconds(t1, t2);
        state.SetIterationTime(seconds(t1, t2));
        ++n;
    }
    state.counters["bare_ms"] = n ? base / double(n) * 1000.0 : 0;
    state.counters["ratio"] = base > 0 ? prog / base : 0;
}

}  // namespace tv::bench
