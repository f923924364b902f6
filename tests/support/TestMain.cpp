#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <stdlib.h>

namespace
{
// ctest runs both editions' copies of a test at the same time under one HOME, and a test that
// writes its settings there (the controller map, the colour scheme, the library) would meet the
// other copy's files: each test process gets a home of its own below the one it was given.
juce::File useHomeOfItsOwn()
{
    const char* given = getenv ("HOME");
    if (given == nullptr || *given == 0)
        return {};
    const juce::File base (juce::String::fromUTF8 (given));
    if (! base.createDirectory())
        return {};
    const auto home = velmora::test::makeUniqueTempFolder ("run", base);
    if (home != juce::File())
        setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    return home;
}
} // namespace

// Every test binary runs with a message manager, as the processor and the views expect one.
int main (int argc, char** argv)
{
    testing::InitGoogleTest (&argc, argv);
    // Listing the tests (as the build does to find them) runs none and writes nothing.
    const auto home = testing::GTEST_FLAG (list_tests) ? juce::File() : useHomeOfItsOwn();
    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
        result = RUN_ALL_TESTS();
    }
    if (home != juce::File())
        home.deleteRecursively();
    return result;
}
