/*
 * Drives a VelmoraProcessor that hosts the test plug-ins in its main slot and six string slots,
 * loaded through VST3 hosting as real instruments are. Tests render MIDI through
 * renderHostedInstruments or a full ProcessorDriver run. They then read back the fixtures' gates,
 * MIDI logs and saved tags to check note routing, latency compensation, state round trips,
 * restores from other threads and the refusal of broken or unwanted sections. Rig prepares the
 * hosted instruments at 48000 Hz and 512 samples before any fixture is loaded, and loadFixture
 * takes the rate and block size for new instances from there.
 */
#include "processor/VelmoraProcessor.h"

#include "FixtureHosting.h"
#include "support/MessageLoop.h"
#include "support/ProcessorDriver.h"

#include <gtest/gtest.h>

#include <thread>

// Velmora MIDI hosting the test plug-ins through the framework's VST3 hosting, as it hosts real
// instruments.
namespace
{
// The slot index the processor uses for the main instrument; string slots are 0 to 5.
constexpr int mainSlot = -1;

using velmora::test::loadFixture;

// Identifies which fixture sits in a slot by reading the tag out of its saved state; an empty slot
// or unreadable state gives an empty string.
juce::String tagOf (const VelmoraProcessor& processor, int slot)
{
    auto* instance = processor.hostedInstruments().instanceOf (slot);
    if (instance == nullptr)
        return {};
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    const auto xml = velmora::test::fixtureStateOf (state);
    return xml != nullptr ? xml->getStringAttribute ("tag") : juce::String();
}

// Takes a plain value and converts it to the 0..1 form setValueNotifyingHost expects; an unknown
// id fails the calling test.
void setParameter (VelmoraProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

juce::ValueTree savedHostedState (VelmoraProcessor& processor)
{
    juce::ValueTree state ("PARAMETERS");
    processor.writeHostedState (state);
    return state;
}

juce::String xmlOf (const juce::ValueTree& tree)
{
    // An invalid tree prints as "(none)", so two missing sections compare as equal text instead of
    // dereferencing a null XML element.
    return tree.isValid() ? tree.createXml()->toString() : "(none)";
}

struct Rig
{
    // The lock returned by prepareHostedInstruments is released as soon as the constructor
    // returns.
    Rig() { auto lock = processor.prepareHostedInstruments (48000.0, 512); }
    VelmoraProcessor processor;
};

TEST (HostedFixture, MainAndStringSlotsRenderTheirNotes)
{
    Rig rig;
    auto& processor = rig.processor;
    // Even string slots get the stereo synth and odd ones the mono fixture, so both output shapes
    // are mixed.
    loadFixture (processor, VELMORA_FIXTURE_SYNTH, mainSlot, "main");
    for (int slot = 0; slot < 6; ++slot)
        loadFixture (processor, slot % 2 == 0 ? VELMORA_FIXTURE_SYNTH : VELMORA_FIXTURE_MONO, slot,
                     "s" + juce::String (slot));

    // One note per string, each on its string's channel (midi_channel 1: strings on 1..6).
    juce::MidiBuffer midi;
    for (int string = 0; string < 6; ++string)
        midi.addEvent (juce::MidiMessage::noteOn (string + 1, 40 + 5 * string, (juce::uint8)100), 100 * (string + 1));

    juce::AudioBuffer<float> out (2, 1024);
    processor.renderHostedInstruments (out, midi);
    EXPECT_EQ (out.getSample (0, 99), 0.0f);
    // In host_mode 0 only the main instrument plays. Its gate opens at the first note, at 100,
    // giving the default 0.25 on the left and 0.5 on the right, and the string fixtures add
    // nothing.
    EXPECT_EQ (out.getSample (0, 100), 0.25f) << "the main instrument hears every note";
    EXPECT_EQ (out.getSample (1, 100), 0.5f);

    setParameter (processor, "host_mode", 1.0f);
    processor.renderHostedInstruments (out, midi);
    // Each string's gate opens at its own note: stereo fixtures give 0.25 / 0.5, mono ones 0.25
    // on both channels.
    for (int string = 0; string < 6; ++string)
    {
        // Expected mix at each string's note: every open gate adds 0.25 on the left, and on the
        // right 0.5 for an even (stereo) slot or 0.25 for an odd (mono) one. For string 2 at
        // sample 300 that is 0.75 left and 1.25 right.
        float left = 0.0f, right = 0.0f;
        for (int s = 0; s <= string; ++s)
        {
            left += 0.25f;
            right += s % 2 == 0 ? 0.5f : 0.25f;
        }
        const int sample = 100 * (string + 1);
        EXPECT_FLOAT_EQ (out.getSample (0, sample), left) << "string " << string;
        EXPECT_FLOAT_EQ (out.getSample (1, sample), right) << "string " << string;
        // One sample earlier the current string's gate is still shut; for string 0 this also
        // proves the main instrument no longer plays.
        EXPECT_FLOAT_EQ (out.getSample (0, sample - 1), left - 0.25f) << "string " << string;
    }
}

// A note-on or note-off as (sample, status, note), from the processor's output or the MIDI log.
using Note = std::tuple<juce::int64, int, int>;

// Keeps three-byte messages whose status is 0x8n or 0x9n, note-off or note-on, on the given
// 1-based channel, or on any channel when channel is 0.
std::vector<Note> notesSent (const std::vector<velmora::test::SentMessage>& sent, int channel)
{
    std::vector<Note> notes;
    for (const auto& m : sent)
        if (m.bytes.size() == 3 && (m.bytes[0] & 0xe0) == 0x80 && (channel == 0 || (m.bytes[0] & 0x0f) + 1 == channel))
            notes.emplace_back (m.at, m.bytes[0], m.bytes[1]);
    return notes;
}

// Parses log lines of tag, sample and three hex bytes, keeping only the note messages for the
// given tag so they compare directly with notesSent.
std::vector<Note> notesLogged (const juce::File& log, const juce::String& tag)
{
    std::vector<Note> notes;
    juce::StringArray lines;
    lines.addLines (log.loadFileAsString());
    for (const auto& line : lines)
    {
        const auto fields = juce::StringArray::fromTokens (line, " ", "");
        if (fields.size() == 5 && fields[0] == tag && (fields[2].getHexValue32() & 0xe0) == 0x80)
            notes.emplace_back (fields[1].getLargeIntValue(), fields[2].getHexValue32(), fields[3].getHexValue32());
    }
    return notes;
}

// Velmora MIDI playing its starting song: the main instrument hears every note it sends, each
// string instrument exactly its own string's notes, at the samples they were sent, and their
// audio comes out.
TEST (HostedFixture, TheStartingSongReachesTheHostedInstruments)
{
    for (int hostMode : {0, 1})
    {
        // A fresh log per host mode; its path goes into the environment before any fixture is
        // loaded and is removed after the run.
        const auto log = juce::File::createTempFile ("midi.log");
        ::setenv ("VELMORA_FIXTURE_MIDI_LOG", log.getFullPathName().toRawUTF8(), 1);

        VelmoraProcessor processor;
        velmora::test::setParameter (processor, "sync", 0.0f);
        velmora::test::setParameter (processor, "bpm", 120.0f);
        velmora::test::setParameter (processor, "midi_mode", 1.0f);
        velmora::test::setParameter (processor, "host_mode", (float)hostMode);
        velmora::test::prepare (processor);
        if (hostMode == 0)
            loadFixture (processor, VELMORA_FIXTURE_SYNTH, mainSlot, "main");
        else
            for (int string = 0; string < 6; ++string)
                loadFixture (processor, VELMORA_FIXTURE_SYNTH, string, "s" + juce::String (string));
        velmora::test::setParameter (processor, "play", 1.0f);

        velmora::test::ProcessorDriver driver (processor);
        std::vector<velmora::test::SentMessage> sent;
        float loudest = 0.0f;
        // 750 blocks of 512 samples, eight seconds at 48000 Hz, in which the song must send more
        // than 20 note messages.
        for (int block = 0; block < 48000 * 8 / 512; ++block)
        {
            driver.block (512, &sent);
            loudest = std::max (loudest, driver.audio.getMagnitude (0, 0, 512));
        }
        ::unsetenv ("VELMORA_FIXTURE_MIDI_LOG");

        const auto all = notesSent (sent, 0);
        ASSERT_GT (all.size(), 20u) << "the song plays";
        if (hostMode == 0)
        {
            EXPECT_EQ (notesLogged (log, "main"), all);
        }
        else
        {
            for (int string = 0; string < 6; ++string)
            {
                const auto own = notesSent (sent, string + 1);
                EXPECT_FALSE (own.empty()) << "string " << string;
                EXPECT_EQ (notesLogged (log, "s" + juce::String (string)), own) << "string " << string;
            }
        }
        // At least one gate must have opened on the left channel, reaching the default level 0.25.
        EXPECT_GE (loudest, 0.25f) << "host_mode " << hostMode;
        log.deleteFile();
    }
}

TEST (HostedFixture, LatencyOfTheSlowestStringIsReportedAndTheOthersDelayed)
{
    Rig rig;
    auto& processor = rig.processor;
    setParameter (processor, "host_mode", 1.0f);
    loadFixture (processor, VELMORA_FIXTURE_SYNTH, 0, "fast", 0);
    loadFixture (processor, VELMORA_FIXTURE_SYNTH, 1, "slow", 300);
    // Slot 0 has no latency and slot 1 has 300; the processor reports the larger.
    EXPECT_EQ (processor.getLatencySamples(), 300);

    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8)100), 10);
    midi.addEvent (juce::MidiMessage::noteOn (2, 45, (juce::uint8)100), 10);
    juce::AudioBuffer<float> out (2, 512);
    processor.renderHostedInstruments (out, midi);
    // The fast string is delayed to match the slow one, so both notes at 10 open their gates at
    // 310 and their two 0.25 levels sum to 0.5.
    EXPECT_EQ (out.getSample (0, 309), 0.0f);
    EXPECT_FLOAT_EQ (out.getSample (0, 310), 0.5f) << "both gates open together, 300 samples late";
}

TEST (HostedFixture, AStateRoundTripBringsTheInstrumentsBack)
{
    juce::ValueTree saved;
    {
        Rig rig;
        loadFixture (rig.processor, VELMORA_FIXTURE_SYNTH, mainSlot, "main");
        loadFixture (rig.processor, VELMORA_FIXTURE_MONO, 1, "string1", 64);
        loadFixture (rig.processor, VELMORA_FIXTURE_SYNTH, 4, "string4");
        // Saved while the rig is alive; the tree outlives the rig and is restored into a fresh
        // one.
        saved = savedHostedState (rig.processor);
    }
    ASSERT_TRUE (saved.getChildWithName ("HOSTED").isValid());
    // HOSTED holds the main slot and HOSTED6 one child per loaded string, named S plus the slot
    // index, with the bundle's full path in file; empty strings get no child.
    const auto strings = saved.getChildWithName ("HOSTED6");
    ASSERT_EQ (strings.getNumChildren(), 2);
    EXPECT_EQ (strings.getChild (0).getType().toString(), "S1");
    EXPECT_EQ (strings.getChild (1).getType().toString(), "S4");
    EXPECT_EQ (strings.getChild (0)["file"].toString(), juce::File (VELMORA_FIXTURE_MONO).getFullPathName());

    Rig restored;
    restored.processor.restoreHostedState (saved);
    EXPECT_EQ (tagOf (restored.processor, mainSlot), "main");
    EXPECT_EQ (tagOf (restored.processor, 1), "string1");
    EXPECT_EQ (tagOf (restored.processor, 4), "string4");
    // Slot 0 was empty when saved and stays empty.
    EXPECT_FALSE (restored.processor.hostedInstruments().isLoaded (0));
    setParameter (restored.processor, "host_mode", 1.0f);
    // Latency is recomputed after switching to strings, which gives the mono string's 64.
    restored.processor.updateHostedLatency();
    EXPECT_EQ (restored.processor.getLatencySamples(), 64);
    // Saving the restored processor again reproduces the string section exactly.
    EXPECT_EQ (xmlOf (savedHostedState (restored.processor).getChildWithName ("HOSTED6")), xmlOf (strings));
}

TEST (HostedFixture, TheProcessorStateCarriesTheHostedInstruments)
{
    juce::MemoryBlock state;
    {
        Rig rig;
        loadFixture (rig.processor, VELMORA_FIXTURE_SYNTH, mainSlot, "main");
        loadFixture (rig.processor, VELMORA_FIXTURE_MONO, 5, "high_e");
        rig.processor.getStateInformation (state);
    }
    Rig restored;
    // An instrument loaded before the restore must be removed by it, since the saved state had
    // nothing in slot 2.
    loadFixture (restored.processor, VELMORA_FIXTURE_SYNTH, 2, "replaced by the restore");
    restored.processor.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    EXPECT_EQ (tagOf (restored.processor, mainSlot), "main");
    EXPECT_EQ (tagOf (restored.processor, 5), "high_e");
    EXPECT_FALSE (restored.processor.hostedInstruments().isLoaded (2));
}

TEST (HostedFixture, RestoredOffTheMessageThreadTheInstrumentsArriveThere)
{
    juce::ValueTree saved;
    {
        Rig rig;
        loadFixture (rig.processor, VELMORA_FIXTURE_SYNTH, 2, "late");
        saved = savedHostedState (rig.processor);
    }
    Rig restored;
    // The restore runs on a worker thread, and the instruments appear only once the message thread
    // dispatches its pending messages.
    std::thread ([&] { restored.processor.restoreHostedState (saved); }).join();
    EXPECT_FALSE (restored.processor.hostedInstruments().isLoaded (2));
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (tagOf (restored.processor, 2), "late");
}

TEST (HostedFixture, AnInstrumentThatIsNotThereKeepsItsSectionWhole)
{
    juce::ValueTree saved;
    {
        Rig rig;
        loadFixture (rig.processor, VELMORA_FIXTURE_SYNTH, mainSlot, "gone");
        saved = savedHostedState (rig.processor);
    }
    // The same project on a computer that has the plug-in elsewhere, under another name.
    auto section = saved.getChildWithName ("HOSTED");
    // The path now points to a bundle that does not exist, as on a machine where the plug-in lives
    // elsewhere.
    const auto movedAway = juce::File (VELMORA_FIXTURE_SYNTH).getSiblingFile ("Not Installed.vst3").getFullPathName();
    section.setProperty (
        "desc", section["desc"].toString().replace (juce::File (VELMORA_FIXTURE_SYNTH).getFullPathName(), movedAway),
        nullptr);
    section.setProperty ("file", movedAway, nullptr);
    const auto before = xmlOf (section);

    Rig restored;
    int changes = 0;
    restored.processor.onHostedChanged = [&] { ++changes; };
    restored.processor.restoreHostedState (saved);
    // The slot is marked missing but keeps the name from its saved description, and
    // onHostedChanged fires. Saving then writes the section back unchanged, so the project keeps
    // it.
    EXPECT_TRUE (restored.processor.hostedInstruments().isMissing (mainSlot));
    EXPECT_EQ (restored.processor.hostedSlotName (mainSlot), "Velmora Fixture Synth");
    EXPECT_GT (changes, 0);
    EXPECT_EQ (xmlOf (savedHostedState (restored.processor).getChildWithName ("HOSTED")), before);
}

TEST (HostedFixture, ADescriptionThatNoLongerFitsIsFoundAgainInItsFile)
{
    auto description = velmora::test::describeFixture (VELMORA_FIXTURE_SYNTH);
    // Changing both ids makes the description match no type in the bundle, so the restore has to
    // find the plug-in through its file.
    description.uniqueId += 1;
    description.deprecatedUid += 1;
    juce::ValueTree section ("HOSTED");
    section.setProperty ("desc", description.createXml()->toString(), nullptr);
    section.setProperty ("file", description.fileOrIdentifier, nullptr);
    section.setProperty ("state", "", nullptr);

    Rig rig;
    rig.processor.restoreMainSlot (section);
    // "fixture" is the tag the plug-in reports with no state, as the state property here is empty.
    EXPECT_EQ (tagOf (rig.processor, mainSlot), "fixture");
}

// What the editor refuses, a restore refuses too; and a state text that does not decode leaves
// the instrument at its defaults instead of allocating what its size prefix claims.
TEST (HostedFixture, HostileSectionsAreRefusedWithoutACrash)
{
    const auto sectionFor = [] (const char* bundle, const juce::String& state)
    {
        const auto description = velmora::test::describeFixture (bundle);
        juce::ValueTree section ("HOSTED");
        section.setProperty ("desc", description.createXml()->toString(), nullptr);
        section.setProperty ("file", description.fileOrIdentifier, nullptr);
        section.setProperty ("state", state, nullptr);
        return section;
    };

    struct Refused
    {
        const char* what;
        juce::ValueTree section;
    };
    // With an empty desc only the file path remains, and it must still be recognised as Velmora
    // MIDI.
    auto fileOnly = sectionFor (VELMORA_VST3_MIDI, "");
    fileOnly.setProperty ("desc", "", nullptr);
    const Refused refused[] = {
        {"Velmora MIDI itself", sectionFor (VELMORA_VST3_MIDI, "")},
        {"Velmora MIDI found through its file", fileOnly},
        {"an effect", sectionFor (VELMORA_FIXTURE_EFFECT, "")},
    };
    for (const auto& r : refused)
    {
        Rig rig;
        rig.processor.restoreMainSlot (r.section);
        EXPECT_TRUE (rig.processor.hostedInstruments().isMissing (mainSlot)) << r.what;
        // Each refused section stays missing and is written back exactly as given.
        EXPECT_EQ (xmlOf (savedHostedState (rig.processor).getChildWithName ("HOSTED")), xmlOf (r.section)) << r.what;
    }

    juce::MemoryBlock configured = velmora::test::hostedFixtureState ("configured");
    // MemoryBlock's Base64 text is a size, a dot and the data. Keeping only the data lets the
    // cases below pair it with a negative, huge or overflowing size, or drop the size by using
    // plain Base64.
    const auto payload = configured.toBase64Encoding().fromFirstOccurrenceOf (".", false, false);
    const juce::String undecodable[] = {"-8." + payload, "2147483647." + payload, "99999999999." + payload,
                                        juce::Base64::toBase64 (configured.getData(), configured.getSize())};
    for (const auto& text : undecodable)
    {
        Rig rig;
        rig.processor.restoreMainSlot (sectionFor (VELMORA_FIXTURE_SYNTH, text));
        // Each undecodable text still loads the instrument, with its default tag.
        EXPECT_EQ (tagOf (rig.processor, mainSlot), "fixture") << "loads with its defaults: " << text.substring (0, 20);
    }

    Rig rig;
    // The well-formed text restores the configured tag, so the failures above come from the text
    // alone.
    rig.processor.restoreMainSlot (sectionFor (VELMORA_FIXTURE_SYNTH, configured.toBase64Encoding()));
    EXPECT_EQ (tagOf (rig.processor, mainSlot), "configured");
}

TEST (HostedFixture, PreparingOffTheMessageThreadPausesItWhileInstrumentsArePrepared)
{
    Rig rig;
    loadFixture (rig.processor, VELMORA_FIXTURE_SYNTH, 3, "prepared");
    std::atomic<bool> done{false};
    std::thread host (
        [&]
        {
            // Preparing from a thread other than the message thread must still return a lock.
            auto lock = rig.processor.prepareHostedInstruments (44100.0, 2048);
            EXPECT_NE (lock, nullptr);
            done = true;
        });
    // The message thread keeps dispatching until the other thread finishes, since preparing from
    // off it pauses it while the instruments are prepared.
    while (!done)
        velmora::test::dispatchPendingMessages();
    host.join();
    // The new block size and sample rate must reach both the processor and the instance in slot 3.
    EXPECT_EQ (rig.processor.hostedBlockSize(), 2048);
    EXPECT_EQ (rig.processor.hostedInstruments().instanceOf (3)->getSampleRate(), 44100.0);
}
} // namespace
