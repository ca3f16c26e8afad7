#pragma once
// The work budget of a fuzz input: one that takes more than 10 s of processor time is a finding,
// as a crash is (the fuzzers' own clock is the wall clock, which a loaded machine stretches; the
// processor time is not stretched). Held for the scope of one input.
#include <cstdio>
#include <cstdlib>
#include <ctime>

class fuzz_work_budget {
public:
    static constexpr double kSeconds = 10;

    fuzz_work_budget() : start_(processor_seconds()) {}
    ~fuzz_work_budget()
    {
        const double used = processor_seconds() - start_;
        if (used > kSeconds) {
            std::fprintf(stderr, "the input took %.1f s of processor time, over the work budget of %.0f s\n", used,
                         kSeconds);
            std::abort();
        }
    }
    fuzz_work_budget(const fuzz_work_budget&) = delete;
    fuzz_work_budget& operator=(const fuzz_work_budget&) = delete;

private:
    static double processor_seconds()
    {
        timespec t{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
    }
    double start_;
};
