#include "engine/InstrumentVoices.h"

namespace velmora
{
void InstrumentVoices::prepare (double sampleRate)
{
    rate = sampleRate > 1.0 ? sampleRate : 48000.0;
    for (int i = 0; i < numStrings; ++i)
    {
        auto& voice = strings[(size_t)i];
        voice.prepare (i + 1, rate);
        voice.resetEnvelopes();
        voice.reset();
    }
}

void InstrumentVoices::releaseAll()
{
    for (auto& voice : strings)
        voice.release();
}
} // namespace velmora
