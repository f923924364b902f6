#include "processor/InstrumentPlaying.h"
#include "processor/StartingSong.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>

// The instrument edition playing songs end to end: pitch, block-size invariance, and the audio
// thread's budget of allocations and locks.
namespace
{
using velmora::test::playingInstrument;
using velmora::test::renderBlocks;
using velmora::test::setParameter;

// The starting song's first chord one string at a time: a block of one beat for each sounding
// string, struck once, choked when the next begins, without life. Returns the strings in order.
std::vector<int> playTheFirstChordStringByString (VelmoraProcessor& processor)
{
    const auto first = velmora::startingSong().blocks[0];
    auto& stream = processor.editorStream;
    stream.count = 0;
    std::vector<int> strings;
    for (int string = 0; string < 6; ++string)
    {
        if (first.chord.frets[(size_t) string] < 0)
            continue;
        auto block = first;
        for (int s = 0; s < 6; ++s)
            if (s != string)
                block.chord.frets[(size_t) s] = -1;
        block.cells.fill (velmora::Block::rest);
        block.cells[0] = velmora::Block::downStroke;
        block.beats = 1.0f;
        block.choke = 1;
        block.life = 0.0f;
        block.human = 0.0f;
        stream.insertBlock (stream.count, block);
        strings.push_back (string);
    }
    processor.publishStream();
    return strings;
}

TEST (VelmoraProcessorInstrumentSong, TheFirstChordsStringsPlayTheirPitches)
{
    SKIP_IN_MIDI_EDITION();
    const auto chord = velmora::startingSong().blocks[0].chord;
    for (double rate : velmora::test::kTestSampleRates)
        for (float engine : { 0.0f, 1.0f })
        {
            auto processor = playingInstrument (rate, 512, engine);
            // Classic's pulse sweeps its width, which moves the phase of its fundamental and reads
            // as a few cents of slow vibrato: the saw alone.
            setParameter (*processor, "mi_harm", 0.0f);
            setParameter (*processor, "bpm", 240.0f);
            const auto strings = playTheFirstChordStringByString (*processor);
            const int beat = (int) (0.25 * rate);
            const auto out = renderBlocks (*processor, beat * (int) strings.size(), 512);
            ASSERT_TRUE (velmora::test::allFinite (out[0]) && velmora::test::allFinite (out[1]));
            EXPECT_LE (std::max (velmora::test::peak (out[0]), velmora::test::peak (out[1])), 1.02);
            for (size_t k = 0; k < strings.size(); ++k)
            {
                const int s = strings[k];
                const auto from = out[0].begin() + (long) k * beat;
                const velmora::test::Signal ringing (from + beat / 5, from + beat);
                const double expected =
                    440.0 * std::pow (2.0, (velmora::openStringPitch[(size_t) s] + chord.frets[(size_t) s] - 69) / 12.0);
                const double measured = velmora::test::estimatePitchHz (ringing, rate, expected * 0.97, expected * 1.03);
                EXPECT_NEAR (velmora::test::centsBetween (measured, expected), 0.0, 2.0)
                    << "rate " << rate << " engine " << engine << " string " << s;
            }
            if (rate == 48000.0)
                velmora::test::writeWav ("instrument", engine == 0.0f ? "fm-first-chord.wav" : "classic-first-chord.wav",
                                         out, rate);
        }
}
} // namespace
