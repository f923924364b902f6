#pragma once

#include "engine/models/MacroOscillatorVoice.h"

#include <array>

namespace velmora
{
// One string of the built-in synthesizer. Both editions hold six, so the shared processor code
// can reset and release them the same way; only the instrument edition renders with them.
class StringVoice
{
public:
    StringVoice();
    ~StringVoice();
    StringVoice (const StringVoice&) = delete;
    StringVoice& operator= (const StringVoice&) = delete;

    // Sets the voice's number (1..6) and rate; called from preparation only.
    void prepare (int number, double sampleRate);
    // Envelopes, filters and the per-string noise seeds back to their start.
    void reset();
    // Every envelope stage into release with zero levels.
    void resetEnvelopes();
    // Every active envelope into its release stage, and the gates of both macro voices down.
    void release();

    // The "SUPER" engine's two voices of this string.
    std::array<MacroOscillatorVoice, 2> macroVoices;

    int number() const { return stringNumber; }
    double sampleRate() const { return rate; }
    bool isReleasing() const { return releasing; }

private:
    int stringNumber = 0;
    double rate = 96000.0;
    bool releasing = false;
};
} // namespace velmora
