/*
 * Checks that a MIDI monitor connected to the processor shows each note-on the processor sends:
 * the right string, velocity and a fresh age. One 512-sample block is played at 120 bpm with one
 * channel per string, and every sounding note-on in the output must match a monitored string. A
 * repaint is then compared with the silent one taken before playing.
 */
#include "gui/editor/MidiMonitorFeed.h"
#include "gui/look/MidiMonitor.h"
#include "processor/Edition.h"

#include "gui/editors/ViewTestSupport.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

using velmora::test::SentMessage;
using velmora::test::setParameter;

TEST (MidiMonitorFeed, ShowsTheNotesTheProcessorSends)
{
    if constexpr (!velmora::isMidiEdition)
        GTEST_SKIP() << "the instrument edition sends no MIDI";
    VelmoraProcessor processor;
    velmora::test::ProcessorDriver driver (processor);
    velmora::test::prepare (processor, 48000.0, 512);
    setParameter (processor, "sync", 0.0f);
    setParameter (processor, "bpm", 120.0f);
    setParameter (processor, "midi_mode", 1.0f); // one channel per string
    setParameter (processor, "play", 1.0f);

    MidiMonitor monitor;
    monitor.setSize (260, 140);
    connectMidiMonitor (monitor, processor);
    // Before any block, strings report no note and a negative age, and velocityOf (-1) gives 0.
    EXPECT_EQ (monitor.noteOf (0), -1);
    EXPECT_LT (monitor.ageOf (0), 0.0f);
    EXPECT_EQ (monitor.noteOf (6), -1);
    EXPECT_EQ (monitor.velocityOf (-1), 0);
    const auto silent = velmora::test::paintDirect (monitor);

    std::vector<SentMessage> sent;
    driver.block (512, &sent);
    int started = 0;
    for (const auto& m : sent)
    {
        // Skips everything except note-ons with nonzero velocity, since a zero-velocity note-on
        // acts as a note-off.
        if ((m.bytes[0] & 0xF0) != 0x90 || m.bytes[2] == 0)
            continue;
        // The low nibble is the channel minus one, so a status of 0x92 means channel 3.
        const int channel = (m.bytes[0] & 0x0F) + 1;
        int string = -1;
        for (int s = 0; s < 6; ++s)
            if (monitor.channelOf (s) == channel && monitor.noteOf (s) == m.bytes[1])
                string = s;
        ASSERT_GE (string, 0) << "note " << (int) m.bytes[1] << " on channel " << channel;
        EXPECT_EQ (monitor.velocityOf (string), m.bytes[2]);
        EXPECT_GE (monitor.ageOf (string), 0.0f);
        // The age cannot exceed one block: 512 / 48000, about 0.0107 seconds.
        EXPECT_LE (monitor.ageOf (string), 512.0f / 48000.0f);
        ++started;
    }
    EXPECT_GE (started, 3); // the starting chord's first stroke

    const auto playing = velmora::test::paintDirect (monitor);
    int changed = 0;
    // Every second pixel of the inner area is compared, and more than 500 must change.
    for (int y = 20; y < 136; y += 2)
        for (int x = 30; x < 250; x += 2)
            changed += playing.getPixelAt (x, y) != silent.getPixelAt (x, y) ? 1 : 0;
    EXPECT_GT (changed, 500);
    velmora::test::savePng ("views", "midi-out-playing.png", playing);
}
