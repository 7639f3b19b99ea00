#pragma once
// Timing a program path beside the bare SQL doing the same work, in the same iterations, so that the
// ratio holds on a busy, shared machine.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdint>
#include <functional>

namespace tv::bench {

using Clock = std::chrono::steady_clock;

inline double seconds(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

// The times of paired runs, summed: add() once an iteration (the benchmark's time is the program's), then
// setCounters(): "bare_ms" (or the name given, in that unit per second), the bare time per run, and
// "ratio", program time / bare time.
class PairedTimes {
public:
    void add(benchmark::State& state, double bareSeconds, double programSeconds) {
        m_bare += bareSeconds;
        m_program += programSeconds;
        state.SetIterationTime(programSeconds);
        ++m_runs;
    }
    int64_t runs() const { return m_runs; }
    void setCounters(benchmark::State& state, const char* bareName = "bare_ms", double perSecond = 1000.0) const {
        state.counters[bareName] = m_runs ? m_bare / double(m_runs) * perSecond : 0;
        state.counters["ratio"] = m_bare > 0 ? m_program / m_bare : 0;
    }

private:
    double m_bare = 0, m_program = 0;
    int64_t m_runs = 0;
};

// Runs bare() and program() alternately; the benchmark's time is the program's (counters as PairedTimes).
template <class Program, class Bare>
void paired(benchmark::State& state, Program program, Bare bare) {
    PairedTimes times;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        bare();
        const auto t1 = Clock::now();
        program();
        const auto t2 = Clock::now();
        times.add(state, seconds(t0, t1), seconds(t1, t2));
    }
    times.setCounters(state);
}

// The benchmarks the command line names, after prepare() (finding or generating the data before anything
// is timed); 1 for an argument the harness does not know. The caller's Qt application object outlives them.
inline int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {}) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    if (prepare) prepare();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

}  // namespace tv::bench
