#include "processor/VelmoraProcessor.h"

#include "parameters/FactorySounds.h"
#include "processor/LibraryTestSupport.h"
#include "processor/ProcessorStateSupport.h"
#include "processor/UserLibrary.h"

#include <gtest/gtest.h>

#include <vector>

namespace processorLibraryTest
{
using velmora::test::normalisedValues;

// A user sound saved from one factory sound and loaded over another: the values, the voice and
// the routes come back, the macros stay where the sound put them, and one undo returns it all.
TEST (VelmoraProcessorLibrary, AUserSoundLoadsAsOneUndoStepAndTheMacrosKeepIt)
{
    velmora::test::ScopedDataFolder data;
    VelmoraProcessor processor;
    processor.applyFactorySound (velmora::factorySounds()[16]); // routes and moved macros
    processor.modulation.setRoute ("cutoff", 2, 0.3f);
    ASSERT_TRUE (velmora::saveUserItem (velmora::LibraryKind::sound, "Mine", processor.soundItem(), data.root));
    const auto saved = normalisedValues (processor);
    const auto savedRoutes = processor.modulation.writeMods();
    const auto savedVoice = processor.fmVoice.current();

    processor.applyFactorySound (velmora::factorySounds()[3]);
    processor.macroEngine.timerCallback();
    processor.resetUndo();
    const auto before = normalisedValues (processor);
    const auto routesBefore = processor.modulation.writeMods();

    ASSERT_TRUE (
        processor.applySoundItem (velmora::loadUserItem (velmora::LibraryKind::sound, "Mine", data.root), "Mine"));
    EXPECT_EQ (processor.uiMemory().soundName, "Mine");
    EXPECT_TRUE (processor.uiMemory().soundUser);
    EXPECT_TRUE (processor.modulation.writeMods().isEquivalentTo (savedRoutes));
    EXPECT_TRUE (std::equal (savedVoice.bytes.begin(), savedVoice.bytes.begin() + velmora::FmVoiceData::kParameterBytes,
                             processor.fmVoice.current().bytes.begin()));

    // Ticks of the macro engine take the loaded macros as they are.
    for (int i = 0; i < 3; ++i)
        processor.macroEngine.timerCallback();
    velmora::test::expectSameValues (processor, saved, "after the load");

    ASSERT_EQ (processor.history().undoSteps().size(), 1u);
    processor.undo();
    velmora::test::expectSameValues (processor, before, "after undo");
    EXPECT_TRUE (processor.modulation.writeMods().isEquivalentTo (routesBefore));
}

TEST (VelmoraProcessorLibrary, AnItemOfAnotherKindChangesNothing)
{
    VelmoraProcessor processor;
    processor.resetUndo();
    const auto before = normalisedValues (processor);
    EXPECT_FALSE (processor.applySoundItem (juce::ValueTree ("PATTERN"), "Mine"));
    EXPECT_FALSE (processor.applySoundItem ({}, "Mine"));
    velmora::test::expectSameValues (processor, before, "after refusals");
    EXPECT_TRUE (processor.history().undoSteps().empty());
    EXPECT_TRUE (processor.uiMemory().soundName.isEmpty());
}
} // namespace processorLibraryTest
