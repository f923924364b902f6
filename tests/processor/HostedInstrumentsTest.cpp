/*
 * Tests the audio and instance side of HostedInstruments against fake instruments. A Rig connects
 * three atomic parameters (host mode, MIDI mode, MIDI channel), prepares at 48 kHz with 512-sample
 * blocks, and renders into a stereo buffer filled beforehand with 9.0, so written samples can be
 * told apart from leftovers. The cases cover routing MIDI to each string, splitting long blocks
 * into chunks, aligning and clamping latency, sending all-notes-off after skipped blocks or mode
 * changes, mapping mono and wide outputs, hook calls on install and remove, rendering without
 * allocation, checking saved state text, and deciding which descriptions can be hosted.
 */
#include "processor/HostedInstruments.h"

#include "support/AllocationCounter.h"
#include "support/FakePluginInstance.h"

#include <gtest/gtest.h>

#include <thread>

namespace hostedInstrumentsTest
{
namespace
{
using velmora::HostedInstruments;
using velmora::test::FakePluginInstance;

struct Rig
{
    Rig()
    {
        // The parameters are set before prepare, and tests then change the atomics between renders
        // to switch modes.
        hosted.setParameters (&hostMode, &midiMode, &midiChannel);
        auto lock = hosted.prepare (48000.0, 512);
    }

    FakePluginInstance* install (int slot) { return install (slot, FakePluginInstance::Options()); }

    // Each install must succeed and take ownership, which the null instance afterwards shows. The
    // raw pointer is returned so the fake's records can be read later.
    FakePluginInstance* install (int slot, FakePluginInstance::Options options)
    {
        auto fake = std::make_unique<FakePluginInstance> (options);
        auto* raw = fake.get();
        std::unique_ptr<juce::AudioPluginInstance> instance = std::move (fake);
        juce::PluginDescription description;
        raw->fillInPluginDescription (description);
        EXPECT_TRUE (hosted.install (instance, description, slot));
        EXPECT_EQ (instance, nullptr);
        return raw;
    }

    juce::AudioBuffer<float> render (int samples, const juce::MidiBuffer& midi = {})
    {
        juce::AudioBuffer<float> out (2, samples);
        // Leftovers that the main slot must replace and the string slots must clear first.
        for (int ch = 0; ch < 2; ++ch)
            juce::FloatVectorOperations::fill (out.getWritePointer (ch), 9.0f, samples);
        // The fakes put 1.0 where a note lands, so a note becomes an impulse that tests can find
        // in the output.
        hosted.render (out, midi);
        return out;
    }

    int closeCalls = 0;
    int changedCalls = 0;
    std::function<void()> closeHook = [this] { ++closeCalls; };
    std::function<void()> changedHook = [this] { ++changedCalls; };
    FakePluginInstance owner;
    // Tests write these atomics directly, and hosted reads them on each render.
    std::atomic<float> hostMode{0.0f}, midiMode{0.0f}, midiChannel{1.0f};
    // Declared last so that the hooks, owner and parameters it refers to are built before it.
    HostedInstruments hosted{owner, closeHook, changedHook};
};

juce::MidiBuffer noteOn (int channel, int sample)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (channel, 60, (juce::uint8)100), sample);
    return midi;
}

TEST (HostedInstruments, EachStringSlotHearsOnlyItsStringsChannelAndSystemMessages)
{
    struct Case
    {
        float midiChannel;
        int slot;
        int channel;
    };
    // The six strings take six channels in a row, starting at midi_channel but never past channel
    // 16. For example, 3 plus slot 2 gives 5. With 14, the block would run past 16, so it starts
    // at 11 and slot 2 hears 13. With 11, slot 5 gets 16.
    const Case cases[] = {{3.0f, 2, 5}, {14.0f, 2, 13}, {1.0f, 5, 6}, {11.0f, 5, 16}};
    for (const auto& c : cases)
    {
        Rig rig;
        rig.hostMode = 1.0f;
        rig.midiChannel = c.midiChannel;
        auto* fake = rig.install (c.slot);
        juce::MidiBuffer midi;
        for (int channel = 1; channel <= 16; ++channel)
            midi.addEvent (juce::MidiMessage::noteOn (channel, 40 + channel, (juce::uint8)90), channel);
        midi.addEvent (juce::MidiMessage::midiClock(), 20);
        rig.render (64, midi);

        // Exactly one note plus the clock: notes on other channels are filtered out, and the
        // system message passes.
        ASSERT_EQ (fake->events.size(), 2u) << "midi_channel " << c.midiChannel;
        EXPECT_EQ (fake->events[0].status(), 0x90 | (c.channel - 1));
        EXPECT_EQ (fake->events[0].sample, c.channel);
        EXPECT_EQ (fake->events[1].status(), 0xf8);
    }
}

TEST (HostedInstruments, MainSlotDropsBendAndBrightnessOnlyInPerStringMidi)
{
    for (float mode : {0.0f, 1.0f, 2.0f})
    {
        Rig rig;
        rig.midiMode = mode;
        auto* fake = rig.install (HostedInstruments::mainSlot);
        juce::MidiBuffer midi;
        // Each event has its own sample, so the list of received samples shows which events
        // arrived. In MIDI mode 1, the pitch wheel at 1 and controller 74 at 2 are dropped, while
        // the note and controller 7 stay.
        midi.addEvent (juce::MidiMessage::noteOn (2, 60, (juce::uint8)100), 0);
        midi.addEvent (juce::MidiMessage::pitchWheel (2, 9000), 1);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 74, 64), 2);
        midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 100), 3);
        rig.render (64, midi);

        std::vector<int> samples;
        for (const auto& e : fake->events)
            samples.push_back (e.sample);
        EXPECT_EQ (samples, mode == 1.0f ? std::vector<int> ({0, 3}) : std::vector<int> ({0, 1, 2, 3}))
            << "midi_mode " << mode;
    }
}

TEST (HostedInstruments, LongBlocksRenderInChunksOfTheHostedBlockSize)
{
    for (float mode : {0.0f, 1.0f})
    {
        Rig rig;
        rig.hostMode = mode;
        // Preparing again at 1024 samples replaces the Rig's 512, and the instrument installed
        // afterwards is prepared at 1024 too.
        auto lock = rig.hosted.prepare (48000.0, 1024);
        EXPECT_EQ (rig.hosted.hostedBlockSize(), 1024);
        auto* fake = rig.install (mode == 0.0f ? HostedInstruments::mainSlot : 0);
        EXPECT_EQ (fake->preparedBlockSize, 1024);

        const auto out = rig.render (3000, noteOn (1, 2100));
        // 3000 samples split into chunks of 1024, 1024 and 952. The note at 2100 falls in chunk 2
        // at offset 2100 - 2048 = 52.
        EXPECT_EQ (fake->blockSizes, std::vector<int> ({1024, 1024, 952})) << "host_mode " << mode;
        ASSERT_EQ (fake->events.size(), 1u);
        EXPECT_EQ (fake->events[0].block, 2);
        EXPECT_EQ (fake->events[0].sample, 2100 - 2048);
        // Every other sample must be 0, so the 9.0 leftovers are overwritten in main mode and
        // cleared in string mode.
        for (int i = 0; i < 3000; ++i)
            ASSERT_EQ (out.getSample (0, i), i == 2100 ? 1.0f : 0.0f) << "sample " << i << " host_mode " << mode;
    }
}

TEST (HostedInstruments, SmallHostBlocksStillGiveInstrumentsAtLeast512Samples)
{
    Rig rig;
    // A zero sample rate falls back to 48000, and a 256-sample host block is raised to 512.
    auto lock = rig.hosted.prepare (0.0, 256);
    EXPECT_EQ (rig.hosted.hostedBlockSize(), 512);
    EXPECT_EQ (rig.hosted.hostedSampleRate(), 48000.0);
}

TEST (HostedInstruments, FasterStringsAreDelayedToTheSlowestOne)
{
    Rig rig;
    rig.hostMode = 1.0f;
    rig.install (0, {.latency = 0});
    rig.install (1, {.latency = 480});
    // The reported latency is the largest string latency.
    EXPECT_EQ (rig.owner.getLatencySamples(), 480);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8)100), 10); // string 0
    midi.addEvent (juce::MidiMessage::noteOn (2, 45, (juce::uint8)100), 20); // string 1
    auto out = rig.render (1024, midi);
    std::vector<int> impulses;
    for (int i = 0; i < 1024; ++i)
        if (out.getSample (0, i) != 0.0f)
            impulses.push_back (i);
    // String 0's note at 10 is delayed by the 480-sample gap and comes out at 490. String 1's note
    // at 20 comes out unshifted, because the fake reports latency without delaying its own output.
    EXPECT_EQ (impulses, std::vector<int> ({20, 490}));

    // In "One" the host hears the main instrument's own latency.
    rig.install (HostedInstruments::mainSlot, {.latency = 128});
    // The main instrument's 128 does not count while host mode is 1, and the switch to mode 0
    // shows up only after updateLatency is called.
    EXPECT_EQ (rig.owner.getLatencySamples(), 480);
    rig.hostMode = 0.0f;
    rig.hosted.updateLatency();
    EXPECT_EQ (rig.owner.getLatencySamples(), 128);
}

TEST (HostedInstruments, ReportedLatencyAndCompensationStayWithin0To65536)
{
    Rig rig;
    rig.hostMode = 1.0f;
    rig.install (0, {.latency = 0});
    auto* slow = rig.install (1, {.latency = 1'000'000});
    // A reported latency of 1,000,000 is clamped to 65536, and the faster string is delayed by
    // that same clamped amount: 10 + 65536.
    EXPECT_EQ (rig.owner.getLatencySamples(), 65536);

    const int n = 65536 + 1024;
    auto out = rig.render (n, noteOn (1, 10));
    int impulse = -1;
    for (int i = 0; i < n && impulse < 0; ++i)
        if (out.getSample (0, i) != 0.0f)
            impulse = i;
    EXPECT_EQ (impulse, 10 + 65536);

    slow->setReportedLatency (-20);
    rig.hosted.updateLatency();
    // A negative reported latency is clamped up to 0.
    EXPECT_EQ (rig.owner.getLatencySamples(), 0);
}

// Holds the hosting lock from another thread (inside the instance's releaseResources, which
// release() calls under the lock) while the audio thread renders.
void renderWhileLockIsHeld (Rig& rig, FakePluginInstance& held, int samples)
{
    // entered tells the audio thread that the lock is now held, and leave keeps it held until
    // render has returned.
    juce::WaitableEvent entered, leave;
    held.onRelease = [&]
    {
        entered.signal();
        leave.wait();
    };
    std::thread releaser ([&] { rig.hosted.release(); });
    // Waiting here makes sure the render below runs while the other thread holds the lock.
    entered.wait();
    rig.render (samples, noteOn (1, 0));
    leave.signal();
    releaser.join();
    // Clear the hook, since it captures events that live only in this function.
    held.onRelease = nullptr;
}

// Collects the channels of controller 123 (all notes off) at sample 0 of the fake's given block.
// Blocks are counted by the renders the fake actually received.
std::vector<int> allNotesOffChannelsAtStart (const FakePluginInstance& fake, int block)
{
    std::vector<int> channels;
    for (const auto& e : fake.events)
        if (e.block == block && (e.status() & 0xf0) == 0xb0 && e.bytes[1] == 123 && e.sample == 0)
            channels.push_back (e.channel());
    return channels;
}

TEST (HostedInstruments, ASkippedBlockEarnsAllNotesOffOnTheNextRender)
{
    const std::vector<int> everyChannel{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    for (float mode : {0.0f, 1.0f})
    {
        Rig rig;
        rig.hostMode = mode;
        auto* fake = rig.install (mode == 0.0f ? HostedInstruments::mainSlot : 0);
        rig.render (64);
        renderWhileLockIsHeld (rig, *fake, 64);
        // The render made while the lock was held never reaches the fake, so the fake still has
        // only block 0.
        EXPECT_EQ (fake->blockSizes.size(), 1u) << "the busy block is skipped";

        rig.render (64);
        rig.render (64);
        EXPECT_TRUE (allNotesOffChannelsAtStart (*fake, 0).empty());
        // The first block after the skipped one starts with all-notes-off on all 16 channels, and
        // the block after that does not.
        EXPECT_EQ (allNotesOffChannelsAtStart (*fake, 1), everyChannel) << "host_mode " << mode;
        EXPECT_TRUE (allNotesOffChannelsAtStart (*fake, 2).empty());
    }
}

TEST (HostedInstruments, LeavingAModeOrBypassingResetsItsInstruments)
{
    Rig rig;
    auto* main = rig.install (HostedInstruments::mainSlot);
    auto* string = rig.install (3);
    rig.render (64);
    rig.hostMode = 1.0f;
    rig.render (64);
    rig.hostMode = 0.0f;
    rig.render (64);
    // Block 0 of the main instrument was in mode 0, the mode-1 render skipped it, and its next
    // block (1) is reset on all 16 channels.
    EXPECT_EQ (allNotesOffChannelsAtStart (*main, 1).size(), 16u);
    EXPECT_TRUE (allNotesOffChannelsAtStart (*string, 0).empty()) << "first string render: nothing to reset";

    rig.hostMode = 1.0f;
    rig.render (64);
    EXPECT_EQ (allNotesOffChannelsAtStart (*string, 1).size(), 16u);

    // requestReset sends the same all-notes-off at the start of the next block, without any mode
    // change.
    rig.hosted.requestReset();
    rig.render (64);
    EXPECT_EQ (allNotesOffChannelsAtStart (*string, 2).size(), 16u);
}

TEST (HostedInstruments, MonoInstrumentFeedsBothOutputsAndWideOnesGiveTheirFirstTwo)
{
    Rig rig;
    auto* mono = rig.install (HostedInstruments::mainSlot, {.outputChannels = 1, .acceptsStereo = false});
    EXPECT_EQ (mono->getTotalNumOutputChannels(), 1);
    auto out = rig.render (64, noteOn (1, 5));
    EXPECT_EQ (out.getSample (0, 5), 1.0f);
    // A single output channel is copied to both outputs. Sample 6 checks that only the note's
    // sample was written.
    EXPECT_EQ (out.getSample (1, 5), 1.0f);
    EXPECT_EQ (out.getSample (1, 6), 0.0f);

    auto* quad =
        rig.install (HostedInstruments::mainSlot, {.outputChannels = 4, .acceptsStereo = false, .acceptsMono = false});
    EXPECT_EQ (quad->getTotalNumOutputChannels(), 4);
    out = rig.render (64, noteOn (1, 5));
    EXPECT_EQ (out.getSample (0, 5), 1.0f);
    // Output 1 gets 0.5, the quad fake's second channel as it stands, so the first two channels
    // pass through and are not mixed.
    EXPECT_EQ (out.getSample (1, 5), 0.5f);
}

TEST (HostedInstruments, SilentInstrumentsLeaveSilence)
{
    for (float mode : {0.0f, 1.0f})
    {
        Rig rig;
        rig.hostMode = mode;
        rig.install (mode == 0.0f ? HostedInstruments::mainSlot : 2, {.silent = true});
        const auto out = rig.render (64, noteOn (3, 5));
        // Zero magnitude in both modes shows the 9.0 leftovers are cleared even when the
        // instrument writes nothing.
        EXPECT_EQ (out.getMagnitude (0, 64), 0.0f) << "host_mode " << mode;
    }
}

TEST (HostedInstruments, InstallAndRemoveCloseWindowsReleaseAndNotify)
{
    Rig rig;
    bool firstDeleted = false;
    auto* first = rig.install (HostedInstruments::mainSlot);
    first->onDestroyed = [&] { firstDeleted = true; };
    EXPECT_EQ (rig.closeCalls, 1);
    EXPECT_EQ (rig.changedCalls, 1);
    // Install calls each hook once and prepares the new instance at the Rig's 48000 Hz.
    EXPECT_EQ (first->prepareCount, 1);
    EXPECT_EQ (first->preparedRate, 48000.0);

    int firstReleases = 0;
    first->onRelease = [&] { ++firstReleases; };
    auto* second = rig.install (HostedInstruments::mainSlot);
    // Replacing the main slot releases the old instance and deletes it before install returns, and
    // calls each hook again.
    EXPECT_EQ (firstReleases, 1);
    EXPECT_TRUE (firstDeleted);
    EXPECT_EQ (rig.closeCalls, 2);
    EXPECT_EQ (rig.changedCalls, 2);
    EXPECT_EQ (rig.hosted.instanceOf (HostedInstruments::mainSlot), second);

    rig.hosted.remove (HostedInstruments::mainSlot);
    EXPECT_FALSE (rig.hosted.isLoaded (HostedInstruments::mainSlot));
    EXPECT_EQ (rig.closeCalls, 3);
    EXPECT_EQ (rig.changedCalls, 3);

    rig.hosted.remove (HostedInstruments::mainSlot);
    rig.hosted.remove (4);
    // Removing an empty slot, whether main or a string, changes nothing and calls no hook.
    EXPECT_EQ (rig.closeCalls, 3) << "removing an empty slot calls no hook";
    EXPECT_EQ (rig.changedCalls, 3);
}

TEST (HostedInstruments, SlotNumbersOutside0To5MeanTheMainSlot)
{
    Rig rig;
    auto* fake = rig.install (7);
    EXPECT_EQ (rig.hosted.instanceOf (HostedInstruments::mainSlot), fake);
    // Out-of-range numbers such as 7 and -5 both mean the main slot.
    EXPECT_EQ (rig.hosted.instanceOf (-5), fake);
}

TEST (HostedInstruments, TheAudioPathAllocatesNothing)
{
    for (float mode : {0.0f, 1.0f})
    {
        Rig rig;
        rig.hostMode = mode;
        rig.install (HostedInstruments::mainSlot);
        for (int slot = 0; slot < 6; ++slot)
            rig.install (slot);
        juce::MidiBuffer midi;
        for (int channel = 1; channel <= 6; ++channel)
            midi.addEvent (juce::MidiMessage::noteOn (channel, 50, (juce::uint8)100), channel * 100);
        juce::AudioBuffer<float> out (2, 2000);
        // One render outside the counter, so that anything set up on first use is already done
        // before counting starts.
        rig.hosted.render (out, midi);

        velmora::test::AllocationCounter counter;
        // Twenty more renders with all seven instruments loaded must allocate nothing in either
        // mode.
        for (int block = 0; block < 20; ++block)
            rig.hosted.render (out, midi);
        EXPECT_EQ (counter.count(), 0) << "host_mode " << mode;
    }
}

TEST (HostedInstruments, StateTextsDecodeOnlyWhenTheirSizeFitsThePayload)
{
    juce::MemoryBlock bytes ("hosted instrument state", 23);
    const auto text = bytes.toBase64Encoding();
    const auto decoded = HostedInstruments::decodeState (text);
    ASSERT_TRUE (decoded.has_value());
    EXPECT_EQ (*decoded, bytes);

    // Keeps the part after the dot from "size.payload", so the size can be swapped for a wrong one
    // below.
    const juce::String payload = text.fromFirstOccurrenceOf (".", false, false);
    // Refused: negative sizes, sizes that do not match the three-byte payload of AAAA, sizes that
    // overflow, text with no size, an empty size, and a leading plus or space.
    const char* refused[] = {"-5.AAAA",
                             "-2147483648.AAAA",
                             "4.AAAA",
                             "2147483647.AAAA",
                             "99999999999999999999.AAAA",
                             "aGVsbG8gd29ybGQ=",
                             ".AAAA",
                             "12",
                             "",
                             "+3.AAAA",
                             " 3.AAAA"};
    for (auto* hostile : refused)
        EXPECT_FALSE (HostedInstruments::decodeState (hostile).has_value()) << hostile;
    // The payload holds 23 bytes, so a size of 24 is refused. Sizes of 3 for AAAA and 0 with no
    // payload are accepted.
    EXPECT_FALSE (HostedInstruments::decodeState ("24." + payload).has_value());
    EXPECT_TRUE (HostedInstruments::decodeState ("3.AAAA").has_value());
    EXPECT_TRUE (HostedInstruments::decodeState ("0.").has_value());
}

TEST (HostedInstruments, HostsInstrumentsOnlyAndNeverVelmoraMidiItself)
{
    juce::PluginDescription instrument;
    instrument.name = "Strings Pro";
    instrument.pluginFormatName = "VST3";
    instrument.isInstrument = true;
    instrument.uniqueId = 12345;
    instrument.fileOrIdentifier = "/usr/lib/vst3/Strings Pro.vst3";
    EXPECT_TRUE (HostedInstruments::canHost (instrument));

    auto effect = instrument;
    effect.isInstrument = false;
    EXPECT_FALSE (HostedInstruments::canHost (effect));

    auto self = instrument;
    // A description that points at the running executable's own file is refused, even though it is
    // an instrument.
    self.fileOrIdentifier = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    EXPECT_FALSE (HostedInstruments::canHost (self));
}
} // namespace
} // namespace hostedInstrumentsTest
