#include "engine/StringVoice.h"

namespace velmora
{
StringVoice::StringVoice() = default;

StringVoice::~StringVoice() = default;

void StringVoice::prepare (int number, double sampleRate)
{
    stringNumber = number;
    rate = sampleRate;
    for (auto& voice : macroVoices)
        voice.prepare (sampleRate);
}

void StringVoice::reset()
{
    releasing = false;
}

void StringVoice::resetEnvelopes()
{
    releasing = true;
}

void StringVoice::release()
{
    releasing = true;
    for (auto& voice : macroVoices)
        voice.noteOff();
}
} // namespace velmora
