#include "gui/editor/SixOpSysexImport.h"
#include "processor/ProcessorStateSupport.h"
#include "processor/VelmoraProcessor.h"

#include <benchmark/benchmark.h>

namespace sixOpImportBench
{
// One "LOAD .SYX" of a 32-voice bank once its file is read: unpacking the voices, the Base64
// text written into the state, the synthesizer's packed bank and the FM parameters.
void importBank (benchmark::State& state)
{
    static juce::ScopedJuceInitialiser_GUI gui;
    auto processor = velmora::test::makeProcessor();
    const auto bytes = velmora::test::fmBankMessage();
    const juce::MemoryBlock bank (bytes.data(), bytes.size());
    for (auto _ : state)
        benchmark::DoNotOptimize (velmora::importSixOpSysex (*processor, bank, "Bench.syx"));
}
BENCHMARK (importBank)->Unit (benchmark::kMicrosecond);
} // namespace sixOpImportBench
