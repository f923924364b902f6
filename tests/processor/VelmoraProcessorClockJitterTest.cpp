#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <random>
#include <sstream>

namespace velmoraProcessorClockJitterTest
{
using velmora::test::SentMessage;

constexpr double rate = 48000.0;
constexpr int framesPerTick = 1000; // 120 bpm at 48 kHz
constexpr int startFrame = 47500;   // after two beats of ticks
constexpr int lastTick = 240;       // eight beats after the start

// How a program's audio callbacks meet the wall clock on a server that is not real-time: each
// one starts late by up to maxLateMs, and now and then the server falls behind by stallMs and
// runs the following callbacks back to back until it has caught up.
struct CallbackTiming
{
    const char* name;
    int blockSize;
    double maxLateMs;
    double stallChance;
    double stallMs;
};

// The pitches of the starting song's note-ons in order (at 120 bpm from its first note).
std::vector<int> songPitches()
{
    std::ifstream in (std::string (VELMORA_TEST_DATA_DIR) + "/processor/starting-song-note-ons.txt");
    std::vector<int> pitches;
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line[0] == '#')
            continue;
        std::istringstream fields (line);
        long long at = 0;
        int pitch = 0;
        if (fields >> at >> pitch)
            pitches.push_back (pitch);
    }
    return pitches;
}

// Renders the song under a clock that the host's MIDI brings in: ticks every 1000 frames at their
// exact sample offsets (as the JACK ports deliver them), a start, and the callbacks' wall-clock
// times as the timing says. Returns the note-ons (sample, pitch).
std::vector<std::pair<std::int64_t, int>> playUnderClock (const CallbackTiming& timing, unsigned seed)
{
    VelmoraProcessor processor;
    double now = 1000.0;
    processor.setClock ([&now] { return now; });
    velmora::test::prepare (processor, rate, timing.blockSize);
    velmora::test::setParameter (processor, "sync", 1.0f);
    velmora::test::ProcessorDriver driver (processor);
    driver.incomingAt = [] (juce::MidiBuffer& midi, std::int64_t from, int length) {
        const auto add = [&] (std::uint8_t status, std::int64_t frame) {
            if (frame >= from && frame < from + length)
                midi.addEvent (&status, 1, (int)(frame - from));
        };
        add (0xFA, startFrame);
        for (std::int64_t tick = (from + framesPerTick - 1) / framesPerTick; tick * framesPerTick < from + length && tick <= lastTick + 24; ++tick)
            add (0xF8, tick * framesPerTick);
        add (0xFC, lastTick * framesPerTick + 500);
    };

    std::mt19937 random (seed);
    std::uniform_real_distribution<double> unit (0.0, 1.0);
    const double blockMs = timing.blockSize * 1000.0 / rate;
    double behind = 0.0;
    std::vector<SentMessage> sent;
    for (std::int64_t k = 0; k * timing.blockSize < (lastTick + 24) * framesPerTick; ++k)
    {
        if (unit (random) < timing.stallChance)
            behind = timing.stallMs;
        now = 1000.0 + (double)k * blockMs + behind + unit (random) * timing.maxLateMs;
        // Back to back: each callback takes a tenth of its period.
        behind = std::max (0.0, behind - 0.9 * blockMs);
        driver.block (timing.blockSize, &sent);
    }

    std::vector<std::pair<std::int64_t, int>> ons;
    for (const auto& m : sent)
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xF0) == 0x90 && m.bytes[2] > 0)
            ons.push_back ({m.at, m.bytes[1]});
    return ons;
}

TEST (VelmoraProcessorClockJitter, EveryNoteOnceUnderLateAndBunchedCallbacks)
{
    if (!velmora::isMidiEdition)
        GTEST_SKIP() << "the note-ons are read from the MIDI edition's output";
    const auto song = songPitches();
    ASSERT_GE (song.size(), 100u);

    const CallbackTiming timings[] = {
        { "on time", 256, 0.0, 0.0, 0.0 },
        { "late up to 3 ms", 256, 3.0, 0.0, 0.0 },
        { "late up to a period", 256, 5.3, 0.0, 0.0 },
        { "stalls of 15 ms", 256, 2.0, 0.01, 15.0 },
        { "two ticks a block", 2048, 10.0, 0.02, 30.0 },

    };
    for (const auto& timing : timings)
    {
        for (unsigned seed = 1; seed <= 12; ++seed)
        {
            SCOPED_TRACE (std::string (timing.name) + ", seed " + std::to_string (seed));
            const auto ons = playUnderClock (timing, seed);
            ASSERT_GE (ons.size(), 40u);
            // The song never strikes a pitch again within an eighth of a second.
            for (size_t i = 1; i < ons.size(); ++i)
                for (size_t j = i; j-- > 0 && ons[i].first - ons[j].first < 6000;)
                    ASSERT_NE (ons[i].second, ons[j].second) << "pitch " << ons[i].second << " at samples " << ons[j].first
                                                            << " and " << ons[i].first;
            std::vector<int> pitches;
            for (const auto& on : ons)
                pitches.push_back (on.second);
            const std::vector<int> expected (song.begin(), song.begin() + (long)std::min (song.size(), pitches.size()));
            EXPECT_EQ (pitches, expected);
        }
    }
}
} // namespace velmoraProcessorClockJitterTest
