/*
 * Tests the colour scheme store. loadScheme reads a clamped index from a small text file, and
 * saveScheme writes it, applies it and announces it through the shared change hub. Further tests
 * cover the hub's weak lifetime and the scheme menu. The fixture keeps every file inside a
 * temporary folder. On tear-down it restores write permission, deletes the folder and applies
 * scheme 0, since currentIndex and the palette are shared by all tests. CountingListener records
 * how often the hub calls it and the index current at that moment.
 */
#include "gui/look/ColourScheme.h"
#include "gui/look/Palette.h"

#include <gtest/gtest.h>

using namespace velmora::scheme;

namespace
{
struct ColourSchemeTest : ::testing::Test
{
    juce::TemporaryFile folder;
    juce::File file;

    void SetUp() override
    {
        folder.getFile().createDirectory();
        file = folder.getFile().getChildFile ("colour-scheme.txt");
    }
    void TearDown() override
    {
        // Write permission comes back first, or a folder left read-only by a test could not be
        // deleted.
        folder.getFile().setReadOnly (false, true);
        folder.getFile().deleteRecursively();
        applyScheme (0);
    }
};

struct CountingListener : juce::ChangeListener
{
    int calls = 0;
    int indexSeen = -1;
    void changeListenerCallback (juce::ChangeBroadcaster*) override
    {
        ++calls;
        // Reading currentIndex inside the callback shows whether the new scheme was already
        // applied when listeners heard of it.
        indexSeen = currentIndex;
    }
};
} // namespace

TEST_F (ColourSchemeTest, LoadReadsTheLeadingNumberClamped)
{
    struct Case
    {
        const char* content;
        int expected;
    };
    // Leading whitespace and a plus sign are accepted and anything after the number is ignored; no
    // number gives 0, and values, overflowing ones included, are clamped to 0 to 5.
    const Case cases[] = {
        {"3", 3},      {"  3", 3},   {"\t\n4\r\n", 4}, {"+2", 2},   {"-2", 0},   {"12", 5},
        {"5abc", 5},   {"abc", 0},   {"", 0},          {"-", 0},    {"0", 0},    {"1 2", 1},
        {"99999999999999999999", 5}, {"-99999999999999999999", 0},
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (file.replaceWithText (c.content));
        EXPECT_EQ (loadScheme (file), c.expected) << "'" << c.content << "'";
    }

    // A number far longer than any int is read only as far as its first bytes, and saturates.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString ("9", 400)));
    EXPECT_EQ (loadScheme (file), 5);
    ASSERT_TRUE (file.replaceWithText ("-" + juce::String::repeatedString ("7", 400)));
    EXPECT_EQ (loadScheme (file), 0);
    // Digits after the first 32 bytes do not count.
    ASSERT_TRUE (file.replaceWithText (juce::String::repeatedString (" ", 32) + "4"));
    EXPECT_EQ (loadScheme (file), 0);
}

TEST_F (ColourSchemeTest, MissingFileFolderOrNoDataFolderGiveZero)
{
    // First the file does not exist yet, then a folder stands at its path, then the path is empty.
    EXPECT_EQ (loadScheme (file), 0);
    ASSERT_TRUE (file.createDirectory());
    EXPECT_EQ (loadScheme (file), 0);
    EXPECT_EQ (loadScheme (juce::File()), 0);
}

TEST_F (ColourSchemeTest, SaveWritesTheClampedDigitAndNoTemporaryFile)
{
    const auto nested = folder.getFile().getChildFile ("Brenwick").getChildFile ("Velmora").getChildFile ("colour-scheme.txt");
    // 7 and -4 clamp to 5 and 0; the missing parent folders are created, and each save leaves a
    // one-byte file as the folder's only child.
    for (const auto& [index, stored] : {std::pair{7, "5"}, std::pair{-4, "0"}, std::pair{3, "3"}})
    {
        saveScheme (index, nested);
        EXPECT_EQ (nested.loadFileAsString(), juce::String (stored));
        EXPECT_EQ (nested.getSize(), 1);
        EXPECT_EQ (currentIndex, juce::String (stored).getIntValue());
        EXPECT_EQ (loadScheme (nested), currentIndex);
        EXPECT_EQ (nested.getParentDirectory().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    }
    saveScheme (7, nested);
    EXPECT_EQ (currentIndex, 5);
    // After scheme 5 the light flag is set and the window colour changes with it.
    EXPECT_TRUE (isLight);
    EXPECT_EQ (Palette::window.getARGB(), 0xffd9c9a3u);
}

TEST_F (ColourSchemeTest, UnwritableOrMissingPathStillAppliesAndAnnounces)
{
    const auto hub = getHub();
    CountingListener listener;
    hub->addChangeListener (&listener);

    // A file where the parent folder should be: nothing can be written below it.
    const auto blocker = folder.getFile().getChildFile ("blocker");
    ASSERT_TRUE (blocker.replaceWithText ("x"));
    // Writing fails here, yet listeners are still called once and see index 4 already applied.
    saveScheme (4, blocker.getChildFile ("colour-scheme.txt"));
    EXPECT_EQ (listener.calls, 1);
    EXPECT_EQ (listener.indexSeen, 4);
    EXPECT_EQ (Palette::window.getARGB(), 0xffe8e6e1u);

    // No per-user data folder: nothing is written anywhere, the scheme still changes.
    saveScheme (2, juce::File());
    EXPECT_EQ (listener.calls, 2);
    EXPECT_EQ (currentIndex, 2);

    // A read-only folder keeps its old file.
    saveScheme (1, file);
    ASSERT_TRUE (folder.getFile().setReadOnly (true, false));
    // Running as root, the probe is created despite the read-only flag, so these checks would not
    // hold and are skipped.
    if (!folder.getFile().getChildFile ("probe").create().wasOk()) // root ignores permissions
    {
        saveScheme (3, file);
        EXPECT_EQ (file.loadFileAsString(), "1");
        EXPECT_EQ (currentIndex, 3);
        // Four announcements, one each for the saves of 4, 2, 1 and 3, failed writes included.
        EXPECT_EQ (listener.calls, 4);
    }
    folder.getFile().setReadOnly (false, false);
    hub->removeChangeListener (&listener);
}

TEST_F (ColourSchemeTest, OneSaveCallsEveryListenerBeforeItReturns)
{
    const auto hub = getHub();
    // getHub hands out the same hub while one is held.
    EXPECT_EQ (getHub(), hub);
    CountingListener a, b;
    hub->addChangeListener (&a);
    hub->addChangeListener (&b);
    saveScheme (5, file);
    EXPECT_EQ (a.calls, 1);
    EXPECT_EQ (b.calls, 1);
    EXPECT_EQ (a.indexSeen, 5);
    EXPECT_EQ (b.indexSeen, 5);
    hub->removeChangeListener (&a);
    hub->removeChangeListener (&b);
}

TEST_F (ColourSchemeTest, TheHubLivesOnlyWhileSomeoneHoldsIt)
{
    {
        const auto held = getHub();
        saveScheme (1, file);
        // HubHolder keeps only a weak reference, so the hub lives exactly as long as held does.
        EXPECT_FALSE (HubHolder::instance().hub.expired());
        EXPECT_EQ (HubHolder::instance().hub.lock(), held);
    }
    EXPECT_TRUE (HubHolder::instance().hub.expired());
    // Saving while nobody holds the hub does not bring it back.
    saveScheme (2, file);
    EXPECT_TRUE (HubHolder::instance().hub.expired());
}

TEST_F (ColourSchemeTest, SchemeFileIsInTheUserDataFolder)
{
    // The path must be set and must end in colour-scheme.txt two fixed folder levels down.
    const auto path = schemeFilePath();
    ASSERT_NE (path, juce::File());
    EXPECT_EQ (path.getFileName(), "colour-scheme.txt");
    EXPECT_EQ (path.getParentDirectory().getFileName(), "Velmora");
    EXPECT_EQ (path.getParentDirectory().getParentDirectory().getFileName(), "Brenwick");
}

TEST_F (ColourSchemeTest, MenuTicksExactlyTheActiveScheme)
{
    // For each of the kSchemeCount schemes the menu must give consecutive ids from
    // kSchemeMenuFirstId, names in SchemeNames order and every item enabled, with only the active
    // scheme ticked; the item count is also checked as 6.
    for (int active = 0; active < kSchemeCount; ++active)
    {
        applyScheme (active);
        const auto menu = addSchemeMenuItems();
        juce::PopupMenu::MenuItemIterator it (menu);
        int n = 0, ticked = 0;
        while (it.next())
        {
            const auto& item = it.getItem();
            EXPECT_EQ (item.itemID, kSchemeMenuFirstId + n);
            EXPECT_EQ (item.text, juce::String (SchemeNames[(size_t) n]));
            EXPECT_TRUE (item.isEnabled);
            if (item.isTicked)
            {
                ++ticked;
                EXPECT_EQ (n, active);
            }
            ++n;
        }
        EXPECT_EQ (n, 6);
        EXPECT_EQ (ticked, 1);
    }
}
