#pragma once

#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/DspTestKit.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#define SKIP_IN_MIDI_EDITION()                                                                                         \
    if constexpr (velmora::isMidiEdition)                                                                              \
    GTEST_SKIP() << "only the instrument edition sounds"

// Drives the instrument edition's processor through the starting song.
namespace velmora::test
{
// A processor playing the starting song in "Int" sync, in tune: drift 0.
inline std::unique_ptr<VelmoraProcessor> playingInstrument (double rate, int maxBlock, float engine,
                                                             float model = 17.0f)
{
    auto processor = std::make_unique<VelmoraProcessor>();
    prepare (*processor, rate, maxBlock);
    setParameter (*processor, "sync", 0.0f);
    setParameter (*processor, "bpm", 120.0f);
    setParameter (*processor, "engine", engine);
    setParameter (*processor, "mi_model", model);
    setParameter (*processor, "drift", 0.0f);
    setParameter (*processor, "play", 1.0f);
    return processor;
}

// The chord of the given block one string at a time: a block of `beats` for each sounding
// string, struck once, choked when the next begins, without life. Returns the strings in order.
inline std::vector<int> playStringByString (VelmoraProcessor& processor, const Block& chordBlock, float beats)
{
    auto& stream = processor.editorStream;
    stream.count = 0;
    std::vector<int> strings;
    for (int string = 0; string < 6; ++string)
    {
        if (chordBlock.chord.frets[(size_t) string] < 0)
            continue;
        auto block = chordBlock;
        for (int s = 0; s < 6; ++s)
            if (s != string)
                block.chord.frets[(size_t) s] = -1;
        block.cells.fill (Block::rest);
        block.cells[0] = Block::downStroke;
        block.beats = beats;
        block.choke = 1;
        block.life = 0.0f;
        block.human = 0.0f;
        stream.insertBlock (stream.count, block);
        strings.push_back (string);
    }
    processor.publishStream();
    return strings;
}

// Renders total samples in blocks of the given size into a channels-wide signal (at least one,
// left empty for a channel-less output).
inline std::vector<Signal> renderBlocks (VelmoraProcessor& processor, int total, int blockSize, int channels = 2)
{
    std::vector<Signal> out ((size_t) std::max (channels, 1));
    juce::AudioBuffer<float> buffer (channels, blockSize);
    juce::MidiBuffer midi;
    for (int done = 0; done < total; done += blockSize)
    {
        const int n = std::min (blockSize, total - done);
        buffer.setSize (channels, n, false, false, true);
        midi.clear();
        processor.processBlock (buffer, midi);
        for (int c = 0; c < channels; ++c)
            out[(size_t) c].insert (out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    }
    return out;
}
} // namespace velmora::test
