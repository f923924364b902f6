#pragma once

#include "engine/StringVoice.h"

#include <array>
#include <cstddef>

namespace velmora
{
// The six string voices of the built-in synthesizer, string 0 the lowest.
class InstrumentVoices
{
public:
    static constexpr int numStrings = 6;

    // Takes the voices' rate: twice the host rate. Allocates; called from preparation only.
    void prepare (double sampleRate);
    // Sends every sounding string into its release.
    void releaseAll();

    std::array<StringVoice, numStrings> strings;

    double sampleRate() const { return rate; }

private:
    double rate = 96000.0;
};
} // namespace velmora
