#include "support/LayoutHost.h"

#include <gtest/gtest.h>

#include <set>

namespace velmora
{
namespace
{
using test::LayoutHost;

juce::String idAt (const LayoutHost& host, int index)
{
    return dynamic_cast<juce::RangedAudioParameter*> (host.getParameters()[index])->getParameterID();
}

TEST (ParameterLayout, EditionsHaveTheirCountsAndUniqueIdsAndNames)
{
    for (auto edition : {Edition::midi, Edition::instrument})
    {
        LayoutHost host (edition);
        const auto& parameters = host.getParameters();
        ASSERT_EQ (parameters.size(), parameterCount (edition));

        std::set<juce::String> ids, names;
        for (auto* parameter : parameters)
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            ASSERT_NE (ranged, nullptr);
            EXPECT_TRUE (ids.insert (ranged->getParameterID()).second) << ranged->getParameterID();
            EXPECT_TRUE (names.insert (ranged->getName (256)).second) << ranged->getName (256);
            EXPECT_EQ (ranged->getVersionHint(), 1);
            EXPECT_TRUE (ranged->isAutomatable());
        }
    }
    EXPECT_EQ (parameterCount (Edition::midi), 256);
    EXPECT_EQ (parameterCount (Edition::instrument), 248);
}

TEST (ParameterLayout, InstrumentEditionDropsTheMidiRowsAndShiftsTheRest)
{
    LayoutHost midi (Edition::midi), instrument (Edition::instrument);

    EXPECT_EQ (idAt (midi, 223), "midi_mode");
    EXPECT_EQ (idAt (midi, 231), "scr_on");
    EXPECT_EQ (idAt (instrument, 223), "scr_on");
    EXPECT_EQ (idAt (instrument, 247), "dice_smooth");

    for (int index = 0; index < 223; ++index)
        EXPECT_EQ (idAt (midi, index), idAt (instrument, index));
    for (int index = 231; index < 256; ++index)
        EXPECT_EQ (idAt (midi, index), idAt (instrument, index - 8));

    for (auto* parameter : instrument.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_FALSE (id.startsWith ("midi_") || id == "host_mode") << id;
    }
}
} // namespace
} // namespace velmora
