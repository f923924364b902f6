#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

#include <gtest/gtest.h>

namespace
{
struct BusCase
{
    juce::AudioChannelSet output;
    bool supported;
};

TEST (VelmoraProcessorFramework, ReportsTheEditionsIdentity)
{
    VelmoraProcessor processor;
    EXPECT_EQ (processor.getName(), juce::String (velmora::editionName));
    EXPECT_DOUBLE_EQ (processor.getTailLengthSeconds(), 3.0);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getCurrentProgram(), 0);
    EXPECT_TRUE (processor.getProgramName (0).isEmpty());
    EXPECT_TRUE (processor.getProgramName (7).isEmpty());
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_TRUE (processor.producesMidi());
    EXPECT_TRUE (processor.hasEditor());
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBusCount (true), 0);
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getBus (false, 0)->getDefaultLayout(), juce::AudioChannelSet::stereo());
}

TEST (VelmoraProcessorFramework, AcceptsOnlyAStereoMainOutput)
{
    VelmoraProcessor processor;
    const BusCase cases[] = {
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::mono(), false },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::disabled(), false },
    };
    for (const auto& c : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), c.supported) << c.output.getDescription();
    }
}
} // namespace
