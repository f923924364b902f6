#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// Every test binary runs with a message manager, as the processor and the views expect one.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
