#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace velmora
{
// The edition a layout is built for. The processor passes its own build's edition; this code is
// compiled once for both.
enum class Edition
{
    midi,
    instrument,
};

static constexpr int kMidiEditionParameterCount = 256;
static constexpr int kInstrumentEditionParameterCount = 248;

constexpr int parameterCount (Edition edition)
{
    return edition == Edition::midi ? kMidiEditionParameterCount : kInstrumentEditionParameterCount;
}

// Every host-automatable parameter in index order. The ids, kinds, ranges, defaults and item
// orders are stored in every saved state and sound file, so they must never change. The
// instrument edition leaves out the eight MIDI output and hosting parameters; everything after
// them moves eight places down.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout (Edition edition);
} // namespace velmora
