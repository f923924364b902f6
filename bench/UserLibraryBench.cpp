#include <benchmark/benchmark.h>

#include "parameters/ModulationState.h"
#include "parameters/SoundTestSupport.h"
#include "processor/LibraryItems.h"
#include "processor/UserLibrary.h"

namespace userLibraryBench
{
namespace
{
// A data folder of the benchmark's own, removed at the end.
struct BenchFolder
{
    BenchFolder()
        : root (
              juce::File::getSpecialLocation (juce::File::tempDirectory).getNonexistentChildFile ("velmora-bench", ""))
    {
        root.createDirectory();
    }
    ~BenchFolder() { root.deleteRecursively(); }
    juce::File root;
};

// What opening a library menu costs with a large library: reading the folder and sorting.
void listTwoThousandItems (benchmark::State& state)
{
    BenchFolder data;
    const juce::ValueTree item ("PATTERN");
    for (int i = 0; i < 2000; ++i)
        velmora::saveUserItem (velmora::LibraryKind::pattern, "Pattern " + juce::String (i), item, data.root);
    for (auto _ : state)
        benchmark::DoNotOptimize (velmora::listUserItems (velmora::LibraryKind::pattern, data.root));
}
BENCHMARK (listTwoThousandItems)->Unit (benchmark::kMillisecond);

struct SoundFixture
{
    SoundFixture()
    {
        juce::Random random (1);
        for (const char* id : velmora::soundParameterIds)
            target.host.state.getParameter (id)->setValueNotifyingHost (random.nextFloat());
        target.modulation.setRoute ("cutoff", 1, 0.5f);
        target.modulation.setRoute ("pan", 2, -0.5f);
        velmora::makeInitFmVoice (voice);
    }

    BenchFolder data;
    velmora::test::SoundTargetStub target;
    velmora::FmVoiceData voice;
};

// Building the item and writing it safely to disk (flushed and renamed into place).
void saveSound (benchmark::State& state)
{
    SoundFixture fixture;
    for (auto _ : state)
        velmora::saveUserItem (
            velmora::LibraryKind::sound, "Bench",
            velmora::soundItemTree (fixture.target.host.state, fixture.voice, fixture.target.modulation),
            fixture.data.root);
}
BENCHMARK (saveSound)->Unit (benchmark::kMillisecond);

// Reading, checking and parsing the file, then applying every value, the voice and the routes.
void loadSound (benchmark::State& state)
{
    SoundFixture fixture;
    velmora::saveUserItem (velmora::LibraryKind::sound, "Bench",
                           velmora::soundItemTree (fixture.target.host.state, fixture.voice, fixture.target.modulation),
                           fixture.data.root);
    for (auto _ : state)
        velmora::applySoundItem (
            fixture.target, velmora::loadUserItem (velmora::LibraryKind::sound, "Bench", fixture.data.root), "Bench");
}
BENCHMARK (loadSound)->Unit (benchmark::kMillisecond);
} // namespace
} // namespace userLibraryBench
