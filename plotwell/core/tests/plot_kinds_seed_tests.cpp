// The drawing fuzzer starts from the plots of the cross-format test, made small: its seeds
// kind-*.txt are what the generator of those plots writes (PLOTWELL_UPDATE_SEEDS=1 rewrites them),
// and each draws on the recording device as the fuzzer draws it.
#include "plotwell/core/tests/plot_kinds.h"
#include "plotwell/core/tests/plot_test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

namespace {
const std::string seeds_folder = "/plotwell/core/fuzz/plotwell_drawing_fuzzer_seeds/";
} // namespace

TEST(PlotKinds, TheDrawingFuzzersSeedsAreTheGeneratorsPlotsAndDraw)
{
    const std::string folder = quelmtest::SourceDir() + seeds_folder;
    const bool update = std::getenv("PLOTWELL_UPDATE_SEEDS") != nullptr;
    std::vector<std::string> names;
    for (const plotwell_kinds::plot_kind& k : plotwell_kinds::plot_kinds(0.01)) {
        SCOPED_TRACE(k.name);
        const std::string name = "kind-" + k.name + ".txt";
        names.push_back(name);
        const std::string seed = plotwell_kinds::fuzz_seed(k);
        if (update) quelmtest::WriteFileBytes(folder + name, seed);
        EXPECT_EQ(quelmtest::ReadFileBytes(folder + name), seed) << "run with PLOTWELL_UPDATE_SEEDS=1 to rewrite the seeds";
        EXPECT_LT(seed.size(), 10000u) << "a seed stays small";
        plotwell_test::work_folder work;
        work.write("s.set", k.settings);
        work.write("d.dat", k.data);
        plotwell_test::drawing d("xy -c s.set d.dat");
        EXPECT_TRUE(d.run()) << d.error;
    }
    // no seed of a plot kind that is no longer made
    for (const auto& e : std::filesystem::directory_iterator(folder)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("kind-", 0) == 0)
            EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name << " is made by no plot kind";
    }
}
