/*
 * Tests for VelmoraProcessor: its identity and accepted bus layout, what it holds right after
 * construction under different wrappers, its parameter cache, its undo history, the state sections
 * it writes, and two thread stress tests. Small helpers read plain parameter values and count
 * top-level sections of the parameter state tree. The undo fixture gives the processor a clock
 * that returns a field the tests set, so whether edits merge by time depends only on the numbers
 * each test writes. The stress tests publish or edit on the test thread while a second thread
 * takes or reads the results, and they judge only what the processor shows once both threads have
 * finished.
 */
#include "processor/VelmoraProcessor.h"
#include "parameters/FmVoiceData.h"
#include "processor/ChordVoicing.h"
#include "processor/Edition.h"

#include <gtest/gtest.h>

#include <memory>
#include <thread>

namespace
{
// One candidate main output layout, paired with whether checkBusesLayoutSupported must accept it.
struct BusCase
{
    juce::AudioChannelSet output;
    bool supported;
};

// The framework's wrappers announce themselves before they construct the processor.
std::unique_ptr<VelmoraProcessor> makeProcessor (juce::AudioProcessor::WrapperType wrapper)
{
    // The framework's processor constructor reads the wrapper type announced here. Resetting it
    // afterwards to Undefined keeps processors made later, in other tests, from taking on this
    // wrapper.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<VelmoraProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

// Returns the plain, not the normalised, value. The pointer is dereferenced without a check, so
// the id must exist in the layout of the edition being built.
float plainValue (VelmoraProcessor& processor, const char* id)
{
    return processor.parameters.getRawParameterValue (id)->load();
}

// Counts the top-level children of the state tree with the given type, so a test can show that a
// section is replaced rather than added a second time.
int sectionCount (VelmoraProcessor& processor, const char* type)
{
    int count = 0;
    for (const auto& child : processor.parameters.state)
        count += child.hasType (type) ? 1 : 0;
    return count;
}

TEST (VelmoraProcessorFramework, ReportsTheEditionsIdentity)
{
    VelmoraProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String (velmora::editionName));
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 3.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    // An index past the single program also yields an empty name rather than failing.
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_EQ (processor.producesMidi(), velmora::isMidiEdition);
    EXPECT_TRUE (processor.hasEditor());
    // A fatal assert, because getBus (false, 0) below needs that bus to exist.
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (VelmoraProcessorFramework, AcceptsOnlyAStereoMainOutput)
{
    VelmoraProcessor processor;
    // Stereo is the only layout accepted; a disabled output is rejected like mono and 5.1.
    const BusCase cases[] = {
        {juce::AudioChannelSet::stereo(), true},
        {juce::AudioChannelSet::mono(), false},
        {juce::AudioChannelSet::create5point1(), false},
        {juce::AudioChannelSet::disabled(), false},
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        // The layout's description goes into the failure message, so a failing case names itself.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }
}

// A wrapper, paired with the plain "sync" value the processor must start with under it.
struct WrapperCase
{
    juce::AudioProcessor::WrapperType wrapper;
    float sync;
};

TEST (VelmoraProcessorConstruction, StartsAsPlugInAndAsStandalone)
{
    // The plug-in starts with sync at 2 and the standalone application at 0.
    const WrapperCase cases[] = {
        {juce::AudioProcessor::wrapperType_VST3, 2.0f},
        {juce::AudioProcessor::wrapperType_Standalone, 0.0f},
    };
    for (const auto& c : cases)
    {
        const auto processor = makeProcessor (c.wrapper);
        SCOPED_TRACE (juce::AudioProcessor::getWrapperTypeDescription (c.wrapper));
        EXPECT_EQ (processor->isStandalone(), c.wrapper == juce::AudioProcessor::wrapperType_Standalone);
        EXPECT_EQ (processor->getName(), juce::String (velmora::editionName));
        EXPECT_EQ (processor->getBus (false, 0)->getName(), "Output");
        EXPECT_EQ (plainValue (*processor, "sync"), c.sync);
        EXPECT_TRUE (processor->history().undoSteps().empty());
        EXPECT_EQ (processor->parameters.state.getType().toString(), "PARAMETERS");

        EXPECT_EQ (processor->ccMap.processor, processor.get());
        // The CC map opens MIDI inputs of its own exactly when the processor is not standalone.
        EXPECT_EQ (processor->ccMap.opensOwnInputs, !processor->isStandalone());
        EXPECT_TRUE (processor->ccMap.timer.isTimerRunning());
        EXPECT_EQ (processor->ccMap.settingsFile, quorin::MidiCcMap::defaultSettingsFile());
        // The macro engine and the modulation must point at this processor's own parameters and
        // modulation.
        EXPECT_EQ (processor->macroEngine.parameters, &processor->parameters);
        EXPECT_EQ (processor->macroEngine.modulation, &processor->modulation);
        EXPECT_TRUE (processor->macroEngine.isTimerRunning());
        EXPECT_EQ (processor->modulation.parameters, &processor->parameters);
    }
}

TEST (VelmoraProcessorConstruction, StartsWithTheInitFmVoiceInABankNamedInit)
{
    VelmoraProcessor processor;
    velmora::FmVoiceData init;
    velmora::makeInitFmVoice (init);
    // The current FM voice, the first bank slot and a freshly made INIT voice must compare equal
    // byte for byte.
    EXPECT_EQ (processor.fmVoice.current(), init);
    EXPECT_EQ (processor.fmBank.voices[0], init);
    EXPECT_EQ (processor.fmBank.count, 1);
    EXPECT_EQ (processor.fmBank.name, "init");
    EXPECT_EQ (processor.fmBank.sysex.getSize(), 0u);
    // The layout's FM defaults match the INIT voice.
    EXPECT_EQ (plainValue (processor, "dx_algo"), init[velmora::FmVoiceData::kAlgorithm] + 1);
}

TEST (VelmoraProcessorFm, SyncsAlgorithmFeedbackAndLevelsIntoTheParameters)
{
    VelmoraProcessor processor;
    velmora::FmVoiceData voice;
    velmora::makeInitFmVoice (voice);
    // The algorithm byte is zero-based, while the parameter shows it one higher: byte 31 is read
    // back below as 32.
    voice[velmora::FmVoiceData::kAlgorithm] = 31;
    voice[velmora::FmVoiceData::kFeedback] = 2;
    // Output levels are set to 10 * op + 5, so operator 0 gets 5 and operator 5 gets 55, read back
    // as dx_op1 and dx_op6.
    for (int op = 0; op < 6; ++op)
        voice[(size_t)(velmora::FmVoiceData::operatorOffset (op) + velmora::FmVoiceData::kOpOutputLevel)] =
            (std::uint8_t) (10 * op + 5);
    processor.syncFmParameters (voice);
    EXPECT_EQ (plainValue (processor, "dx_algo"), 32.0f);
    EXPECT_EQ (plainValue (processor, "dx_fb"), 2.0f);
    EXPECT_EQ (plainValue (processor, "dx_op1"), 5.0f);
    EXPECT_EQ (plainValue (processor, "dx_op6"), 55.0f);

    const int changes = processor.fmVoice.changeCount();
    // The test expects 200 to be stored as 127, and operator 0 with byte 16 to land at index 121
    // of the voice.
    processor.setFmVoiceByte (0, 16, 200);
    EXPECT_EQ (processor.fmVoice.current()[121], 127);
    processor.setFmVoiceByte (6, 0, 50);
    // Across the two calls since the count was taken, the change count rises by exactly one.
    EXPECT_EQ (processor.fmVoice.changeCount(), changes + 1);
}

TEST (VelmoraProcessorConstruction, StartsWithTheSongCAminorFG)
{
    VelmoraProcessor processor;
    const auto& song = processor.editorStream;
    // A fatal assert, because the loop below indexes four blocks.
    ASSERT_EQ (song.count, 4);
    EXPECT_EQ (song.loop, 1);
    // Roots are pitch classes in semitones above C: 0, 9, 5 and 7 are C, A, F and G. Only the
    // second block carries a colour other than 0.
    const int roots[] = {0, 9, 5, 7};
    const int colours[] = {0, 8, 0, 0};
    for (int i = 0; i < 4; ++i)
    {
        velmora::Block expected;
        expected.chord.root = (std::int8_t)roots[i];
        expected.chord.colour = (std::int8_t)colours[i];
        expected.chord.shape = 5;
        // Each expected block is voiced the same way the processor's own song must have been, and
        // that voicing must succeed.
        ASSERT_TRUE (velmora::voiceBlock (expected));
        EXPECT_EQ (song.blocks[(size_t)i], expected) << "block " << i;
    }
    // Before any publish, the stream the audio side plays already equals the one being edited.
    EXPECT_EQ (processor.playingStream(), song);
    EXPECT_FLOAT_EQ (song.totalBeats(), 16.0f);
}

TEST (VelmoraProcessorConstruction, StartsWithTheForwardRoll)
{
    VelmoraProcessor processor;
    const auto roll = processor.currentRoll();
    EXPECT_EQ (roll.name, "Forward Roll");
    EXPECT_FALSE (roll.user);
    // The built-in roll's eight steps and fingers, in order.
    const std::array<std::uint8_t, 8> steps{4, 8, 16, 1, 8, 16, 2, 16};
    const std::array<char, 8> fingers{'T', 'I', 'M', 'T', 'I', 'M', 'T', 'M'};
    EXPECT_EQ (roll.roll.steps, steps);
    EXPECT_EQ (roll.roll.fingers, fingers);
    EXPECT_EQ (roll.roll.len, 8);
    // The audio thread reads its own atomic copy of the steps, which must match the roll from the
    // start.
    for (size_t i = 0; i < steps.size(); ++i)
        EXPECT_EQ (processor.audioRollSteps[i].load(), steps[i]);
    EXPECT_EQ (processor.audioRollLength.load(), 8);
}

TEST (VelmoraProcessorConstruction, StartsWithQuietPublishedState)
{
    VelmoraProcessor processor;
    EXPECT_FALSE (processor.stopPressed.load());
    EXPECT_EQ (processor.locateRequest.load(), -1.0);
    EXPECT_EQ (processor.shownBpm.load(), 120.0);
    EXPECT_EQ (processor.sampleCounter.load(), 0);
    for (int s = 0; s < 6; ++s)
    {
        EXPECT_EQ (processor.lastNoteSample[(size_t)s].load(), -1);
        EXPECT_EQ (processor.monitorNote[(size_t)s].load(), -1);
        EXPECT_EQ (processor.monitorVelocity[(size_t)s].load(), 0);
    }
}

// Visits every id the cache knows. Each cached pointer must be the tree's own pointer for that id,
// and null exactly where the layout lacks it.
TEST (VelmoraProcessorConstruction, CachesAPointerExactlyForEveryIdOfTheLayout)
{
    VelmoraProcessor processor;
    int cached = 0, missing = 0;
    processor.parameterCache().forEach (
        [&] (const juce::String& id, const velmora::ParameterCache::Raw* raw)
        {
            EXPECT_EQ (raw, processor.parameters.getRawParameterValue (id)) << id;
            (raw != nullptr ? cached : missing) += 1;
        });
    // Only the eight MIDI output and hosting parameters are absent, and only from the instrument edition.
    EXPECT_EQ (missing, velmora::isMidiEdition ? 0 : 8);
    // The cache covers 250 ids in all: 190 + 6 * 10.
    EXPECT_EQ (cached + missing, 190 + 6 * 10);
    const auto& cache = processor.parameterCache();
    // These two pointers exist only in the MIDI edition.
    EXPECT_EQ (cache.hostMode != nullptr, velmora::isMidiEdition);
    EXPECT_EQ (cache.midiLife != nullptr, velmora::isMidiEdition);
    EXPECT_NE (cache.strings[5].oscARelease, nullptr);
}

TEST (VelmoraProcessorConstruction, HostModeFollowsTheParameterWhereItExists)
{
    VelmoraProcessor processor;
    EXPECT_EQ (processor.hostMode(), 0);
    if (auto* raw = processor.parameters.getRawParameterValue ("host_mode"))
    {
        // The threshold is 0.5: 0.49 and -3 give mode 0, while 0.5, 1 and 7 give mode 1. The block
        // runs only where a host_mode parameter exists.
        const std::pair<float, int> cases[] = {{0.49f, 0}, {0.5f, 1}, {1.0f, 1}, {7.0f, 1}, {-3.0f, 0}};
        for (const auto& [value, mode] : cases)
        {
            raw->store (value);
            EXPECT_EQ (processor.hostMode(), mode) << value;
        }
    }
}

//==============================================================================
class VelmoraProcessorUndo : public ::testing::Test
{
protected:
    // The clock is installed before any edit, so each recorded step takes its time from now and
    // never from real time.
    VelmoraProcessorUndo()
    {
        processor.setClock ([this] { return now; });
    }

    // Removes block 0 at the given time and publishes. As the first test shows, the publish hands
    // the stream over, rewrites the STREAM section and records a step.
    void removeFirstBlock (double atMs)
    {
        now = atMs;
        velmora::removeBlock (processor.editorStream, 0);
        processor.publishStream();
    }

    // Wraps one parameter change in a begin/end gesture. The plain value is converted to the
    // normalised range the host call takes.
    void moveInGesture (const char* id, float plain)
    {
        auto* parameter = processor.parameters.getParameter (id);
        parameter->beginChangeGesture();
        parameter->setValueNotifyingHost (parameter->convertTo0to1 (plain));
        parameter->endChangeGesture();
    }

    double now = 5000.0;
    VelmoraProcessor processor;
};

TEST_F (VelmoraProcessorUndo, PublishingHandsTheStreamOverWritesTheStateAndRecords)
{
    removeFirstBlock (5000);
    // A publish can be taken only once; a second take finds nothing pending.
    ASSERT_TRUE (processor.takePendingStream());
    EXPECT_EQ (processor.playingStream(), processor.editorStream);
    EXPECT_FALSE (processor.takePendingStream()) << "taken once";

    EXPECT_EQ (sectionCount (processor, "STREAM"), 1);
    const auto section = processor.parameters.state.getChildWithName ("STREAM");
    // Three blocks are left, because one of the four starting blocks was removed.
    EXPECT_EQ (section.getNumChildren(), 3);
    velmora::Stream saved;
    ASSERT_TRUE (velmora::streamFromTree (section, saved));
    EXPECT_EQ (saved, processor.editorStream);
    EXPECT_EQ (processor.history().undoSteps().size(), 1u);

    // This removal comes 100 ms after the first, so it merges into the same step and a single undo
    // takes back both removals.
    removeFirstBlock (5100);
    EXPECT_EQ (sectionCount (processor, "STREAM"), 1) << "the section is replaced, not added";
    EXPECT_EQ (processor.history().undoSteps().size(), 1u) << "merged";

    // The flag is cleared first, so the check after undo shows whether undo itself raised it. A
    // step holding only a stream leaves it down.
    processor.macroEngine.resyncPending = false;
    processor.undo();
    EXPECT_FALSE (processor.macroEngine.resyncPending.load()) << "no routes in the step";
    EXPECT_EQ (processor.editorStream.count, 4);
    EXPECT_EQ (processor.history().streamRestoreCount(), 1);
    // Undo publishes the restored stream, so a new take succeeds and the section is rewritten with
    // all four blocks.
    ASSERT_TRUE (processor.takePendingStream());
    EXPECT_EQ (processor.playingStream().count, 4);
    EXPECT_EQ (processor.parameters.state.getChildWithName ("STREAM").getNumChildren(), 4);
}

TEST_F (VelmoraProcessorUndo, APublishFromAHostThreadHandsOverButRecordsNothing)
{
    // A publish made from another thread still hands over the stream and writes the section, but
    // records no undo step.
    std::thread host ([this] { removeFirstBlock (5000); });
    host.join();
    EXPECT_TRUE (processor.history().undoSteps().empty());
    ASSERT_TRUE (processor.takePendingStream());
    EXPECT_EQ (processor.playingStream().count, 3);
    EXPECT_EQ (processor.parameters.state.getChildWithName ("STREAM").getNumChildren(), 3);
}

TEST_F (VelmoraProcessorUndo, RecordsGesturesButNeverTheTransport)
{
    // The transport parameters play, stop and sync are changed in full gestures, yet leave the
    // history empty.
    moveInGesture ("play", 1.0f);
    moveInGesture ("stop", 1.0f);
    moveInGesture ("sync", 1.0f);
    EXPECT_TRUE (processor.history().undoSteps().empty());

    const float before = plainValue (processor, "bpm");
    moveInGesture ("bpm", 97.0f);
    const auto steps = processor.history().undoSteps();
    ASSERT_EQ (steps.size(), 1u);
    // The step records the changed parameter by its index in the processor's parameter list.
    EXPECT_EQ (steps[0].params[0].index, processor.parameters.getParameter ("bpm")->getParameterIndex());
    processor.undo();
    EXPECT_FLOAT_EQ (plainValue (processor, "bpm"), before);
    processor.redo();
    EXPECT_FLOAT_EQ (plainValue (processor, "bpm"), 97.0f);
}

TEST_F (VelmoraProcessorUndo, ExcludesOnlyTheTransportParameters)
{
    const auto& all = processor.getParameters();
    int excluded = 0;
    for (int i = 0; i < all.size(); ++i)
        excluded += processor.isUndoExcluded (i) ? 1 : 0;
    // Exactly three parameters in the whole list are excluded. Indices outside the list, -1 and
    // size(), return false instead of failing.
    EXPECT_EQ (excluded, 3);
    EXPECT_TRUE (processor.isUndoExcluded (processor.parameters.getParameter ("sync")->getParameterIndex()));
    EXPECT_FALSE (processor.isUndoExcluded (-1));
    EXPECT_FALSE (processor.isUndoExcluded (all.size()));
}

TEST_F (VelmoraProcessorUndo, ABatchOfManyParametersAndTheStreamIsOneStep)
{
    const auto& all = processor.getParameters();
    std::vector<float> before;
    for (auto* parameter : all)
        before.push_back (parameter->getValue());
    {
        // Every edit made while the batch lives stays out of the history and is recorded as one
        // step when the batch ends at the closing brace.
        VelmoraProcessor::ScopedUndoBatch batch (processor);
        // Moves parameters 10 to 49 each to the end of the range opposite where it stood, so that
        // every one of them changes.
        for (int i = 0; i < 40; ++i)
            all[i + 10]->setValueNotifyingHost (before[(size_t)i + 10] > 0.5f ? 0.0f : 1.0f);
        moveInGesture ("bpm", 150.0f);
        removeFirstBlock (5000);
        processor.modulation.setRoute ("cutoff", 2, 0.5f);
        processor.commitModsEdit();
        EXPECT_TRUE (processor.history().undoSteps().empty());
    }
    const auto steps = processor.history().undoSteps();
    ASSERT_EQ (steps.size(), 1u);
    EXPECT_EQ (steps[0].kind, velmora::UndoStep::batch);
    // At least 40 parameters, since the bpm gesture joins the forty toggled ones in the same step.
    EXPECT_GE (steps[0].params.size(), 40u);
    EXPECT_NE (steps[0].streamAfter, nullptr);
    // The step's modulation state after the edit holds one child: the single cutoff route.
    EXPECT_EQ (steps[0].modsAfter.getNumChildren(), 1);

    processor.undo();
    EXPECT_TRUE (processor.modulation.routes.empty());
    for (int i = 0; i < all.size(); ++i)
        EXPECT_NEAR (all[i]->getValue(), before[(size_t)i], 1.0e-5f) << all[i]->getName (40);
    EXPECT_EQ (processor.editorStream.count, 4);
    processor.redo();
    EXPECT_EQ (processor.modulation.routeDepth ("cutoff", 2), 0.5f);
    EXPECT_EQ (processor.editorStream.count, 3);
}

TEST_F (VelmoraProcessorUndo, RouteEditsMergeWithin500MsAndUndoThroughTheModulationState)
{
    // The second edit comes 300 ms after the first and merges into its step. The third comes 600
    // ms after the second and starts a new one, so two steps result.
    processor.modulation.setRoute ("res", 0, 0.3f);
    processor.commitModsEdit();
    now += 300;
    processor.modulation.setRoute ("res", 0, -0.6f);
    processor.commitModsEdit();
    now += 600;
    processor.modulation.setRoute ("pan", 8, 1.0f);
    processor.commitModsEdit();
    ASSERT_EQ (processor.history().undoSteps().size(), 2u);

    processor.macroEngine.resyncPending = false;
    processor.undo();
    // Unlike the stream-only undo in the first undo test, undoing a route step raises the resync
    // flag.
    EXPECT_TRUE (processor.macroEngine.resyncPending.load()) << "the restored targets must stand";
    EXPECT_EQ (processor.modulation.routes.size(), 1u);
    // The merged step ends at the later depth, -0.6, not the first one, 0.3.
    EXPECT_FLOAT_EQ (processor.modulation.routeDepth ("res", 0), -0.6f);
    processor.undo();
    EXPECT_TRUE (processor.modulation.routes.empty());
    processor.redo();
    processor.redo();
    EXPECT_EQ (processor.modulation.routes.size(), 2u);
    EXPECT_FLOAT_EQ (processor.modulation.routeDepth ("pan", 8), 1.0f);
}

TEST (VelmoraProcessorState, SetRollUpdatesTheAudioCopyAndTheSection)
{
    VelmoraProcessor processor;
    // A row with length 6; its last two steps lie beyond that length.
    const auto roll = velmora::packRoll (velmora::RollRow{"Six", {1, 2, 4, 8, 16, 0, 9, 9}, nullptr, 6});
    // Passing 1 here is read back below as a user roll; passing 0 in the second call gives a
    // built-in one.
    processor.setRoll (roll, "Six", 1);
    EXPECT_EQ (processor.currentRoll().roll, roll);
    EXPECT_EQ (processor.audioRollLength.load(), 6);
    EXPECT_EQ (processor.audioRollSteps[4].load(), 16);
    EXPECT_EQ (sectionCount (processor, "SCRUGGS"), 1);
    const auto read = velmora::rollFromTree (processor.parameters.state.getChildWithName ("SCRUGGS"));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->name, "Six");
    EXPECT_TRUE (read->user);

    // The test expects a length of 7 to appear as 8 in the audio copy, while the section is still
    // replaced rather than added.
    auto odd = roll;
    odd.len = 7;
    processor.setRoll (odd, "Odd", 0);
    EXPECT_EQ (processor.audioRollLength.load(), 8);
    EXPECT_EQ (sectionCount (processor, "SCRUGGS"), 1);
}

TEST (VelmoraProcessorState, KeepsTheLibraryChoices)
{
    VelmoraProcessor processor;
    EXPECT_TRUE (processor.uiMemory().progName.isEmpty());
    processor.setUiProgression ("Ballad", true);
    processor.setUiSound ("Glass", false);
    const auto ui = processor.uiMemory();
    EXPECT_EQ (ui.progName, "Ballad");
    EXPECT_TRUE (ui.progUser);
    EXPECT_EQ (ui.soundName, "Glass");
    EXPECT_FALSE (ui.soundUser);
}

//==============================================================================
// The message thread publishes stream after stream while an audio thread takes them with its
// single try of the lock: every stream it takes is whole, and the last one always arrives.
TEST (VelmoraProcessorStress, PublishedStreamsArriveWholeAndTheLastOneArrives)
{
    // Publish n carries 1 + n % 64 blocks, each with spread n and group n % 256. A stream that
    // mixed two publishes would show differing marks or the wrong count.
    constexpr int publishes = 400;
    VelmoraProcessor processor;
    std::atomic<bool> done{false};
    std::atomic<int> torn{0}, backwards{0}, taken{0};
    // Only the audio thread writes this until the join; after the join the test thread may read
    // it.
    int lastSeen = -1;

    std::thread audio (
        [&]
        {
            const auto check = [&]
            {
                const auto& stream = processor.playingStream();
                // The first block's spread names the publish this stream came from.
                const int mark = (int)stream.blocks[0].spread;
                for (int i = 0; i < stream.count; ++i)
                    if ((int)stream.blocks[(size_t)i].spread != mark || stream.blocks[(size_t)i].group != mark % 256)
                        ++torn;
                if (stream.count != 1 + mark % 64)
                    ++torn;
                // A mark lower than the last one seen would mean an older stream arrived after a
                // newer one.
                if (mark < lastSeen)
                    ++backwards;
                lastSeen = mark;
            };
            while (!done.load())
            {
                // A take may fail while a publish holds the lock, so the loop simply tries again
                // on its next pass.
                if (processor.takePendingStream())
                {
                    ++taken;
                    check();
                }
                std::this_thread::yield();
            }
            // After the loop stops, the remaining pending stream is drained, so the last publish
            // is always checked and becomes the last mark seen.
            while (processor.takePendingStream())
                check();
        });

    for (int n = 1; n <= publishes; ++n)
    {
        auto& stream = processor.editorStream;
        // The stream is rebuilt from empty, so its size depends only on n.
        stream.count = 0;
        velmora::Block block;
        block.spread = (float)n;
        block.group = (std::uint8_t) (n % 256);
        for (int i = 0; i < 1 + n % 64; ++i)
            stream.insertBlock (i, block);
        processor.publishStream();
    }
    done = true;
    audio.join();

    EXPECT_EQ (torn.load(), 0);
    EXPECT_EQ (backwards.load(), 0);
    EXPECT_GT (taken.load(), 0);
    // The final publish, number 400, must be the last stream the audio thread checked.
    EXPECT_EQ (lastSeen, publishes);
    EXPECT_EQ (processor.playingStream(), processor.editorStream);
}

// A host thread saves (the stream and roll sections written into its copy) and reads the roll and
// the library names while the message thread edits them: the state lock keeps every access whole.
TEST (VelmoraProcessorStress, StateSectionsWrittenFromAHostThreadStayWhole)
{
    constexpr int edits = 300;
    VelmoraProcessor processor;
    std::atomic<bool> done{false};
    std::atomic<int> badRolls{0};
    // The roll starts with the name "0" and step 0 equal to 0, so the name-equals-first-step rule
    // holds before the first edit.
    processor.setRoll (velmora::Roll{}, "0", 0);

    std::thread host (
        [&]
        {
            while (!done.load())
            {
                juce::MemoryBlock saved;
                processor.getStateInformation (saved);
                const auto roll = processor.currentRoll();
                // Each edit sets the name to the string of steps[0]. A mismatch would mean the
                // name and the steps were read from two different edits.
                if (roll.name != juce::String (roll.roll.steps[0]))
                    ++badRolls;
                const auto ui = processor.uiMemory();
                // Progression names are set from n starting at 1, so a non-empty name must parse
                // to at least 1.
                if (ui.progName.isNotEmpty() && ui.progName.getIntValue() < 1)
                    ++badRolls;
            }
        });

    for (int n = 1; n <= edits; ++n)
    {
        velmora::removeBlock (processor.editorStream, 0);
        // Removing a block each round would empty the stream, so a block is put back whenever none
        // are left.
        if (processor.editorStream.count == 0)
            processor.editorStream.insertBlock (0, velmora::Block{});
        processor.publishStream();
        velmora::Roll roll;
        roll.steps[0] = (std::uint8_t) (n % 32);
        // Both values come from n % 32, so the name and the first step agree in every edit.
        processor.setRoll (roll, juce::String (n % 32), 0);
        processor.setUiProgression (juce::String (n), n % 2 == 0);
        processor.setUiSound (juce::String (n), false);
    }
    done = true;
    host.join();
    // Written once more after the host thread has stopped. The checks below then require exactly
    // one section of each type and a saved stream equal to the edited one.
    processor.writeStreamState();

    EXPECT_EQ (badRolls.load(), 0);
    EXPECT_EQ (sectionCount (processor, "STREAM"), 1);
    EXPECT_EQ (sectionCount (processor, "SCRUGGS"), 1);
    velmora::Stream saved;
    ASSERT_TRUE (velmora::streamFromTree (processor.parameters.state.getChildWithName ("STREAM"), saved));
    EXPECT_EQ (saved, processor.editorStream);
}
} // namespace
