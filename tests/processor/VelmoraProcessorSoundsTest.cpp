/*
 * Checks that loading sounds into the processor is undoable as a single step and restores what it
 * should. A fixture sets a dozen parameters far from defaults and factory rows, adds two
 * modulation routes and an FM voice of its own, then clears the history, so each test starts with
 * exactly one known state and no undo steps. Tests apply a factory sound or bare records, check
 * the values, routes, voice and displayed name, then undo and redo against snapshots from
 * normalisedValues and writeMods. A last test saves and restores state to see a factory voice's
 * name bytes survive.
 */
#include "processor/VelmoraProcessor.h"

#include "parameters/FactoryFmVoices.h"
#include "parameters/FactorySounds.h"
#include "processor/ProcessorStateSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
using velmora::test::expectSameValues;
using velmora::test::normalisedValues;

void setPlain (VelmoraProcessor& processor, const char* id, float value)
{
    // The ID must exist; ASSERT_NE returns from this helper on failure, so a wrong ID fails the
    // test instead of crashing.
    auto* parameter = processor.parameters.getParameter (id);
    ASSERT_NE (parameter, nullptr) << id;
    // Plain values are converted to the parameter's 0–1 range first, and setting it notifies the
    // host as a user edit would.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

float plain (VelmoraProcessor& processor, const char* id)
{
    // Reads the raw atomic, which holds the plain, unnormalised value.
    return processor.parameters.getRawParameterValue (id)->load();
}

// A processor whose sound is far from both the defaults and the factory rows, with routes and an
// FM voice of its own, and nothing left in its history.
class VelmoraProcessorSounds : public ::testing::Test
{
protected:
    VelmoraProcessorSounds()
    {
        const std::pair<const char*, float> values[]{
            {"cutoff", 500.0f}, {"res", 80.0f},        {"engine", 1.0f},   {"dx_algo", 12.0f},
            {"dx_fb", 7.0f},    {"dx_op1", 10.0f},     {"dx_op6", 20.0f},  {"macro2", 10.0f},
            {"fx_dl_on", 1.0f}, {"mi_model_s3", 7.0f}, {"pan_s2", -60.0f}, {"fx_tx_mode", 2.0f},
        };
        // The values set here are the ones later tests look for, such as dx_fb at 7, which a sound
        // without a voice must leave untouched.
        for (const auto& [id, value] : values)
            setPlain (processor, id, value);
        processor.modulation.setRoute ("res", 0, 0.4f);
        processor.modulation.setRoute ("mi_timbre", 4, -0.2f);
        velmora::FmVoiceData voice;
        velmora::makeInitFmVoice (voice);
        voice[velmora::FmVoiceData::kFeedback] = 1;
        processor.setFmVoice (voice);
        // Clearing the history last means the fixture's own edits are not undo steps, so a test's
        // first count of steps sees only its own change.
        processor.resetUndo();
    }

    VelmoraProcessor processor;
};

TEST_F (VelmoraProcessorSounds, AFactorySoundIsOneUndoStep)
{
    const auto valuesBefore = normalisedValues (processor);
    const auto routesBefore = processor.modulation.writeMods();

    processor.applyFactorySound (velmora::factorySounds()[3]); // "Stage Tines", an FM sound

    // However many parameters, routes and the voice the sound changes, the history must gain
    // exactly one step, of batch kind, with the batch closed again.
    ASSERT_EQ (processor.history().undoSteps().size(), 1u);
    EXPECT_EQ (processor.history().undoSteps().back().kind, velmora::UndoStep::batch);
    EXPECT_EQ (processor.history().batchDepth(), 0);
    EXPECT_EQ (plain (processor, "dx_fb"), 3.0f);
    EXPECT_EQ (plain (processor, "dx_op1"), 99.0f);
    EXPECT_EQ (plain (processor, "dx_algo"), 5.0f);
    EXPECT_EQ (processor.modulation.routes.size(), 2u);
    // Applying the sound must leave the macro engine asked to resync.
    EXPECT_TRUE (processor.macroEngine.resyncPending.load());
    EXPECT_EQ (processor.uiMemory().soundName, "Stage Tines");
    EXPECT_FALSE (processor.uiMemory().soundUser);
    velmora::FmVoiceData stage;
    velmora::makeStageFmVoice (stage);
    // The voice must be exactly the stage voice built by makeStageFmVoice.
    EXPECT_EQ (processor.fmVoice.current(), stage);

    const auto valuesAfter = normalisedValues (processor);
    const auto routesAfter = processor.modulation.writeMods();

    // Undo must bring back both the parameter values and the fixture's two routes.
    processor.undo();
    expectSameValues (processor, valuesBefore, "after undo");
    EXPECT_TRUE (processor.modulation.writeMods().isEquivalentTo (routesBefore));
    // The voice's bytes are not part of the history: the sound's voice stays.
    EXPECT_EQ (processor.fmVoice.current(), stage);

    // Redo must restore the state captured right after the load, values and routes alike.
    processor.redo();
    expectSameValues (processor, valuesAfter, "after redo");
    EXPECT_TRUE (processor.modulation.writeMods().isEquivalentTo (routesAfter));
}

TEST_F (VelmoraProcessorSounds, ASuperSoundIsOneUndoStep)
{
    const auto valuesBefore = normalisedValues (processor);
    const auto routesBefore = processor.modulation.writeMods();

    processor.applyFactorySound (velmora::factorySounds()[21]); // "Analog Stack"

    ASSERT_EQ (processor.history().undoSteps().size(), 1u);
    EXPECT_EQ (plain (processor, "mi_model_s5"), 1.0f);
    EXPECT_EQ (processor.modulation.routes.size(), 3u);
    // A sound without a voice leaves the FM parameters alone.
    EXPECT_EQ (plain (processor, "dx_fb"), 7.0f);

    processor.undo();
    expectSameValues (processor, valuesBefore, "after undo");
    EXPECT_TRUE (processor.modulation.writeMods().isEquivalentTo (routesBefore));
}

TEST_F (VelmoraProcessorSounds, RecordsAloneAreOneUndoStepToo)
{
    const auto valuesBefore = normalisedValues (processor);
    // Default sound and effect records alone, with no voice and no name, must still be one undo
    // step and must leave no routes.
    processor.applySound (velmora::SoundPatch{}, velmora::FxPatch{});
    ASSERT_EQ (processor.history().undoSteps().size(), 1u);
    EXPECT_TRUE (processor.modulation.routes.empty());
    processor.undo();
    expectSameValues (processor, valuesBefore, "after undo");
    // Undo brings back the two routes the fixture added.
    EXPECT_EQ (processor.modulation.routes.size(), 2u);
}
TEST_F (VelmoraProcessorSounds, AFactoryVoiceKeepsItsNameThroughASavedState)
{
    processor.applyFactorySound (velmora::factorySounds()[5]); // "Velvet Tines"
    juce::MemoryBlock state;
    processor.getStateInformation (state);

    VelmoraProcessor restored;
    restored.setStateInformation (state.getData(), static_cast<int> (state.getSize()));
    const auto voice = restored.fmVoice.current();
    const auto text = [&voice] (int offset)
    { return std::string (reinterpret_cast<const char*> (voice.bytes.data() + offset), 10); };
    EXPECT_EQ (text (velmora::FmVoiceData::kName), "VL VELVET ");
    EXPECT_EQ (text (velmora::FmVoiceData::kDisplayName), "VL VELVET ");
    // The restored voice must equal the saved one byte for byte, not only in its name fields.
    EXPECT_EQ (voice, processor.fmVoice.current());
}
} // namespace
