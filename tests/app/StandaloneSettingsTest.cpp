/*
 * Tests the standalone settings: the properties-file options built from the edition name, the
 * check that a stored state can be decoded, the repair of damaged values on loading, and what
 * counts as a saved audio device setup. The checks work on PropertySet values in memory, apart
 * from the path test, which compares paths in the application data folder.
 */
#include "app/StandaloneSettings.h"
#include "processor/Edition.h"

#include <gtest/gtest.h>

namespace
{
TEST (StandaloneSettings, FileLiesInAFolderNamedAfterTheProgramUnderTheApplicationDataFolder)
{
    // Tests run with HOME in the build tree, so this is the same layout the user gets.
    const auto options = velmora::standaloneSettingsOptions (velmora::editionName);
    const auto appData = juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory);
    const juce::String name (velmora::editionName);

    // The settings file lies in a folder named after the program, and its own name is the
    // program's name plus ".settings".
    EXPECT_EQ (options.getDefaultFile(), appData.getChildFile (name).getChildFile (name + ".settings"));
    EXPECT_EQ (options.applicationName, name);
    EXPECT_FALSE (options.commonToAllUsers);
    EXPECT_FALSE (options.ignoreCaseOfKeyNames);
    EXPECT_FALSE (options.doNotSave);
    // Changes are written three seconds after the last edit, as XML, without a lock shared between
    // processes.
    EXPECT_EQ (options.millisecondsBeforeSaving, 3000);
    EXPECT_EQ (options.storageFormat, juce::PropertiesFile::storeAsXML);
    EXPECT_EQ (options.processLock, nullptr);
    EXPECT_EQ (options.osxLibrarySubFolder, "Application Support");
}

TEST (StandaloneSettings, StoredStateIsDecodableOnlyWhenItsCountFitsItsText)
{
    // 300 bytes with a repeating pattern give a real encoded state, in the form the tests show: a
    // decimal byte count, a dot, then the encoded text.
    juce::MemoryBlock block (300);
    for (size_t i = 0; i < block.getSize(); ++i)
        block[i] = (char) (i * 7);
    const auto real = block.toBase64Encoding();

    const struct
    {
        juce::String text;
        bool decodable;
    } cases[] = {
        { real, true },
        { "0.", true },
        { "1.", true },               // one byte of slack over zero characters
        { "2.", false },
        { "4.abcd", true },           // 24 bits: 3 bytes, plus the slack
        { "5.abcd", false },
        { "-1.abc", false },          // the framework reads this as a huge size
        { "2000000000.abc", false },  // and this as 2 GB
        { "99999999999999999999.abc", false },
        { "+3.abcd", false },
        { " 3.abcd", false },
        { "3x.abcd", false },
        { ".abcd", false },
        { "garbage", false },
        { "", false },
    };
    // The count must be plain digits that fit the text. It may exceed what the characters can
    // carry by one byte at most: "4.abcd" passes and "5.abcd" fails.
    for (const auto& c : cases)
        EXPECT_EQ (velmora::isDecodableStoredState (c.text), c.decodable) << c.text;

    // The 64 MiB ceiling holds even for text long enough to carry more.
    const auto justOver = juce::String (64 * 1024 * 1024 + 1) + "." + juce::String::repeatedString ("A", 90 * 1024 * 1024);
    EXPECT_FALSE (velmora::isDecodableStoredState (justOver));
}

TEST (StandaloneSettings, RepairRemovesAnUndecodableStateAndPullsPositionsIn)
{
    // Values far past the int range are pulled in to plus or minus 1000000, and smaller ones stay
    // as they are. An undecodable filterState is removed, and a decodable one is kept.
    const struct
    {
        const char* filterState;
        const char* windowX;
        const char* windowY;
        bool stateKept;
        int x, y;
    } cases[] = {
        { "-1.abc", "2147483000", "-2147483000", false, 1000000, -1000000 },
        { "2000000000.abc", "99999999999999", "12", false, 1000000, 12 },
        { "garbage", "-100", "40", false, -100, 40 },
        { "4.abcd", "300", "-5", true, 300, -5 },
    };
    for (const auto& c : cases)
    {
        juce::PropertySet settings (false);
        settings.setValue ("filterState", c.filterState);
        settings.setValue ("windowX", c.windowX);
        settings.setValue ("windowY", c.windowY);
        velmora::repairStoredSettings (settings);

        EXPECT_EQ (settings.containsKey ("filterState"), c.stateKept) << c.filterState;
        EXPECT_EQ (settings.getIntValue ("windowX"), c.x) << c.windowX;
        EXPECT_EQ (settings.getIntValue ("windowY"), c.y) << c.windowY;
    }

    // Missing keys stay missing: the window is then centred.
    juce::PropertySet empty (false);
    // With nothing stored, repair adds no keys, not even window positions.
    velmora::repairStoredSettings (empty);
    EXPECT_TRUE (empty.getAllProperties().getAllKeys().isEmpty());
}
TEST (StandaloneSettings, OnlyAStoredDeviceSetupCountsAsSaved)
{
    juce::PropertySet settings (false);
    EXPECT_FALSE (velmora::hasSavedAudioSetup (settings));
    // A plain string is not enough: the value must be XML whose top element is DEVICESETUP.
    settings.setValue ("audioSetup", "garbage");
    EXPECT_FALSE (velmora::hasSavedAudioSetup (settings));
    juce::XmlElement other ("OTHER");
    // setValue with an element stores that element's XML, so this case fails only because of the
    // tag name.
    settings.setValue ("audioSetup", &other);
    EXPECT_FALSE (velmora::hasSavedAudioSetup (settings));
    juce::XmlElement setup ("DEVICESETUP");
    setup.setAttribute ("deviceType", "ALSA");
    settings.setValue ("audioSetup", &setup);
    EXPECT_TRUE (velmora::hasSavedAudioSetup (settings));
}
} // namespace
