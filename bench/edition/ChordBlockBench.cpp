#include "gui/editor/EditorTestSupport.h"
#include "gui/editor/VelmoraEditor.h"
#include "processor/ChordVoicing.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

namespace chordBlockBench
{
// The chord-block section's costs on the message thread: a colour chosen from the chord-quality
// menu over a full song of selected blocks (one re-voicing and one publication per block), and
// building the menu, which tries every colour on the working chord.
namespace
{
// A full song of automatic chords on every root, the first selected with the other 63 as extras.
void fillAndSelect (velmora::test::OpenEditor& open)
{
    auto& processor = *open.processor;
    processor.editorStream = {};
    for (int i = 0; i < velmora::Stream::maxBlocks; ++i)
    {
        velmora::Block block;
        block.chord.root = (std::int8_t) (i % 12);
        block.chord.shape = 5;
        velmora::voiceBlock (block);
        processor.editorStream.insertBlock (i, block);
    }
    processor.publishStream();
    open.editor->selectBlock (0);
    for (int i = 1; i < velmora::Stream::maxBlocks; ++i)
        open.editor->streamLane.multiSelection.push_back (i);
}

// Each iteration switches the colour between m7 and Major; meanwhile another thread takes the
// published songs as the audio thread would, and the counters say how many it took and missed.
void colourOverSixtyFourBlocks (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    velmora::test::OpenEditor open;
    fillAndSelect (open);
    auto& processor = *open.processor;
    while (processor.takePendingStream())
    {
    }

    std::atomic<bool> running{true};
    std::atomic<std::int64_t> taken{0};
    std::thread audio (
        [&]
        {
            while (running.load (std::memory_order_relaxed))
                if (processor.takePendingStream())
                    taken.fetch_add (1, std::memory_order_relaxed);
        });

    std::int64_t publications = 0;
    int id = 12;
    for (auto _ : state)
    {
        open.editor->chordQualityChosen (id);
        id = id == 12 ? 1 : 12;
        publications += velmora::Stream::maxBlocks;
    }
    running.store (false);
    audio.join();

    state.counters["publications"] = (double) publications;
    state.counters["taken"] = (double) taken.load();
    state.counters["missed per edit"] =
        (double) (publications - taken.load()) / (double) std::max<std::int64_t> (1, (std::int64_t) state.iterations());
    state.SetLabel (velmora::editionName);
}

void buildChordQualityMenu (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    velmora::test::OpenEditor open;
    for (auto _ : state)
    {
        auto menu = open.editor->showChordQualityMenu();
        benchmark::DoNotOptimize (menu);
    }
    state.SetLabel (velmora::editionName);
}
} // namespace

BENCHMARK (colourOverSixtyFourBlocks)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (buildChordQualityMenu)->Unit (benchmark::kMicrosecond);
} // namespace chordBlockBench
