#pragma once

#include "processor/VelmoraProcessor.h"

#include <cstdint>
#include <functional>
#include <ostream>
#include <vector>

namespace velmora::test
{
// One MIDI message the processor sent, at its sample position counted from the first block.
struct SentMessage
{
    std::int64_t at = 0;
    std::vector<std::uint8_t> bytes;
    bool operator== (const SentMessage&) const = default;
};

inline void PrintTo (const SentMessage& m, std::ostream* os)
{
    *os << "@" << m.at << std::hex;
    for (auto b : m.bytes)
        *os << " " << (int)b;
    *os << std::dec;
}

// Sets a parameter by id to a plain value, as a host would.
inline void setParameter (VelmoraProcessor& processor, const juce::String& id, float plainValue)
{
    auto* parameter = processor.parameters.getParameter (id);
    if (parameter != nullptr)
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plainValue));
}

inline void prepare (VelmoraProcessor& processor, double sampleRate = 48000.0, int blockSize = 512)
{
    processor.setRateAndBufferSizeDetails (sampleRate, blockSize);
    processor.prepareToPlay (sampleRate, blockSize);
}

// Renders the processor block by block for total samples, with block lengths from nextBlockSize,
// and collects everything it sends. incomingAt may add input MIDI to a block (its start sample
// and length given).
struct ProcessorDriver
{
    VelmoraProcessor& processor;
    juce::AudioBuffer<float> audio{2, 8192};
    juce::MidiBuffer midi;
    std::int64_t position = 0;
    std::function<void (juce::MidiBuffer&, std::int64_t, int)> incomingAt;

    explicit ProcessorDriver (VelmoraProcessor& p) : processor (p) { midi.ensureSize (1 << 16); }

    // One block; what it sent goes to sent (when given) at absolute positions.
    void block (int numSamples, std::vector<SentMessage>* sent = nullptr)
    {
        audio.setSize (2, numSamples, false, false, true);
        midi.clear();
        if (incomingAt)
            incomingAt (midi, position, numSamples);
        processor.processBlock (audio, midi);
        if (sent != nullptr)
            for (const auto m : midi)
                sent->push_back (
                    {position + m.samplePosition, std::vector<std::uint8_t> (m.data, m.data + m.numBytes)});
        position += numSamples;
    }

    std::vector<SentMessage> render (std::int64_t total, const std::function<int()>& nextBlockSize)
    {
        std::vector<SentMessage> sent;
        const auto end = position + total;
        while (position < end)
            block ((int)std::min<std::int64_t> (nextBlockSize(), end - position), &sent);
        return sent;
    }
};
} // namespace velmora::test
