/*
 * Checks that the processor's saved state comes back whole after a save and restore, and that
 * restoring copes with foreign, damaged, older and partial input. Each test builds processors with
 * the support helpers and alters them with changeEverything or setPlain. It then either saves to a
 * binary block with saveState and restores with restoreState, or feeds hand-written XML wrapped by
 * binaryStateOf. Results are compared through the editor's song, the song the audio side takes
 * with takePendingStream, the roll, the modulation routes, the FM voice and bank, and the UI
 * memory. A restore made on another thread leaves work posted to the message thread, so those
 * tests call dispatchPendingMessages before checking what the editor sees.
 */
#include "processor/Edition.h"
#include "processor/ProcessorStateFormat.h"
#include "processor/VelmoraProcessor.h"

#include "ProcessorStateSupport.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
using namespace velmora::test;

// Compares both processors' routes as the trees writeMods builds, and on a mismatch prints both as
// XML so the differing route shows in the test output.
void expectSameRoutes (VelmoraProcessor& a, VelmoraProcessor& b)
{
    EXPECT_TRUE (a.modulation.writeMods().isEquivalentTo (b.modulation.writeMods()))
        << a.modulation.writeMods().toXmlString() << b.modulation.writeMods().toXmlString();
}

TEST (VelmoraProcessorState, RoundTripBringsEverythingBackAndResavesByteForByte)
{
    auto original = makeProcessor();
    changeEverything (*original, 7);
    // changeEverything leaves the transport playing, and the loop below checks that a restore does
    // not carry that over.
    ASSERT_EQ (plainValue (*original, "play"), 1.0f);
    const auto saved = saveState (*original);

    auto restored = makeProcessor();
    restoreState (*restored, saved);

    for (auto* parameter : original->getParameters())
    {
        const auto& id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->paramID;
        // Transport parameters never restore: play and stop come back as zero whatever was saved,
        // while every other parameter must keep its plain value.
        const bool transport = id == "play" || id == "stop";
        EXPECT_EQ (plainValue (*restored, id), transport ? 0.0f : plainValue (*original, id)) << id;
    }
    EXPECT_TRUE (restored->editorStream == original->editorStream);
    // A restore leaves a pending song for the audio side, and taking it must hand over the same
    // song the editor got.
    ASSERT_TRUE (restored->takePendingStream());
    EXPECT_TRUE (restored->playingStream() == original->editorStream);
    EXPECT_TRUE (restored->currentRoll().roll == original->currentRoll().roll);
    // The seed given to changeEverything shows in the names, so seed 7 gives Banjo 7, Brass 7 and
    // Ballad 7.
    EXPECT_EQ (restored->currentRoll().name, "Banjo 7");
    EXPECT_TRUE (restored->currentRoll().user);
    expectSameRoutes (*original, *restored);
    EXPECT_TRUE (restored->fmVoice.current() == original->fmVoice.current());
    EXPECT_TRUE (restored->fmBank.voices == original->fmBank.voices);
    EXPECT_EQ (restored->fmBank.count, 32);
    EXPECT_EQ (restored->fmBank.name, "Brass 7");
    EXPECT_EQ (restored->uiMemory().progName, "Ballad 7");
    EXPECT_TRUE (restored->uiMemory().progUser);
    EXPECT_EQ (restored->uiMemory().soundName, "Warm Pad");
    EXPECT_FALSE (restored->uiMemory().soundUser);
    // A plug-in never opens the clock port but keeps it for the standalone program.
    EXPECT_EQ (restored->parameters.state.getProperty ("clk_midi_in").toString(), "hw:1,0");
    // The restored processor starts with an empty undo history.
    EXPECT_TRUE (restored->history().undoSteps().empty());

    // Saving again gives the very bytes the original gives once its transport is stopped, and
    // a third generation gives them again.
    setPlain (*original, "play", 0.0f);
    setPlain (*original, "stop", 0.0f);
    // Comparing raw bytes requires the save to be deterministic: the same content must give the
    // same attribute and child order however the state was reached.
    const auto resaved = saveState (*restored);
    EXPECT_TRUE (resaved == saveState (*original));
    auto third = makeProcessor();
    restoreState (*third, resaved);
    // A third generation shows that restore followed by save is a fixed point, not equal just
    // once.
    EXPECT_TRUE (saveState (*third) == resaved);
}

TEST (VelmoraProcessorState, SavedTreeHoldsTheSectionsAndPropertiesWithRoutesLast)
{
    auto processor = makeProcessor();
    changeEverything (*processor, 3);
    const auto saved = saveState (*processor);
    // getXmlFromBinary gives null for a block it cannot unwrap, so the assertion stops the test
    // before anything is dereferenced.
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    EXPECT_TRUE (xml->hasTagName ("PARAMETERS"));
    for (const char* section : {"STREAM", "SCRUGGS", "MODS"})
        EXPECT_NE (xml->getChildByName (section), nullptr) << section;
    // The routes section must be the last child of the root, after the song and roll sections.
    EXPECT_TRUE (xml->getChildElement (xml->getNumChildElements() - 1)->hasTagName ("MODS"));
    for (const char* property :
         {"dx_voice", "dx_bank", "dx_bank_name", "ui_prog", "ui_prog_user", "ui_sound", "ui_sound_user", "clk_midi_in"})
        EXPECT_TRUE (xml->hasAttribute (property)) << property;
    // The current voice is saved as text from fmVoiceToBase64, so the attribute must equal that
    // encoding exactly.
    EXPECT_EQ (xml->getStringAttribute ("dx_voice"), velmora::fmVoiceToBase64 (processor->fmVoice.current()));
    // The MODS section holds three route children for the state changeEverything built here.
    EXPECT_EQ (xml->getChildByName ("MODS")->getNumChildElements(), 3);
}

TEST (VelmoraProcessorState, OnlyTheStandaloneProgramOpensTheSavedClockPortAndOnlyOnTheMessageThread)
{
    // The state carries nothing but the clock port property, and its value names no device.
    const auto state = binaryStateOf ("<PARAMETERS clk_midi_in=\"no-such-port\"/>");
    struct Case
    {
        const char* what;
        juce::AudioProcessor::WrapperType wrapper;
        bool onHostThread;
        const char* expectedPort;
    };
    // Only the first case may open the port; a VST3 wrapper and a standalone restore made on
    // another thread both leave the port id empty.
    const Case cases[] = {
        {"standalone", juce::AudioProcessor::wrapperType_Standalone, false, "no-such-port"},
        {"plug-in", juce::AudioProcessor::wrapperType_VST3, false, ""},
        {"standalone on another thread", juce::AudioProcessor::wrapperType_Standalone, true, ""},
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor (c.wrapper);
        if (c.onHostThread)
            std::thread ([&] { restoreState (*processor, state); }).join();
        else
            restoreState (*processor, state);
        // Running posted work first means that a port opened later from the message thread would
        // still be seen by the check.
        dispatchPendingMessages();
        EXPECT_EQ (processor->midiClockIn.getPortId(), c.expectedPort) << c.what;
        // Whether or not the port was opened, the property stays in the state tree, so a later
        // save keeps it.
        EXPECT_EQ (processor->parameters.state.getProperty ("clk_midi_in").toString(), "no-such-port") << c.what;
    }
}

// The MIDI edition keeps the sections of instruments this computer lacks; the instrument edition
// never reads them and keeps them for the MIDI edition. Either way they come back as they were.
TEST (VelmoraProcessorState, HostedSectionsOfMissingInstrumentsComeBackAsTheyWereAndBeforeTheRoutes)
{
    // HOSTED has a desc that is not XML and an extra attribute, MODS sits between the hosted
    // sections, and HOSTED6 holds only slots S1 and S4; each must come back unchanged.
    const auto state = binaryStateOf (
        "<PARAMETERS><HOSTED desc=\"not xml\" file=\"/nowhere/Gone.vst3\" state=\"3.abc\" extra=\"kept\"/>"
        "<MODS><R id=\"cutoff\" src=\"1\" amt=\"0.5\"/></MODS>"
        "<HOSTED6><S1 desc=\"\" file=\"/nowhere/One.vst3\" state=\"\"/>"
        "<S4 desc=\"\" file=\"/nowhere/Four.vst3\" state=\"7.xyz\"/></HOSTED6></PARAMETERS>");
    // The expected sections are parsed from the very block that is restored, so the comparison is
    // against exactly what went in.
    const auto original =
        juce::ValueTree::fromXml (*juce::AudioProcessor::getXmlFromBinary (state.getData(), (int)state.getSize()));

    auto processor = makeProcessor();
    restoreState (*processor, state);
    dispatchPendingMessages();
    const auto saved = saveState (*processor);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int)saved.getSize());
    ASSERT_NE (xml, nullptr);
    const auto tree = juce::ValueTree::fromXml (*xml);

    const int n = tree.getNumChildren();
    ASSERT_GE (n, 3);
    // Whatever order the sections arrived in, routes are written last.
    EXPECT_TRUE (tree.getChild (n - 1).hasType ("MODS"));
    // Only the MIDI edition must place the two hosted sections directly before the routes; every
    // edition must keep their content.
    if (velmora::isMidiEdition)
    {
        EXPECT_TRUE (tree.getChild (n - 3).hasType ("HOSTED"));
        EXPECT_TRUE (tree.getChild (n - 2).hasType ("HOSTED6"));
    }
    for (const char* section : {"HOSTED", "HOSTED6", "MODS"})
        EXPECT_TRUE (tree.getChildWithName (section).isEquivalentTo (original.getChildWithName (section))) << section;
}

TEST (VelmoraProcessorState, StateOfAnotherKindOrNoStateChangesNothing)
{
    auto processor = makeProcessor();
    changeEverything (*processor, 11);
    setPlain (*processor, "play", 0.0f);
    const auto before = saveState (*processor);

    // A fixed seed makes the 4000 bytes of noise the same on every run.
    juce::Random random (99);
    juce::MemoryBlock noise (4000);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    // Random bytes, a root with another tag, the right tag in lower case, an empty block and the
    // first 8 bytes of a real save must each be ignored.
    const juce::MemoryBlock cases[] = {
        noise,
        binaryStateOf ("<OTHERPLUGIN><PARAM id=\"cutoff\" value=\"100\"/></OTHERPLUGIN>"),
        binaryStateOf ("<parameters><PARAM id=\"cutoff\" value=\"100\"/></parameters>"),
        juce::MemoryBlock(),
        juce::MemoryBlock (before.getData(), 8),
    };
    for (const auto& state : cases)
        restoreState (*processor, state);
    // A null pointer with size zero goes straight to setStateInformation rather than through the
    // helper.
    processor->setStateInformation (nullptr, 0);

    // Byte equality with the earlier save shows that none of the inputs changed anything.
    EXPECT_TRUE (saveState (*processor) == before);
}

TEST (VelmoraProcessorState, NonFiniteValuesRestoreAsDefaultsAndOthersAreClamped)
{
    auto processor = makeProcessor();
    // Gives the default in plain units by mapping the parameter's normalised default back through
    // its range.
    const auto defaultOf = [&processor] (const char* id)
    {
        auto* parameter = processor->parameters.getParameter (id);
        return parameter->convertFrom0to1 (parameter->getDefaultValue());
    };
    // Both parameters start away from their defaults, so a value that fell back to its default can
    // be told apart from one left untouched.
    setPlain (*processor, "cutoff", 1000.0f);
    setPlain (*processor, "res", 10.0f);
    // nan and -inf fall back to defaults, 1e39 is beyond float's range and also falls back, 1e30
    // is finite and clamps to the top of level's range, and text that is not a number reads as 0.
    restoreState (*processor, binaryStateOf ("<PARAMETERS>"
                                             "<PARAM id=\"cutoff\" value=\"nan\"/>"
                                             "<PARAM id=\"res\" value=\"-inf\"/>"
                                             "<PARAM id=\"drift\" value=\"1e39\"/>"
                                             "<PARAM id=\"level\" value=\"1e30\"/>"
                                             "<PARAM id=\"pan\" value=\"hello\"/>"
                                             "</PARAMETERS>"));

    EXPECT_TRUE (everyParameterIsFinite (*processor));
    EXPECT_EQ (plainValue (*processor, "cutoff"), defaultOf ("cutoff"));
    EXPECT_EQ (plainValue (*processor, "res"), defaultOf ("res"));
    EXPECT_EQ (plainValue (*processor, "drift"), defaultOf ("drift"));
    EXPECT_EQ (plainValue (*processor, "level"), processor->parameters.getParameter ("level")->convertFrom0to1 (1.0f));
    EXPECT_EQ (plainValue (*processor, "pan"), 0.0f);
}

TEST (VelmoraProcessorState, OlderEntriesAreRemovedAndNoiseFollowsItsLevelWhenItHasNoSwitch)
{
    struct Case
    {
        const char* what;
        const char* entries;
        float noiseOn;
    };
    // fx_ph_on appears twice around the case's entries; noise_on follows noise_level only when the
    // state has no noise_on entry of its own, so a level of 30 turns it on and a level of 0 leaves
    // it off.
    const Case cases[] = {
        {"noise without a switch", "<PARAM id=\"noise_level\" value=\"30\"/>", 1.0f},
        {"silent noise without a switch", "<PARAM id=\"noise_level\" value=\"0\"/>", 0.0f},
        {"a switch of its own", "<PARAM id=\"noise_level\" value=\"30\"/><PARAM id=\"noise_on\" value=\"0\"/>", 0.0f},
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        // noise_on starts opposite to the expected result, so a restore that left it alone would
        // fail the check.
        setPlain (*processor, "noise_on", 1.0f - c.noiseOn);
        restoreState (*processor,
                      binaryStateOf (juce::String ("<PARAMETERS><PARAM id=\"fx_ph_on\" value=\"1\"/>") + c.entries +
                                     "<PARAM id=\"fx_sh_fb\" value=\"4\"/><PARAM id=\"fx_ph_on\" value=\"0\"/>"
                                     "<PARAM id=\"sub_follow\" value=\"50\"/></PARAMETERS>"));
        EXPECT_EQ (plainValue (*processor, "noise_on"), c.noiseOn) << c.what;
        // No id from legacyParameterIds may remain in the tree after the restore, whichever case
        // ran.
        for (const auto& child : processor->parameters.state)
            EXPECT_FALSE (velmora::legacyParameterIds().contains (child.getProperty ("id").toString()))
                << c.what << ": " << child.getProperty ("id").toString();
    }
}

// States written before these ids were renamed, made by hand from their old layout.
TEST (VelmoraProcessorState, OlderStatesRestoreWithMigratedValues)
{
    struct Expected
    {
        const char* id;
        float value;
    };
    struct Case
    {
        const char* entries;
        std::vector<Expected> expected;
    };
    // Each case pairs older entries with the values of the ids they turn into, compared within
    // 0.01.
    const Case cases[] = {
        {"<PARAM id=\"fx_ph_on\" value=\"1\"/><PARAM id=\"fx_ph_mode\" value=\"2\"/>",
         {{"fx_sw_voicing", 1.0f}, {"fx_ch_on", 1.0f}, {"fx_ch_depth", 0.0f}, {"fx_ph_depth", 70.0f}}},
        {"<PARAM id=\"fx_dl_div\" value=\"3\"/><PARAM id=\"fx_dl_pp\" value=\"1\"/>",
         {{"fx_dl_sync", 4.0f}, {"fx_dl_time", 1.0f / 3.0f}, {"fx_dl_width", 100.0f}, {"fx_dl_wow", 0.0f}}},
        {"<PARAM id=\"fx_rv_engine\" value=\"2\"/><PARAM id=\"sub_follow\" value=\"50\"/>",
         {{"fx_rv_smear", 10.0f}, {"sub_strings", 3.0f}}},
        {"<PARAM id=\"fx_cr_mode\" value=\"0\"/>", {{"fx_cr_crush", 61.5f}, {"fx_cr_tape", 0.0f}}},
        {"<PARAM id=\"noise_level\" value=\"25\"/>", {{"noise_on", 1.0f}, {"noise_level", 25.0f}}},
    };
    for (const auto& c : cases)
    {
        auto processor = makeProcessor();
        restoreState (*processor, binaryStateOf (juce::String ("<PARAMETERS>") + c.entries + "</PARAMETERS>"));
        for (const auto& e : c.expected)
            EXPECT_NEAR (plainValue (*processor, e.id), e.value, 0.01f) << c.entries << " -> " << e.id;
        // Migration also removes the older ids themselves from the state tree.
        for (const auto& child : processor->parameters.state)
            EXPECT_FALSE (velmora::legacyParameterIds().contains (child.getProperty ("id").toString())) << c.entries;
    }
}

TEST (VelmoraProcessorState, MissingSectionsClearRoutesAndKeepSongAndRoll)
{
    auto processor = makeProcessor();
    changeEverything (*processor, 5);
    const auto song = processor->editorStream;
    const auto roll = processor->currentRoll();

    // A root with no sections clears the routes and the program name and leaves play off, but
    // keeps the song and the roll as they were.
    restoreState (*processor, binaryStateOf ("<PARAMETERS/>"));

    EXPECT_TRUE (processor->modulation.routes.empty());
    EXPECT_TRUE (processor->editorStream == song);
    EXPECT_TRUE (processor->currentRoll().roll == roll.roll);
    EXPECT_EQ (processor->currentRoll().name, roll.name);
    EXPECT_EQ (processor->uiMemory().progName, "");
    EXPECT_EQ (plainValue (*processor, "play"), 0.0f);
}

TEST (VelmoraProcessorState, AnEmptySongRestoresAsAnEmptySong)
{
    auto processor = makeProcessor();
    // A STREAM section with no blocks still replaces the song, both in the editor and on the audio
    // side, with an empty one.
    restoreState (*processor, binaryStateOf ("<PARAMETERS><STREAM loop=\"0\"/></PARAMETERS>"));
    EXPECT_EQ (processor->editorStream.count, 0);
    EXPECT_EQ (processor->editorStream.loop, 0);
    ASSERT_TRUE (processor->takePendingStream());
    EXPECT_EQ (processor->playingStream().count, 0);
}

// Builds a state whose dx_bank attribute is the base64 of the given message, named Keys, with
// dx_patch set to the given patch and any extra attributes placed in the root tag.
juce::String stateWithBank (const std::vector<std::uint8_t>& message, float patch, const char* extra = "")
{
    return "<PARAMETERS dx_bank=\"" + juce::Base64::toBase64 (message.data(), message.size()) +
           "\" dx_bank_name=\"Keys\" " + extra + "><PARAM id=\"dx_patch\" value=\"" + juce::String (patch) +
           "\"/></PARAMETERS>";
}

TEST (VelmoraProcessorState, WithoutAVoiceTheBankVoiceOfThePatchBecomesCurrent)
{
    auto processor = makeProcessor();
    // The state has no dx_voice, so the 32-voice bank's voice at index 12, the patch number,
    // becomes current.
    restoreState (*processor, binaryStateOf (stateWithBank (fmBankMessage(), 12.0f)));
    EXPECT_EQ (processor->fmBank.count, 32);
    EXPECT_EQ (processor->fmBank.name, "Keys");
    EXPECT_TRUE (processor->fmVoice.current() == processor->fmBank.voices[12]);

    // A single-voice message gives a bank of one, and with patch 12 the current voice is voice 0.
    restoreState (*processor, binaryStateOf (stateWithBank (fmSingleVoiceMessage(), 12.0f)));
    EXPECT_EQ (processor->fmBank.count, 1);
    EXPECT_TRUE (processor->fmVoice.current() == processor->fmBank.voices[0]);
}

TEST (VelmoraProcessorState, ABankThatDoesNotDecodeLeavesBankAndNameAlone)
{
    auto processor = makeProcessor();
    importFmBank (*processor, fmBankMessage(), "Brass");
    const auto voices = processor->fmBank.voices;
    // Text that is not base64, base64 text and an empty string each leave the imported Brass bank,
    // its voices and its name untouched; the Ghost name is never taken.
    for (const char* bank : {"not*base64", "aGVsbG8=", ""})
    {
        restoreState (*processor,
                      binaryStateOf (juce::String ("<PARAMETERS dx_bank=\"") + bank + "\" dx_bank_name=\"Ghost\"/>"));
        EXPECT_EQ (processor->fmBank.name, "Brass") << bank;
        EXPECT_TRUE (processor->fmBank.voices == voices) << bank;
        EXPECT_EQ (processor->fmBank.count, 32) << bank;
    }
}

// A host may restore on a thread of its own: the song reaches the audio thread and the state at
// once, the editor's copy, the library names and a clean history follow on the message thread,
// and nothing runs once the processor is gone.
TEST (VelmoraProcessorState, ARestoreOnAHostThreadFinishesOnTheMessageThread)
{
    auto source = makeProcessor();
    changeEverything (*source, 21);
    const auto saved = saveState (*source);

    auto processor = makeProcessor();
    const auto before = processor->editorStream;
    // The restore runs and finishes on its own thread before any message is dispatched.
    std::thread host ([&] { restoreState (*processor, saved); });
    host.join();

    // Straight after the host thread, the audio side already has the new song while the editor's
    // copy, the program name and the routes still hold the old state.
    ASSERT_TRUE (processor->takePendingStream());
    EXPECT_TRUE (processor->playingStream() == source->editorStream);
    EXPECT_TRUE (processor->editorStream == before);
    EXPECT_EQ (processor->uiMemory().progName, "");
    EXPECT_TRUE (processor->modulation.routes.empty());
    // A save before the message thread catches up still carries what the state brought.
    auto early = makeProcessor();
    restoreState (*early, saveState (*processor));
    EXPECT_TRUE (early->editorStream == source->editorStream);
    EXPECT_EQ (early->uiMemory().progName, "Ballad 21");
    expectSameRoutes (*early, *source);
    EXPECT_TRUE (early->fmVoice.current() == source->fmVoice.current());

    // Dispatching runs the posted step, which brings the editor's song, the library names, the
    // routes and the FM voice and bank in line with the source and leaves no undo steps.
    dispatchPendingMessages();
    EXPECT_TRUE (processor->editorStream == source->editorStream);
    EXPECT_EQ (processor->uiMemory().progName, "Ballad 21");
    expectSameRoutes (*processor, *source);
    EXPECT_TRUE (processor->fmVoice.current() == source->fmVoice.current());
    EXPECT_TRUE (processor->fmBank.voices == source->fmBank.voices);
    EXPECT_TRUE (processor->history().undoSteps().empty());

    // The processor is destroyed before its posted work runs, and dispatching afterwards must not
    // touch it.
    auto gone = makeProcessor();
    std::thread other ([&] { restoreState (*gone, saved); });
    other.join();
    gone.reset();
    dispatchPendingMessages();
}

// A macro tick may run between a host-thread restore and its message-thread step, and adopt the
// restored macro values as the old routes modulate them. Once the restored routes are in place
// (and the audio side applies them) the next tick adopts again and writes no target.
TEST (VelmoraProcessorState, AMacroTickBeforeTheRestoredRoutesArriveWritesNoTargetAfterThem)
{
    auto source = makeProcessor();
    setPlain (*source, "engine", 0.0f);
    setPlain (*source, "macro1", 30.0f);
    setPlain (*source, "dx_bright", 10.0f);
    // Route from source 0 to macro1 at amount 0.5; with source 0 at 1 the macro reads 80 below,
    // the saved 30 moved by the route.
    source->modulation.setRoute ("macro1", 0, 0.5f);
    const auto saved = saveState (*source);

    auto processor = makeProcessor();
    // The test places every tick itself: a timer tick while the messages are dispatched (a busy
    // machine is slow enough for one) would adopt before the audio side applies the routes.
    processor->macroEngine.stopTimer();
    // One tick runs on the untouched processor before the host-thread restore.
    processor->macroEngine.timerCallback();
    std::thread host ([&] { restoreState (*processor, saved); });
    host.join();
    processor->macroEngine.timerCallback();
    // Between the restore and its message-thread step, the tick has already taken the restored 30
    // as the macro's last value.
    EXPECT_FLOAT_EQ (processor->macroEngine.lastMacro[0], 30.0f) << "adopted without the routes";

    dispatchPendingMessages();
    auto& modulation = processor->modulation;
    // Dispatching publishes the restored routes; taking them and setting source 0 to 1 gives
    // macro1 a modulated value of 80 on the audio side.
    ASSERT_TRUE (modulation.takePublishedRoutes());
    modulation.sourceValues[0] = 1.0f;
    modulation.applyRouteAmounts();
    ASSERT_FLOAT_EQ (modulation.modulatedValue (processor->parameters.getRawParameterValue ("macro1")), 80.0f);

    // This tick sees 80, takes it as the last macro value and leaves dx_bright at its restored 10.
    processor->macroEngine.timerCallback();
    EXPECT_FLOAT_EQ (plainValue (*processor, "dx_bright"), 10.0f) << "the restored target stands";
    EXPECT_FLOAT_EQ (processor->macroEngine.lastMacro[0], 80.0f);
}

TEST (VelmoraProcessorState, OnlyTheLatestOfSeveralHostThreadRestoresReachesTheEditor)
{
    auto first = makeProcessor();
    changeEverything (*first, 1);
    auto second = makeProcessor();
    changeEverything (*second, 2);
    const auto firstState = saveState (*first);
    const auto secondState = saveState (*second);

    auto processor = makeProcessor();
    std::thread host ([&] { restoreState (*processor, secondState); });
    host.join();
    // The message thread restores after the host thread did, before its posted work ran.
    restoreState (*processor, firstState);
    // Dispatching runs the work both restores posted; the editor must end with the first state,
    // the one restored last.
    dispatchPendingMessages();

    EXPECT_TRUE (processor->editorStream == first->editorStream);
    EXPECT_EQ (processor->uiMemory().progName, "Ballad 1");
}
} // namespace
