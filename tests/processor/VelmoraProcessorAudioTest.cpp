/*
 * Drives VelmoraProcessor through a ProcessorDriver and checks the MIDI messages it collects and
 * the atomics the processor publishes, such as shownBeat, shownRunning, sampleCounter and the
 * monitor arrays. The Playing fixture prepares a processor in internal sync at 120 bpm and starts
 * it. Checks that need MIDI output skip in the instrument edition through the compile-time
 * isMidiEdition flag. toMidiFile and readMidiFile convert between SentMessage lists and a
 * one-track MIDI file whose ticks equal samples, so renders can be compared with stored golden
 * files. Later tests cover block splitting, empty blocks, unusable rates, stop, bypass, external
 * clock, host play heads, loop folding and allocation counts.
 */
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"
#include "support/AllocationCounter.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

namespace
{
using velmora::test::ProcessorDriver;
using velmora::test::SentMessage;
using velmora::test::setParameter;

constexpr double rate = 48000.0;
// 48000 samples per second times half a second per beat gives 24000.
constexpr std::int64_t samplesPerBeat = 24000; // 120 bpm
// 32 × 24000 = 768000 samples, the render length used by the golden and block-splitting tests.
constexpr std::int64_t thirtyTwoBeats = 32 * samplesPerBeat;

// A processor playing the starting song in "Int" sync at 120 bpm.
struct Playing
{
    VelmoraProcessor processor;
    // Declared after processor, so member order builds the processor first and the driver binds to
    // a constructed object.
    ProcessorDriver driver{processor};

    // midiMode 0, 1 and 2 index goldenNames in that order: one channel, per string, MPE.
    explicit Playing (int midiMode = 0, int maxBlock = 512)
    {
        velmora::test::prepare (processor, rate, maxBlock);
        setParameter (processor, "sync", 0.0f);
        setParameter (processor, "bpm", 120.0f);
        setParameter (processor, "midi_mode", (float)midiMode);
        // play is set last, after the sync source, tempo and MIDI mode are in place.
        setParameter (processor, "play", 1.0f);
    }
};

// Masking with 0xE0 keeps statuses 0x80 to 0x9F, so note-offs and note-ons on any channel: 0x93 &
// 0xE0 = 0x80 is kept, while 0xB0 & 0xE0 = 0xA0 is dropped.
std::vector<SentMessage> notesOf (const std::vector<SentMessage>& sent)
{
    std::vector<SentMessage> notes;
    for (const auto& m : sent)
        if ((m.bytes[0] & 0xE0) == 0x80)
            notes.push_back (m);
    return notes;
}

juce::MidiFile toMidiFile (const std::vector<SentMessage>& sent)
{
    juce::MidiMessageSequence track;
    // 500000 microseconds per quarter note is 120 bpm, matching the tempo the fixture sets.
    track.addEvent (juce::MidiMessage::tempoMetaEvent (500000), 0.0);
    for (const auto& m : sent)
        track.addEvent (juce::MidiMessage (m.bytes.data(), (int)m.bytes.size(), (double)m.at));
    // Links each note-on to its note-off in the sequence before it is written.
    track.updateMatchedPairs();
    juce::MidiFile file;
    // One tick per sample at 120 bpm and 48 kHz.
    file.setTicksPerQuarterNote ((int)samplesPerBeat);
    file.addTrack (track);
    return file;
}

// Reverses toMidiFile: each non-meta event becomes a SentMessage whose sample position is the
// rounded tick. A file that will not open or parse, or that has no track, gives an empty list, so
// a missing golden shows up as a failed comparison.
std::vector<SentMessage> readMidiFile (const juce::File& path)
{
    std::vector<SentMessage> sent;
    juce::FileInputStream in (path);
    juce::MidiFile file;
    if (!in.openedOk() || !file.readFrom (in) || file.getNumTracks() < 1)
        return sent;
    for (const auto* holder : *file.getTrack (0))
    {
        const auto& m = holder->message;
        // Skips the tempo event that toMidiFile writes, so it never appears among the messages
        // compared.
        if (m.isMetaEvent())
            continue;
        sent.push_back ({(std::int64_t)std::llround (m.getTimeStamp()),
                         std::vector<std::uint8_t> (m.getRawData(), m.getRawData() + m.getRawDataSize())});
    }
    return sent;
}

const char* const goldenNames[] = {"starting-song-one-channel.mid", "starting-song-per-string.mid",
                                   "starting-song-mpe.mid"};

TEST (VelmoraProcessorAudio, PlaysTheStartingSongAsTheGoldenMidiFiles)
{
    // Resolved at compile time, so the instrument edition skips before any rendering.
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition sends no MIDI";
    for (int mode = 0; mode < 3; ++mode)
    {
        Playing playing (mode);
        // 32 beats in 512-sample blocks, 1500 blocks in all.
        const auto sent = playing.driver.render (thirtyTwoBeats, [] { return 512; });
        const juce::File golden =
            juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("processor").getChildFile (goldenNames[mode]);
        const auto expected = readMidiFile (golden);
        // On a mismatch, the render is written under the golden's file name in the temp directory
        // so the two files can be compared.
        if (sent != expected)
        {
            const auto actual =
                juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile (goldenNames[mode]);
            // Deleted first because juce::FileOutputStream appends to an existing file, which
            // would leave the previous run's bytes ahead of the new ones.
            actual.deleteFile();
            juce::FileOutputStream out (actual);
            toMidiFile (sent).writeTo (out);
            ADD_FAILURE() << "mode " << mode << ": " << sent.size() << " messages differ from " << expected.size()
                          << " in " << golden.getFullPathName() << "; the render is in " << actual.getFullPathName();
        }
        // Keeps an empty golden from passing alongside an empty render.
        EXPECT_GT (notesOf (sent).size(), 300u);
    }
}

TEST (VelmoraProcessorAudio, AnyBlockSplittingGivesTheSameNotesAtTheSameSamples)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition sends no MIDI";
    for (int mode = 0; mode < 3; ++mode)
    {
        // A maximum block of 1024 covers the largest random size drawn below.
        Playing even (mode, 1024);
        const auto evenNotes = notesOf (even.driver.render (thirtyTwoBeats, [] { return 512; }));

        Playing mixed (mode, 1024);
        // The seed is fixed for each mode, so a failure repeats with the same block sizes.
        std::mt19937 random (7u + (unsigned)mode);
        std::uniform_int_distribution<int> size (1, 1024);
        const auto mixedNotes = notesOf (mixed.driver.render (thirtyTwoBeats, [&] { return size (random); }));
        EXPECT_EQ (evenNotes.size(), mixedNotes.size()) << "mode " << mode;
        // Only the first difference is reported; a single shifted note would otherwise fail every
        // later index.
        for (size_t i = 0; i < std::min (evenNotes.size(), mixedNotes.size()); ++i)
            if (!(evenNotes[i] == mixedNotes[i]))
            {
                ADD_FAILURE() << "mode " << mode << " first difference at " << i << ": "
                              << testing::PrintToString (evenNotes[i]) << " vs "
                              << testing::PrintToString (mixedNotes[i]);
                break;
            }
        EXPECT_GT (evenNotes.size(), 300u);
    }
}

TEST (VelmoraProcessorAudio, TheTransportRunsAndOnlyTheInstrumentEditionSounds)
{
    Playing playing;
    // 8 × 24000 = 192000 samples in 375 blocks.
    const auto sent = playing.driver.render (8 * samplesPerBeat, [] { return 512; });
    if constexpr (!velmora::isMidiEdition)
    {
        EXPECT_TRUE (sent.empty());
    }
    EXPECT_TRUE (playing.processor.shownRunning.load());
    // Expects the beat at the start of the last block: 8 − 512/24000 ≈ 7.97867.
    EXPECT_NEAR (playing.processor.shownBeat.load(), 8.0 - 512.0 / samplesPerBeat, 1e-9);
    // The counter covers every rendered sample, 192000 here.
    EXPECT_EQ (playing.processor.sampleCounter.load(), 8 * samplesPerBeat);
    // Without a hosted instrument the MIDI edition's own output stays silent.
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (playing.driver.audio.getMagnitude (ch, 0, playing.driver.audio.getNumSamples()) > 0.0f,
                   !velmora::isMidiEdition);
}

TEST (VelmoraProcessorAudio, PublishesWhatTheStringsPlayed)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition sends no MIDI";
    Playing playing (1);
    setParameter (playing.processor, "midi_channel", 3.0f);
    std::vector<SentMessage> sent;
    playing.driver.block (512, &sent);
    auto& p = playing.processor;
    // The C major chord's first stroke: strings 1..5 sound (the low E is muted).
    EXPECT_EQ (p.monitorNote[0].load(), -1);
    EXPECT_EQ (p.lastNoteSample[0].load(), -1);
    for (const auto& m : sent)
    {
        if ((m.bytes[0] & 0xF0) != 0x90)
            continue;
        // The status nibble is the 0-based channel; with midi_channel 3, nibble 3 (channel 4)
        // gives 3 + 1 − 3 = string 1.
        const int string = (m.bytes[0] & 0x0F) + 1 - 3;
        ASSERT_GE (string, 1);
        EXPECT_EQ (p.monitorNote[(size_t)string].load(), m.bytes[1]);
        // The channel is published 1-based, so string 1 shows channel 4.
        EXPECT_EQ (p.monitorChannel[(size_t)string].load(), string + 3);
        EXPECT_EQ (p.lastNoteSample[(size_t)string].load(), m.at);
        EXPECT_GE (p.monitorVelocity[(size_t)string].load(), 1);
    }
}

TEST (VelmoraProcessorAudio, ABlockOfNoSamplesChangesNothing)
{
    Playing playing;
    // One real block first, so the values compared below are not the initial ones.
    playing.driver.block (512);
    const auto counter = playing.processor.sampleCounter.load();
    const auto beat = playing.processor.shownBeat.load();
    std::vector<SentMessage> sent;
    playing.driver.block (0, &sent);
    EXPECT_TRUE (sent.empty());
    EXPECT_EQ (playing.processor.sampleCounter.load(), counter);
    EXPECT_EQ (playing.processor.shownBeat.load(), beat);
}

TEST (VelmoraProcessorAudio, PreparationReplacesAnUnusableRateWith48kHz)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "observed through the MIDI ring time";
    // "1/16" at 120 bpm is 6000 samples at 48 kHz; any other rate would move the note-off.
    const double rates[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            0.0,
                            -44100.0,
                            1.0,
                            768001.0,
                            1.0e9};
    // Paired with the rates by index; block sizes of 0 and -1 are tried alongside them.
    const int blockSizes[] = {512, 0, -1, 512, 0, 512, 512};
    for (size_t i = 0; i < std::size (rates); ++i)
    {
        VelmoraProcessor processor;
        processor.prepareToPlay (rates[i], blockSizes[i]);
        setParameter (processor, "sync", 0.0f);
        setParameter (processor, "midi_ring", 1.0f);
        setParameter (processor, "play", 1.0f);
        ProcessorDriver driver (processor);
        // Half a beat is 12000 samples, enough to hold a note-on and its note-off 6000 samples
        // later.
        const auto notes = notesOf (driver.render (samplesPerBeat / 2, [] { return 512; }));
        ASSERT_FALSE (notes.empty()) << rates[i];
        const auto& first = notes.front();
        ASSERT_EQ (first.bytes[0] & 0xF0, 0x90);
        bool found = false;
        for (const auto& m : notes)
            if ((m.bytes[0] & 0xF0) == 0x80 && m.bytes[1] == first.bytes[1] && !found)
            {
                // Finite positive rates such as 1, 768001 and 1e9 are expected to fall back as
                // well, since any rate other than 48 kHz would change this gap.
                EXPECT_EQ (m.at - first.at, 6000) << rates[i];
                found = true;
            }
        EXPECT_TRUE (found) << rates[i];
    }
}

TEST (VelmoraProcessorAudio, StopEndsEveryNoteAndRaisesStopPressed)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition sends no MIDI";
    Playing playing;
    // One beat of playing, so strings are sounding when stop arrives.
    playing.driver.render (samplesPerBeat, [] { return 512; });
    setParameter (playing.processor, "stop", 1.0f);
    std::vector<SentMessage> sent;
    playing.driver.block (512, &sent);
    // exchange both reads the flag and clears it.
    EXPECT_TRUE (playing.processor.stopPressed.exchange (false));
    EXPECT_FALSE (playing.processor.shownRunning.load());
    EXPECT_EQ (playing.processor.shownBeat.load(), 0.0);
    ASSERT_FALSE (sent.empty());
    int noteOffs = 0;
    // Every message but the last must be a note-off, one for each of the five sounding strings.
    for (size_t i = 0; i + 1 < sent.size(); ++i)
    {
        EXPECT_EQ (sent[i].bytes[0] & 0xF0, 0x80);
        ++noteOffs;
    }
    EXPECT_EQ (noteOffs, 5);
    // The final message is controller 123 (all notes off) on channel 1.
    EXPECT_EQ (sent.back().bytes, (std::vector<std::uint8_t>{0xB0, 123, 0}));
    // Nothing more while stopped.
    sent.clear();
    // A further beat is rendered before the checked block, so the silence is not only in the block
    // right after stop.
    playing.driver.render (samplesPerBeat, [] { return 512; });
    playing.driver.block (512, &sent);
    EXPECT_TRUE (sent.empty());
}

TEST (VelmoraProcessorAudio, BypassReleasesTheStringsAndHoldsTheTransport)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition sends no MIDI";
    Playing playing;
    playing.driver.render (samplesPerBeat / 4, [] { return 512; });
    const auto beat = playing.processor.shownBeat.load();
    juce::AudioBuffer<float> audio (2, 512);
    // The buffer is zeroed and a single sample planted, so the check below shows that bypass
    // clears the audio.
    audio.applyGain (0.0f);
    audio.setSample (0, 10, 0.5f);
    juce::MidiBuffer midi;
    // An incoming controller at sample 3 must still come out after bypass.
    midi.addEvent (juce::MidiMessage::controllerEvent (1, 7, 100), 3);
    playing.processor.processBlockBypassed (audio, midi);
    EXPECT_EQ (audio.getMagnitude (0, 0, 512), 0.0f);
    int noteOffs = 0, incoming = 0;
    for (const auto m : midi)
    {
        if ((m.data[0] & 0xF0) == 0x80)
        {
            ++noteOffs;
            // Released notes are placed at the start of the bypassed block.
            EXPECT_EQ (m.samplePosition, 0);
        }
        if ((m.data[0] & 0xF0) == 0xB0)
            ++incoming;
    }
    EXPECT_EQ (noteOffs, 5);
    EXPECT_EQ (incoming, 1);
    EXPECT_EQ (playing.processor.shownBeat.load(), beat);
}

TEST (VelmoraProcessorAudio, FollowsMidiClockFromTheHostsInput)
{
    VelmoraProcessor processor;
    double now = 1000.0;
    // The injected clock returns now in milliseconds; the test advances it by 10 ms per 480-sample
    // block.
    processor.setClock ([&now] { return now; });
    velmora::test::prepare (processor, rate, 480); // 10 ms blocks
    setParameter (processor, "sync", 1.0f);
    ProcessorDriver driver (processor);
    // 24 clock ticks per quarter note at 120 bpm: 500 ms / 24 ≈ 20.83 ms.
    const double tickMs = 500.0 / 24.0;
    double nextTick = now + 1.0;
    bool started = false;
    // Sends a start once, then every tick due within the next 10 ms, at 48 samples per millisecond
    // from now, clamped into the block.
    driver.incomingAt = [&] (juce::MidiBuffer& midi, std::int64_t, int numSamples)
    {
        if (!started)
        {
            const std::uint8_t start = 0xFA;
            midi.addEvent (&start, 1, 0);
            started = true;
        }
        while (nextTick < now + 10.0)
        {
            const std::uint8_t tick = 0xF8;
            midi.addEvent (&tick, 1, std::clamp ((int)((nextTick - now) * 48.0), 0, numSamples - 1));
            nextTick += tickMs;
        }
    };
    std::vector<SentMessage> sent;
    driver.block (480, &sent);
    now += 10.0;
    EXPECT_EQ (processor.shownClockStatus.load(), 2);
    // Three more seconds of ticks, so the tempo estimate has time to settle near 120.
    for (int i = 0; i < 300; ++i, now += 10.0)
        driver.block (480, &sent);
    EXPECT_EQ (processor.shownClockStatus.load(), 3);
    EXPECT_TRUE (processor.shownRunning.load());
    EXPECT_NEAR (processor.shownBpm.load(), 120.0, 0.5);
    // Clock and other system messages (0xF0 and above) must not reach the output.
    for (const auto& m : sent)
        EXPECT_LT (m.bytes[0], 0xF0) << "the clock input is not passed on";
}

struct FakePlayHead : juce::AudioPlayHead
{
    juce::Optional<PositionInfo> info;
    // Returns whatever the test last stored in info, so a single head can be changed between
    // blocks.
    juce::Optional<PositionInfo> getPosition() const override { return info; }
};

TEST (VelmoraProcessorAudio, APlayingHostDrivesThePosition)
{
    VelmoraProcessor processor;
    velmora::test::prepare (processor);
    setParameter (processor, "sync", 2.0f);
    FakePlayHead head;
    juce::AudioPlayHead::PositionInfo info;
    info.setIsPlaying (true);
    info.setBpm (90.0);
    info.setPpqPosition (6.5);
    head.info = info;
    processor.setPlayHead (&head);
    ProcessorDriver driver (processor);
    driver.block (512);
    // With sync 2 and a playing host, the source is 2 and beat and tempo are taken exactly from
    // the play head.
    EXPECT_EQ (processor.shownSource.load(), 2);
    EXPECT_TRUE (processor.shownRunning.load());
    EXPECT_DOUBLE_EQ (processor.shownBeat.load(), 6.5);
    EXPECT_DOUBLE_EQ (processor.shownBpm.load(), 90.0);

    // A NaN position and an infinite tempo must drop the source to 1, with a finite beat and a
    // tempo of 120.
    info.setPpqPosition (std::numeric_limits<double>::quiet_NaN());
    info.setBpm (std::numeric_limits<double>::infinity());
    head.info = info;
    driver.block (512);
    EXPECT_EQ (processor.shownSource.load(), 1);
    EXPECT_DOUBLE_EQ (processor.shownBpm.load(), 120.0);
    EXPECT_TRUE (std::isfinite (processor.shownBeat.load()));
    // The processor holds a pointer to this local head, so it is detached before the head goes out
    // of scope.
    processor.setPlayHead (nullptr);
}

TEST (VelmoraProcessorAudio, AnEmptySongShowsNoLoopPosition)
{
    Playing playing;
    // The song is emptied and then handed over with publishStream so that playback sees it.
    playing.processor.editorStream.count = 0;
    playing.processor.publishStream();
    playing.driver.render (samplesPerBeat, [] { return 512; });
    EXPECT_GT (playing.processor.shownBeat.load(), 0.5);
    EXPECT_EQ (playing.processor.shownLoopBeat.load(), 0.0);
}

TEST (VelmoraProcessorAudio, TheLoopPositionFoldsIntoTheSong)
{
    Playing playing;
    playing.driver.render (17 * samplesPerBeat, [] { return 512; });
    const double beat = playing.processor.shownBeat.load();
    ASSERT_GT (beat, 16.0);
    // The expectation folds the beat back by 16 beats, the length the starting song loops at.
    EXPECT_NEAR (playing.processor.shownLoopBeat.load(), beat - 16.0, 1e-9);
}

// The densest song the editor allows, picked by a roll of "1/16T" steps.
void makeWorstCase (VelmoraProcessor& processor)
{
    // The first block serves as a template; every copy keeps its other fields.
    auto& stream = processor.editorStream;
    const auto first = stream.blocks[0];
    // Count is reset so that each insertBlock at count appends, producing exactly 64 blocks.
    stream.count = 0;
    for (int i = 0; i < 64; ++i)
    {
        auto block = first;
        block.div = 16;
        block.stype = 4;
        block.spread = 500.0f;
        block.human = 30.0f;
        // Choke alternates between 0 and 1, and the cells cycle through the values 1, 2 and 3.
        block.choke = (std::uint8_t) (i % 2);
        for (auto& cell : block.cells)
            cell = (std::uint8_t) (1 + i % 3);
        stream.insertBlock (stream.count, block);
    }
    processor.publishStream();
    setParameter (processor, "scr_on", 1.0f);
    setParameter (processor, "scr_rate", 3.0f);
}

// How a host hands over a buffer of its own, with little or no room, in the middle of playing.
enum class HandOver
{
    // The host replaces the buffer with a default-constructed MidiBuffer.
    newBuffer,
    // After a new prepare, the host frees the buffer that carries the processor's storage and gets
    // a smaller one at the same address.
    smallerAtTheSameAddress,
};

TEST (VelmoraProcessorAudio, AllocatesNothingAfterTheFirstBlock)
{
    using Row = std::pair<bool, HandOver>;
    for (int mode = 0; mode < 3; ++mode)
    {
        // Each row pairs the roll switch with a hand-over: roll off with a new buffer, roll on
        // with a new buffer, roll on with a smaller buffer at the same address.
        for (const auto& [roll, handOver] : {Row{false, HandOver::newBuffer}, Row{true, HandOver::newBuffer},
                                             Row{true, HandOver::smallerAtTheSameAddress}})
        {
            // A maximum block of 4096 matches the largest size in sizes.
            Playing playing (mode, 4096);
            makeWorstCase (playing.processor);
            setParameter (playing.processor, "scr_on", roll ? 1.0f : 0.0f);
            setParameter (playing.processor, "midi_ring", 2.0f);
            auto& driver = playing.driver;
            // This first block is not counted, so storage set up on first use does not count.
            driver.block (4096);
            long allocations = 0;
            int notesSent = 0;
            // The sizes cycle through 1, 333 and 4096, so both odd and full-size blocks fall
            // within the measured range.
            const int sizes[] = {4096, 1, 512, 333, 4096, 64};
            for (int i = 0; i < 200; ++i)
            {
                // Stop at block 100, stop released with play off at 110 and play back on at 120,
                // so transport changes happen inside counted blocks.
                if (i == 100)
                    setParameter (playing.processor, "stop", 1.0f);
                if (i == 110)
                {
                    setParameter (playing.processor, "stop", 0.0f);
                    setParameter (playing.processor, "play", 0.0f);
                }
                if (i == 120)
                    setParameter (playing.processor, "play", 1.0f);
                // A host may hand over a buffer of its own, with little or no room, at any block.
                if (i == 50)
                    driver.midi = juce::MidiBuffer();
                if (handOver == HandOver::smallerAtTheSameAddress && i == 60)
                {
                    // The prepare and the buffer shrink run outside the counter's scope, so only
                    // later blocks are measured.
                    velmora::test::prepare (playing.processor, rate, 4096);
                    // Shrunk in place by the C library (as freed and allocated smaller where it
                    // was); a sanitizer's allocator moves it instead, which makes this a new buffer.
                    ASSERT_NE (driver.midi.data.begin(), nullptr);
                    driver.midi.clear();
                    // The storage is cut to 16 bytes, which leaves the processor little room in
                    // the host's buffer.
                    driver.midi.data.resize (16);
                    driver.midi.data.minimiseStorageOverheads();
                    driver.midi.clear();
                }
                {
                    // Counts allocations only while it is alive, which is this block's render.
                    velmora::test::AllocationCounter counter;
                    if (i == 150)
                    {
                        driver.midi.clear();
                        // Block 150 goes through the bypass path, which must not allocate either.
                        playing.processor.processBlockBypassed (driver.audio, driver.midi);
                    }
                    else
                    {
                        driver.block (sizes[i % 6]);
                    }
                    allocations += counter.count();
                }
                // Note-ons are counted from block 50 on, after the buffer hand-over, showing the
                // replaced buffer still carries output.
                if (i >= 50)
                    for (const auto m : driver.midi)
                        notesSent += (m.data[0] & 0xF0) == 0x90;
            }
            EXPECT_EQ (allocations, 0) << "mode " << mode << " roll " << roll << " hand-over " << (int)handOver;
            if constexpr (velmora::isMidiEdition)
            {
                EXPECT_GT (notesSent, 20)
                    << "the host's own buffer carries the notes, mode " << mode << " roll " << roll;
            }
        }
    }
}
} // namespace
