#include "engine/models/MacroOscillatorVoice.h"

#include "engine/models/FmBankSlots.h"

#include <cstdint>
#include <vector>

namespace velmora
{
struct MacroOscillatorVoice::Impl
{
    static constexpr int kModels = 17;
    static constexpr int kArenaBytesPerModel = 32768;
    static constexpr int kResonatorMemory = 32768;
    static constexpr double kEngineRate = 48000.0;

    void prepare (double sampleRate)
    {
        const double rate = sampleRate > 1.0 ? sampleRate : kEngineRate;
        step = static_cast<float> (kEngineRate / rate);
        arena.resize (static_cast<std::size_t> (kModels * kArenaBytesPerModel));
        resonatorMemory.resize (kResonatorMemory);
        // A bank loaded before preparation is taken now rather than by the first render.
        if (fmBank.hasBank())
            fmBank.takePending();
        gate = false;
    }

    FmBankSlots fmBank;
    std::vector<std::uint8_t> arena;
    std::vector<std::int16_t> resonatorMemory;
    float step = 1.0f;
    bool gate = false;
};

MacroOscillatorVoice::MacroOscillatorVoice() : impl (std::make_unique<Impl>())
{
}

MacroOscillatorVoice::~MacroOscillatorVoice() = default;

void MacroOscillatorVoice::prepare (double sampleRate)
{
    impl->prepare (sampleRate);
}

void MacroOscillatorVoice::noteOff()
{
    impl->gate = false;
}

void MacroOscillatorVoice::loadFmBank (const std::uint8_t* bank)
{
    impl->fmBank.load (bank);
}
} // namespace velmora
