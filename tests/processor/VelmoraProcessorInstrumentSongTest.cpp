#include "processor/InstrumentPlaying.h"
#include "engine/dsp/Random.h"
#include "processor/StartingSong.h"
#include "support/AllocationCounter.h"
#include "support/VoiceFeatures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>

// The instrument edition playing songs end to end: pitch, block-size invariance, and the audio
// thread's budget of allocations and locks.
namespace
{
using velmora::test::playingInstrument;
using velmora::test::renderBlocks;
using velmora::test::setParameter;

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
            const auto strings = velmora::test::playStringByString (*processor, velmora::startingSong().blocks[0], 1);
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
// A run of the song in host blocks of changing sizes: the output, and every string's note start
// time as the editor would read it after each block.
struct SongRun
{
    std::vector<velmora::test::Signal> out;
    std::array<std::vector<std::int64_t>, 6> starts; // distinct values in the order they appeared
    std::vector<std::pair<std::int64_t, std::array<std::int64_t, 6>>> seen; // after each block: end, starts
};

SongRun runSong (float engine, int total, const std::function<int()>& nextSize)
{
    velmora::Random::setStateForTesting (velmora::Random::kInitialState);
    auto processor = playingInstrument (48000.0, 512, engine);
    // A note's life wanders once per span of the voices, and the spans follow the host's blocks.
    auto& stream = processor->editorStream;
    for (int b = 0; b < stream.count; ++b)
        stream.blocks[(size_t) b].life = 0.0f;
    processor->publishStream();
    SongRun run;
    run.out.resize (2);
    juce::AudioBuffer<float> buffer (2, 4096);
    juce::MidiBuffer midi;
    for (std::int64_t done = 0; done < total;)
    {
        const int n = (int) std::min<std::int64_t> (nextSize(), total - done);
        buffer.setSize (2, n, false, false, true);
        processor->processBlock (buffer, midi);
        done += n;
        std::array<std::int64_t, 6> now {};
        for (size_t s = 0; s < 6; ++s)
        {
            now[s] = processor->lastNoteSample[s].load();
            if (now[s] >= 0 && (run.starts[s].empty() || run.starts[s].back() != now[s]))
                run.starts[s].push_back (now[s]);
        }
        run.seen.push_back ({ done, now });
        for (int c = 0; c < 2; ++c)
            run.out[(size_t) c].insert (run.out[(size_t) c].end(), buffer.getReadPointer (c), buffer.getReadPointer (c) + n);
    }
    return run;
}

TEST (VelmoraProcessorInstrumentSong, HostBlockSizesDoNotChangeTheSound)
{
    SKIP_IN_MIDI_EDITION();
    const int total = 48000;
    for (float engine : { 0.0f, 1.0f })
    {
        const auto reference = runSong (engine, total, [] { return 64; });
        ASSERT_GT (velmora::test::rms (reference.out[0]), 0.005);
        ASSERT_FALSE (reference.starts[1].empty()); // the lowest string the first chord plays

        for (int size : { 192, 512, 4096 })
        {
            const auto run = runSong (engine, total, [size] { return size; });
            for (int c = 0; c < 2; ++c)
                EXPECT_EQ (std::memcmp (run.out[(size_t) c].data(), reference.out[(size_t) c].data(), sizeof (float) * total), 0)
                    << "engine " << engine << " blocks of " << size;
        }

        std::mt19937 random (5);
        std::uniform_int_distribution<int> sizes (1, 4096);
        const auto run = runSong (engine, total, [&] { return sizes (random); });
        double worst = 0.0;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < total; ++i)
                worst = std::max (worst, (double) std::abs (run.out[(size_t) c][(size_t) i] - reference.out[(size_t) c][(size_t) i]));
        EXPECT_LT (worst, 1e-5) << "engine " << engine;

        // After every block, each string shows the last start the reference had struck before its end.
        for (const auto& [end, starts] : run.seen)
            for (size_t s = 0; s < 6; ++s)
            {
                std::int64_t expected = -1;
                for (auto t : reference.starts[s])
                    if (t < end)
                        expected = t;
                EXPECT_EQ (starts[s], expected) << "engine " << engine << " string " << s << " at " << end;
            }
    }
}

TEST (VelmoraProcessorInstrumentSong, TenSecondsOfEveryFeatureAllocateAndLockNothing)
{
    SKIP_IN_MIDI_EDITION();
    {
        std::mutex probe;
        velmora::test::AllocationCounter counter;
        probe.lock();
        probe.unlock();
        ASSERT_EQ (counter.mutexLocks(), 1) << "the lock counter must see a lock";
    }

    auto processor = playingInstrument (48000.0, 512, 0.0f);
    velmora::test::everyVoiceFeatureOn (*processor);
    velmora::test::ProcessorDriver driver (*processor);
    driver.block (512);
    // FM, Classic and a macro model, each through a stop and a start, in blocks of every kind.
    const std::pair<float, float> engines[] = { { 0.0f, 17.0f }, { 1.0f, 17.0f }, { 1.0f, 0.0f } };
    const int sizes[] = { 512, 1, 4096, 333, 64, 2048, 127 };
    long allocations = 0, locks = 0;
    std::int64_t rendered = 0;
    for (int part = 0; part < 3; ++part)
    {
        setParameter (*processor, "engine", engines[part].first);
        setParameter (*processor, "mi_model", engines[part].second);
        for (int i = 0; rendered < (part + 1) * 160000; ++i)
        {
            if (i == 40)
                setParameter (*processor, "play", 0.0f);
            if (i == 45)
                setParameter (*processor, "play", 1.0f);
            velmora::test::AllocationCounter counter;
            driver.block (sizes[i % 7]);
            allocations += counter.count();
            locks += counter.mutexLocks();
            rendered += sizes[i % 7];
        }
    }
    EXPECT_EQ (allocations, 0);
    EXPECT_EQ (locks, 0);
    EXPECT_GT (velmora::test::rms (driver.audio.getReadPointer (0), driver.audio.getNumSamples()), 0.0);
}
} // namespace
