#pragma once
// The seeds and the time of the grid's random editing walks, as the environment chooses them:
// QUELM_GRID_EDIT_SEED (the first seed) and QUELM_GRID_EDIT_SECONDS (0: the first seed alone;
// else one seed after another until the time is up, each that breaks a rule reported), or
// QUELM_GRID_EDIT_LAST_SEED: every seed from the first to that one, in order, with no time. A
// timed walk runs its seeds one after another in one grid, so a seed it found may break a rule
// only after those before it: the report of each names the replay that walks them in order.
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>

// A number from the environment, the fallback when it is unset or not a number in low..high.
inline long GridWalkEnvNumber(const char* name, long fallback, long low, long high)
{
    const char* v = std::getenv(name);
    if (!v || !*v)
        return fallback;
    char* end = nullptr;
    const long n = std::strtol(v, &end, 10);
    return *end || n < low || n > high ? fallback : n;
}

struct TGridWalkSeeds {
    long first = 0;
    long walked = 0;
};

// Walks from each seed in turn; `walk` answers false after a broken rule (its failure added).
inline TGridWalkSeeds WalkGridSeeds(long defaultSeed, const std::function<bool(uint32_t seed)>& walk)
{
    TGridWalkSeeds seeds;
    seeds.first = GridWalkEnvNumber("QUELM_GRID_EDIT_SEED", defaultSeed, 0, 0x7fffffff);
    const long seconds = GridWalkEnvNumber("QUELM_GRID_EDIT_SECONDS", 0, 0, 100000);
    const long last = GridWalkEnvNumber("QUELM_GRID_EDIT_LAST_SEED", -1, 0, 0x7fffffff);
    const bool onAndOn = seconds > 0 || last > seeds.first;
    QElapsedTimer clock;
    clock.start();
    for (long s = seeds.first;; ++s) {
        ++seeds.walked;
        if (!walk(uint32_t(s))) {
            if (s == seeds.first)
                ADD_FAILURE() << "seed " << s << "; replay: QUELM_GRID_EDIT_SEED=" << s;
            else
                ADD_FAILURE() << "seed " << s << ", after the seeds before it in the same grid; replay: "
                              << "QUELM_GRID_EDIT_SEED=" << seeds.first << " QUELM_GRID_EDIT_LAST_SEED=" << s;
            if (!onAndOn)
                break; // a longer walk goes on with the next seed and reports each one that broke
        }
        if (last >= 0 ? s >= last : seconds == 0 || clock.elapsed() >= seconds * 1000)
            break;
    }
    return seeds;
}
