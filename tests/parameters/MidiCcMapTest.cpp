/*
 * Checks a controller map that learns a MIDI controller number for each parameter, keeps the
 * bindings in a settings file and applies incoming controller values. Controller messages reach
 * the map from the processor's MIDI block through handleBlockMidi, or in plugin mode from device
 * inputs the map opens itself. Either way, they are only recorded. tick then commits a pending
 * learn, applies the last recorded value per controller and saves. The fixture gives each test its
 * own temporary folder and a shared fake device state that the tests change and send from. Other
 * tests cover merging with other instances sharing the file, limits on the file's size,
 * allocation-free receiving and a concurrent stress run.
 */
#include "parameters/MidiCcMap.h"
#include "support/AllocationCounter.h"
#include "support/FakeMidiInputs.h"
#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <sys/resource.h>
#include <thread>

namespace midiCcMapTest
{
using velmora::test::FakeDeviceState;
using velmora::test::FakeDevices;

namespace
{
// A processor with a small parameter list of its own; the map only needs ids and ranges.
class TestProcessor : public velmora::test::LayoutHost
{
public:
    // Without "res", "attack" moves from index 2 to index 1, the way an edition that lacks a
    // parameter would look.
    explicit TestProcessor (bool withRes = true) : LayoutHost (makeLayout (withRes)) {}

    static juce::AudioProcessorValueTreeState::ParameterLayout makeLayout (bool withRes)
    {
        juce::AudioProcessorValueTreeState::ParameterLayout layout;
        layout.add (std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID{"cutoff", 1}, "Cutoff", juce::NormalisableRange<float> (20.0f, 20000.0f), 1800.0f));
        if (withRes)
            layout.add (std::make_unique<juce::AudioParameterFloat> (
                juce::ParameterID{"res", 1}, "Res", juce::NormalisableRange<float> (0.0f, 100.0f), 25.0f));
        layout.add (std::make_unique<juce::AudioParameterFloat> (juce::ParameterID{"attack", 1}, "Attack",
                                                                 juce::NormalisableRange<float> (0.0f, 1000.0f), 8.0f));
        return layout;
    }

    // Returns the normalised 0..1 value, not the plain one.
    float value (const char* id) { return state.getParameter (id)->getValue(); }
};

// One controller message at sample 0, on channel 1 unless told otherwise.
juce::MidiBuffer controller (int number, int value, int channel = 1)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::controllerEvent (channel, number, value), 0);
    return midi;
}

class MidiCcMapTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Tests run in parallel processes: each needs a folder of its own.
        folder = juce::File::getSpecialLocation (juce::File::tempDirectory)
                     .getChildFile ("velmora-ccmap-" + juce::Uuid().toString());
        ASSERT_TRUE (folder.createDirectory());
        // The settings file sits below folders that do not exist yet.
        settings = folder.getChildFile ("Brenwick/Velmora/midimap.settings");
    }
    void TearDown() override { folder.deleteRecursively(); }

    std::unique_ptr<quorin::MidiCcMap> makeMap (TestProcessor& processor, bool plugin = false)
    {
        // The fake devices share `devices` with the test, which can add, remove, fail and send
        // from devices while the map runs.
        auto map = std::make_unique<quorin::MidiCcMap> (std::make_unique<FakeDevices> (devices));
        map->processor = &processor;
        map->settingsFile = settings;
        // True for a plugin, where the map opens device inputs of its own.
        map->opensOwnInputs = plugin;
        map->load();
        // Runs after load so that the taps can follow the device names the file holds.
        map->refreshTaps();
        return map;
    }

    void learn (quorin::MidiCcMap& map, const char* id, int number)
    {
        map.armLearn (id);
        // The learning message carries value 0, which lets tests check that it is not applied.
        map.handleBlockMidi (controller (number, 0));
        // The learn is committed and saved on the tick, not on receipt.
        map.tick();
    }

    juce::File folder, settings;
    std::shared_ptr<FakeDeviceState> devices = std::make_shared<FakeDeviceState>();
};

juce::String goldenText (const char* name)
{
    // Expected files live under the test data folder and are compared byte for byte.
    return juce::File (VELMORA_TEST_DATA_DIR).getChildFile ("parameters").getChildFile (name).loadFileAsString();
}

TEST_F (MidiCcMapTest, LearnCommitSaveReloadApply)
{
    devices->present.add ({"Knobs", "knobs-id"});
    TestProcessor processor;
    auto map = makeMap (processor, true);
    int changes = 0;
    map->onChange = [&] { ++changes; };

    // "res" through the processor's MIDI input, then "cutoff" from a knob on one of the map's
    // own devices: the file keeps parameter order and remembers the device.
    learn (*map, "res", 71);
    map->armLearn ("cutoff");
    // Three reports: the first learn's arm and commit, then this arm.
    EXPECT_EQ (changes, 3) << "arming and committing both report";
    devices->send ("knobs-id", 74, 0);
    // Index 0 is cutoff, in layout order: cutoff 0, res 1, attack 2.
    EXPECT_EQ (map->paramToCc[0], -1) << "nothing is committed before the tick";
    map->tick();
    EXPECT_EQ (changes, 4);
    EXPECT_EQ (map->paramToCc[0], 74);
    EXPECT_EQ (map->paramToCc[1], 71);
    EXPECT_EQ (map->learnTarget, -1);
    EXPECT_FLOAT_EQ (processor.value ("cutoff"), processor.state.getParameter ("cutoff")->convertTo0to1 (1800.0f))
        << "the learning message's value is not applied";
    // Parameters are written in layout order, and the device the knob came from is remembered.
    EXPECT_EQ (settings.loadFileAsString(), goldenText ("midimap-learned.settings"));

    TestProcessor reloadedProcessor;
    auto reloaded = makeMap (reloadedProcessor);
    EXPECT_EQ (reloaded->paramToCc[0], 74);
    EXPECT_EQ (reloaded->paramToCc[1], 71);
    EXPECT_EQ (reloaded->ccToParam[74], 0);
    // The device name survives the reload; the device id is not kept.
    EXPECT_EQ (reloaded->deviceNames, juce::StringArray ("Knobs"));

    struct Listener : juce::AudioProcessorListener
    {
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float value) override
        {
            changed.emplace_back (index, value);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
        std::vector<std::pair<int, float>> changed;
    } host;
    reloadedProcessor.addListener (&host);
    // Channel 9: a binding applies on any channel.
    reloaded->handleBlockMidi (controller (74, 127, 9));
    EXPECT_FLOAT_EQ (reloadedProcessor.value ("cutoff"),
                     processor.state.getParameter ("cutoff")->convertTo0to1 (1800.0f))
        << "values wait for the message thread";
    reloaded->tick();
    // Controller value 127 maps to the top of the range, 1.0.
    EXPECT_FLOAT_EQ (reloadedProcessor.value ("cutoff"), 1.0f);
    ASSERT_EQ (host.changed.size(), 1u);
    // The host hears one change, for parameter index 0.
    EXPECT_EQ (host.changed[0], std::make_pair (0, 1.0f));
    reloadedProcessor.removeListener (&host);
}

TEST_F (MidiCcMapTest, LearningMovesAControllerAndReplacesAParametersOldOne)
{
    TestProcessor processor;
    auto map = makeMap (processor);
    learn (*map, "cutoff", 74);
    // Learning a controller that is already bound takes it away from its old parameter.
    learn (*map, "res", 74);
    EXPECT_EQ (map->paramToCc[0], -1) << "CC 74 left cutoff";
    EXPECT_EQ (map->paramToCc[1], 74);
    // Learning a new controller for a bound parameter frees the old controller.
    learn (*map, "res", 20);
    EXPECT_EQ (map->paramToCc[1], 20);
    EXPECT_EQ (map->ccToParam[74], -1);
    EXPECT_EQ (map->ccToParam[20], 1);

    auto reloaded = makeMap (processor);
    // The file reproduces both moves.
    EXPECT_EQ (reloaded->paramToCc, map->paramToCc);
}

TEST_F (MidiCcMapTest, OnlyTheLastValueWithinATickIsApplied)
{
    TestProcessor processor;
    auto map = makeMap (processor);
    learn (*map, "attack", 10);
    map->handleBlockMidi (controller (10, 127));
    // 0x7F & 254 is 126. Both values arrive before one tick, and only the later one is applied,
    // 126 / 127.
    map->handleBlockMidi (controller (10, 0x7F & 254)); // 126
    map->tick();
    EXPECT_FLOAT_EQ (processor.value ("attack"), 126.0f / 127.0f);
    // Controller 11 is not bound, so nothing changes.
    map->handleBlockMidi (controller (11, 0)); // unmapped
    map->tick();
    EXPECT_FLOAT_EQ (processor.value ("attack"), 126.0f / 127.0f);
}

TEST_F (MidiCcMapTest, LoadIgnoresWhatItCannotUse)
{
    settings.create();
    // The root element's name is not checked. Numbers outside 0..127, unknown ids, a missing n and
    // elements other than cc are skipped. Repeated tap devices collapse into one, and a tap
    // without a device is dropped.
    settings.replaceWithText (R"(<?xml version="1.0"?>
<Whatever>
  <cc param="cutoff" n="128"/>
  <cc param="res" n="-3"/>
  <cc param="nope" n="5"/>
  <cc param="attack"/>
  <cc param="cutoff" n="30"/>
  <cc param="cutoff" n="31"/>
  <other param="res" n="9"/>
  <tap device="Keys"/>
  <tap device="Keys"/>
  <tap/>
</Whatever>)");
    TestProcessor processor;
    auto map = makeMap (processor);
    EXPECT_EQ (map->paramToCc[0], 31) << "a later entry for the same parameter wins";
    // res stays unbound: its cc entry is out of range, and the `other` element is not read.
    EXPECT_EQ (map->paramToCc[1], -1);
    // attack stays unbound because its entry has no n.
    EXPECT_EQ (map->paramToCc[2], -1);
    EXPECT_EQ (map->deviceNames, juce::StringArray ("Keys"));

    // A file that does not parse empties the map instead of keeping the previous bindings.
    settings.replaceWithText ("not xml <<<");
    map->load();
    EXPECT_EQ (map->paramToCc[0], -1);
    EXPECT_TRUE (map->deviceNames.isEmpty());
}

// The process's peak resident memory in kilobytes.
long peakResidentKb()
{
    rusage usage{};
    getrusage (RUSAGE_SELF, &usage);
    // On Linux ru_maxrss is in kilobytes.
    return usage.ru_maxrss;
}

// A map file is read only up to 1 MiB: a longer one, or a link to an endless device, is a broken
// file (an empty map, and replaced by the map's own bindings on the next save) and never fills
// memory.
TEST_F (MidiCcMapTest, AFileLongerThanOneMebibyteOrEndlessIsBroken)
{
    // 1 MiB is 1048576 bytes.
    constexpr int limit = 1024 * 1024;
    // A valid map padded with whitespace inside the root to exactly the given length.
    const auto paddedMap = [] (int length)
    {
        const juce::String head = "<?xml version=\"1.0\"?>\n<QuorinMidiMap><cc param=\"res\" n=\"71\"/>";
        const juce::String tail = "</QuorinMidiMap>";
        // The padding fills exactly what the head and tail leave. The text is ASCII, so the
        // character count equals the byte count.
        return head + juce::String::repeatedString (" ", length - head.length() - tail.length()) + tail;
    };

    TestProcessor processor;
    settings.create();
    // Written as 8-bit text with no byte-order mark and no line-ending conversion, so the file's
    // size equals the string's length.
    ASSERT_TRUE (settings.replaceWithText (paddedMap (limit), false, false, nullptr));
    ASSERT_EQ (settings.getSize(), limit);
    EXPECT_EQ (makeMap (processor)->paramToCc[1], 71) << "a file of exactly 1 MiB still loads";

    ASSERT_TRUE (settings.replaceWithText (paddedMap (limit + 1), false, false, nullptr));
    ASSERT_EQ (settings.getSize(), limit + 1);
    auto map = makeMap (processor);
    EXPECT_EQ (map->paramToCc[1], -1);
    learn (*map, "cutoff", 74);
    // The res binding from the long file is lost: the save writes only the map's own bindings.
    EXPECT_LT (settings.getSize(), 1024) << "the long file is replaced by the map's own bindings";
    auto reloaded = makeMap (processor);
    EXPECT_EQ (reloaded->paramToCc[0], 74);
    EXPECT_EQ (reloaded->paramToCc[1], -1);

    ASSERT_TRUE (settings.deleteFile());
    // A link to /dev/zero gives a file that never ends.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (settings, true));
    const long before = peakResidentKb();
    auto endless = makeMap (processor);
    // Reading must grow peak memory by under 64 MiB (64 × 1024 kilobytes).
    EXPECT_LT (peakResidentKb() - before, 64 * 1024) << "kilobytes";
    for (int j = 0; j < 3; ++j)
        EXPECT_EQ (endless->paramToCc[static_cast<size_t> (j)], -1);
    learn (*endless, "attack", 10);
    // The save replaces the link with a plain file instead of writing through it.
    EXPECT_FALSE (settings.isSymbolicLink());
    // Attack is index 2 in the full layout.
    EXPECT_EQ (makeMap (processor)->paramToCc[2], 10);
}

TEST_F (MidiCcMapTest, UnknownIdsAndOutOfRangeNumbersAreIgnored)
{
    TestProcessor processor;
    auto map = makeMap (processor);
    map->armLearn ("no_such_parameter");
    EXPECT_EQ (map->learnTarget, -1);
    // Both indices lie outside the parameter list: nothing changes and no file is written.
    map->clearMapping (-1);
    map->clearMapping (512);
    EXPECT_FALSE (settings.exists());

    // Without a processor no id can be resolved, so arming does nothing.
    map->processor = nullptr;
    map->armLearn ("cutoff");
    EXPECT_EQ (map->learnTarget, -1) << "not wired up yet";
}

TEST_F (MidiCcMapTest, ClearingTakesBindingsOutOfTheFile)
{
    TestProcessor processor;
    auto map = makeMap (processor);
    learn (*map, "cutoff", 74);
    learn (*map, "res", 71);
    map->armLearn ("cutoff");
    map->clearMapping (0);
    // Clearing the armed parameter disarms it, and the file is updated at once.
    EXPECT_EQ (map->learnTarget, -1) << "clearing the armed parameter disarms it";
    EXPECT_EQ (makeMap (processor)->paramToCc[0], -1);
    EXPECT_EQ (makeMap (processor)->paramToCc[1], 71);

    map->clearAllMappings();
    // clearAllMappings also takes every binding out of the file and out of the controller table.
    auto reloaded = makeMap (processor);
    EXPECT_EQ (reloaded->paramToCc[1], -1);
    EXPECT_EQ (map->ccToParam[71], -1);
}

TEST_F (MidiCcMapTest, TwoInstancesSharingTheFileKeepEachOthersBindings)
{
    // Bindings in the file are keyed by parameter id. `otherEdition` has attack at index 1, while
    // a full layout has it at index 2.
    TestProcessor first, second;
    TestProcessor otherEdition (false); // has no "res"
    auto a = makeMap (first);
    auto b = makeMap (second);
    auto c = makeMap (otherEdition);

    learn (*a, "cutoff", 74);
    learn (*b, "res", 71);
    // Each save merges with what the other instances wrote before.
    learn (*c, "attack", 10);

    TestProcessor fresh;
    auto reloaded = makeMap (fresh);
    EXPECT_EQ (reloaded->paramToCc[0], 74);
    // c's save keeps b's binding for "res" even though c has no such parameter.
    EXPECT_EQ (reloaded->paramToCc[1], 71) << "an instance that has no such parameter keeps its binding";
    EXPECT_EQ (reloaded->paramToCc[2], 10);

    // Clearing in one instance removes only that binding from the shared file.
    a->clearMapping (0);
    reloaded->load();
    EXPECT_EQ (reloaded->paramToCc[0], -1);
    EXPECT_EQ (reloaded->paramToCc[1], 71);
    EXPECT_EQ (reloaded->paramToCc[2], 10);

    // A controller taken by one instance is taken away from whatever held it in the file.
    learn (*b, "attack", 71);
    reloaded->load();
    EXPECT_EQ (reloaded->paramToCc[1], -1);
    EXPECT_EQ (reloaded->paramToCc[2], 71);
}

TEST_F (MidiCcMapTest, PluginOpensItsOwnInputsOnlyWhileLearningOrForLearntDevices)
{
    devices->present.add ({"Keys", "keys-id"});
    devices->present.add ({"Knobs", "knobs-id"});
    devices->present.add ({"Clock", "clock-id"});
    TestProcessor processor;
    auto map = makeMap (processor, true);
    // Excluded devices are never opened.
    map->excludeDevice ("clock-id");
    EXPECT_TRUE (devices->open.empty()) << "no device was learnt yet";

    map->armLearn ("cutoff");
    // Arming opens every present device that is not excluded.
    EXPECT_EQ (devices->openIds(), juce::StringArray ("keys-id", "knobs-id")) << "every device but the clock";
    devices->send ("knobs-id", 20, 64);
    map->tick();
    EXPECT_EQ (map->paramToCc[0], 20);
    map->tick();
    // The tick after the commit closes every device but the learnt one.
    EXPECT_EQ (devices->openIds(), juce::StringArray ("knobs-id")) << "only the learnt device stays open";

    devices->send ("knobs-id", 20, 127);
    map->tick();
    EXPECT_FLOAT_EQ (processor.value ("cutoff"), 1.0f);

    // Unplugged and plugged in again: picked up by the periodic rescan.
    devices->present.remove (1);
    // Device presence is only rescanned every kRefreshTicks ticks.
    for (int i = 0; i < quorin::MidiCcMap::kRefreshTicks; ++i)
        map->tick();
    EXPECT_TRUE (devices->open.empty());
    devices->present.add ({"Knobs", "knobs-id-2"});
    for (int i = 0; i < quorin::MidiCcMap::kRefreshTicks; ++i)
        map->tick();
    // The device comes back with a new id but the same name and is opened again, so learnt devices
    // are matched by name.
    EXPECT_EQ (devices->openIds(), juce::StringArray ("knobs-id-2"));

    // Chosen as the clock input: closed at once and kept closed. A device that fails to open
    // is skipped silently.
    map->excludeDevice ("knobs-id-2");
    EXPECT_TRUE (devices->open.empty());
    devices->failing.add ("keys-id");
    map->armLearn ("res");
    EXPECT_EQ (devices->openIds(), juce::StringArray ("clock-id"));
    // A device that fails to open leaves no tap behind.
    EXPECT_EQ (map->taps.size(), 1);
}

TEST_F (MidiCcMapTest, StandaloneOpensNoDeviceAndLearnsThroughItsMidiInput)
{
    devices->present.add ({"Keys", "keys-id"});
    TestProcessor processor;
    auto map = makeMap (processor, false);
    map->armLearn ("res");
    map->tick();
    // Standalone mode opens no device, even while learning.
    EXPECT_TRUE (devices->open.empty());
    map->handleBlockMidi (controller (7, 3));
    map->tick();
    EXPECT_EQ (map->paramToCc[1], 7);
}

TEST_F (MidiCcMapTest, WithoutADataFolderNothingIsReadOrWritten)
{
    TestProcessor processor;
    auto map = makeMap (processor);
    // An empty file path turns off reading and writing for this map.
    map->settingsFile = juce::File();
    const auto here = juce::File::getCurrentWorkingDirectory().getChildFile (quorin::MidiCcMap::kSettingsFileName);
    const bool existedBefore = here.exists();
    learn (*map, "cutoff", 74);
    EXPECT_EQ (map->paramToCc[0], 74) << "learning still works for this session";
    map->clearAllMappings();
    // Nothing may fall back to a file in the working directory.
    EXPECT_EQ (here.exists(), existedBefore);
    EXPECT_FALSE (settings.exists());
}

TEST_F (MidiCcMapTest, ReceivingAllocatesNothing)
{
    devices->present.add ({"Knobs", "knobs-id"});
    TestProcessor processor;
    auto map = makeMap (processor, true);
    learn (*map, "cutoff", 74);
    // Arming res keeps the learning path live during the measured calls as well.
    map->armLearn ("res");
    const auto midi = controller (74, 100);
    const auto message = juce::MidiMessage::controllerEvent (1, 74, 90);
    // Open taps are keyed by device id. This one is the knob device's input callback.
    auto* tap = devices->open["knobs-id"];
    // Counts allocations from here to the end of the test, so only the two receive calls are
    // measured.
    velmora::test::AllocationCounter allocations;
    map->handleBlockMidi (midi);
    tap->handleIncomingMidiMessage (nullptr, message);
    EXPECT_EQ (allocations.count(), 0);
}

TEST (MidiCcMapStress, ControllersFromAnotherThreadWhileTheTimerApplies)
{
    TestProcessor processor;
    // No settings file is set, so this test reads and writes no file.
    quorin::MidiCcMap map (std::make_unique<FakeDevices> (std::make_shared<FakeDeviceState>()));
    map.processor = &processor;
    map.paramToCc[0] = 74;
    // Derives the controller-to-parameter table from paramToCc, which is set by hand here.
    map.rebuildCcTable();

    std::atomic<bool> done{false};
    std::thread audio (
        [&]
        {
            // Runs the full range of values while the main thread keeps applying.
            for (int i = 0; i < 20000; ++i)
                map.handleBlockMidi (controller (74, i % 128));
            map.handleBlockMidi (controller (74, 127));
            done = true;
        });
    // Ticks run concurrently with the audio thread until it finishes.
    while (!done)
        map.tick();
    audio.join();
    // A last tick after the join picks up the final 127 in case it arrived after the loop's last
    // tick.
    map.tick();
    EXPECT_FLOAT_EQ (processor.value ("cutoff"), 1.0f) << "the last value is applied";
}
} // namespace
} // namespace midiCcMapTest
