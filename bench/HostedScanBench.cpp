#include <benchmark/benchmark.h>

#include "gui/editors/HostedPluginFiles.h"

#include <algorithm>

namespace hostedScanBench
{
namespace
{
// A VST3 folder of the benchmark's own, removed at the end: 200 bundles, each with the binary
// inside, spread over vendor folders two and three levels deep, and a link back to the top.
struct Vst3Folder
{
    Vst3Folder()
    {
        root.createDirectory();
        for (int i = 0; i < 200; ++i)
        {
            const auto vendor = root.getChildFile ("Vendor " + juce::String (i % 20));
            const auto folder = i % 2 == 0 ? vendor : vendor.getChildFile ("Series " + juce::String (i % 3));
            const auto name = "Instrument " + juce::String (i);
            const auto binary = folder.getChildFile (name + ".vst3/Contents/x86_64-linux/" + name + ".so");
            binary.getParentDirectory().createDirectory();
            binary.create();
        }
        root.createSymbolicLink (root.getChildFile ("Vendor 0/back to top"), true);
    }
    ~Vst3Folder() { root.deleteRecursively(); }
    juce::File root = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getNonexistentChildFile ("velmora-bench-vst3", "");
};

// What a click on LOAD... costs before the menu shows: the search, the filter and the sort, all
// on the message thread.
void loadMenuScanOfTwoHundredBundles (benchmark::State& state)
{
    Vst3Folder folder;
    for (auto _ : state)
    {
        juce::StringArray found;
        for (const auto& path : velmora::hosted::findVst3Files ({folder.root.getFullPathName()}))
            if (!velmora::hosted::isOwnProductFile (path))
                found.add (path);
        std::sort (found.begin(), found.end(), velmora::hosted::compareByFileStem);
        if (found.size() != 200)
            state.SkipWithError ("not every bundle was found");
        benchmark::DoNotOptimize (found);
    }
}
BENCHMARK (loadMenuScanOfTwoHundredBundles)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace hostedScanBench
