/*
 * Tests the user library's file handling for every item kind against a scratch data folder:
 * turning a name into a legal file name, listing, saving, loading, deleting and checking
 * existence. Saves are checked to replace whole files, to leave no temporary file, and to fail
 * without changes when the folder or item path cannot be written. Loads are checked to refuse
 * broken, oversized, deeply nested or document-type XML, and files that are pipes or device links.
 * A last test forks a child that saves repeatedly and kills it at random, then checks that the
 * item is always one whole version.
 */
#include "processor/UserLibrary.h"

#include "processor/LibraryTestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace velmora::userLibraryTest
{
using test::ScopedDataFolder;

// The smallest item: a tree of the given type with one v property, which loads are checked
// against.
juce::ValueTree tinyItem (const char* type, int value)
{
    juce::ValueTree tree (type);
    tree.setProperty ("v", value, nullptr);
    return tree;
}

// Repeats a UTF-8 character, so that a name's byte length can exceed its character count.
juce::String repeated (const char* utf8, int times)
{
    juce::String text;
    for (int i = 0; i < times; ++i)
        text << juce::String::fromUTF8 (utf8);
    return text;
}

TEST (UserLibrary, NamesBecomeOneFileInsideTheKindsFolderOrNothing)
{
    struct Case
    {
        const char* label;
        juce::String name;
        juce::String stored; // empty: nothing is saved
    };
    // Each name is saved in a fresh folder, and stored is the name the file takes and the list
    // shows. Slashes, backslashes, colons and question marks are removed, dots, tildes and device
    // names stay, text stops at a NUL, and the name is cut to 128 characters or to what fits with
    // .xml in 255 bytes, whichever is shorter.
    const Case cases[] = {
        {"punctuation", "Pad: one/two", "Pad onetwo"},
        {"parent", "../x", "..x"},
        {"slash", "a/b", "ab"},
        {"backslash", "a\\b", "ab"},
        {"tilde", "~", "~"},
        {"tilde name", "~Pad", "~Pad"},
        {"dot dot", "..", ".."},
        {"dot", ".", "."},
        {"device name", "CON", "CON"},
        {"nothing legal", "???", ""},
        {"empty", "", ""},
        {"nul", juce::String::fromUTF8 ("a\0b", 3), "a"},
        {"300 ascii", juce::String::repeatedString ("a", 300), juce::String::repeatedString ("a", 128)},
        // 128 three-byte characters would need 388 bytes; 83 and ".xml" take 253.
        {"200 non-ascii", repeated ("\xe2\x82\xac", 200), repeated ("\xe2\x82\xac", 83)},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        ScopedDataFolder data;
        const auto kind = LibraryKind::sound;
        EXPECT_EQ (legalItemName (c.name), c.stored);
        // A save succeeds exactly when the name has a legal form.
        EXPECT_EQ (saveUserItem (kind, c.name, tinyItem ("SOUND", 7), data.root), c.stored.isNotEmpty());
        if (c.stored.isEmpty())
        {
            // A refused name maps to the default File, writes nothing and deletes nothing.
            EXPECT_EQ (userItemFile (kind, c.name, data.root), juce::File());
            EXPECT_TRUE (data.allFiles().isEmpty());
            EXPECT_FALSE (deleteUserItem (kind, c.name, data.root));
            continue;
        }

        const auto file = userItemFile (kind, c.name, data.root);
        EXPECT_EQ (file.getParentDirectory(), data.folder (kind));
        EXPECT_LE (file.getFileName().getNumBytesAsUTF8(), 255u);
        // Exactly one file, inside Sounds.
        EXPECT_EQ (data.allFiles(), juce::StringArray ("Sounds/" + c.stored + ".xml"));
        EXPECT_EQ (listUserItems (kind, data.root), juce::StringArray (c.stored));
        EXPECT_EQ ((int)loadUserItem (kind, c.name, data.root).getProperty ("v"), 7);
        // The listed name finds the same file again.
        EXPECT_EQ (userItemFile (kind, c.stored, data.root), file);
        // Deleting by the original name removes the file and leaves the folder empty.
        EXPECT_TRUE (deleteUserItem (kind, c.name, data.root));
        EXPECT_TRUE (data.allFiles().isEmpty());
    }
}

TEST (UserLibrary, ListsItemFilesInNaturalOrderAndNothingElse)
{
    ScopedDataFolder data;
    const auto kind = LibraryKind::pattern;
    // apple before Banana shows that the order ignores case, and Track 9 before Track 10 shows
    // that numbers compare by value; .hidden is listed like any other item.
    for (const auto* name : {"Track 10", "Banana", "Track 9", "apple", ".hidden"})
        ASSERT_TRUE (saveUserItem (kind, name, tinyItem ("PATTERN", 1), data.root));
    // A folder named like an item, a non-XML file, a temporary file and an upper-case extension
    // must all be left out of the list.
    data.folder (kind).getChildFile ("Folder.xml").createDirectory();
    data.write (kind, "notes.txt", "text");
    data.write (kind, "Left.tmp", "<PATTERN/>");
    data.write (kind, "Upper.XML", "<PATTERN/>");

    EXPECT_EQ (listUserItems (kind, data.root).joinIntoString ("|"), ".hidden|apple|Banana|Track 9|Track 10");
    // Each kind keeps its own folder.
    EXPECT_TRUE (listUserItems (LibraryKind::roll, data.root).isEmpty());
    // Delete refuses an entry that is a folder and leaves it in place.
    EXPECT_FALSE (deleteUserItem (kind, "Folder", data.root));
    EXPECT_TRUE (data.folder (kind).getChildFile ("Folder.xml").isDirectory());
}

TEST (UserLibrary, WithoutADataFolderNothingIsListedReadOrWritten)
{
    // A default File stands for no data folder; every call, for every kind, must do nothing and
    // report failure or an empty result.
    const juce::File none;
    for (int k = 0; k < numLibraryKinds; ++k)
    {
        const auto kind = (LibraryKind)k;
        EXPECT_EQ (userLibraryFolder (kind, none), juce::File());
        EXPECT_TRUE (listUserItems (kind, none).isEmpty());
        EXPECT_FALSE (saveUserItem (kind, "Pad", tinyItem ("SOUND", 1), none));
        EXPECT_FALSE (loadUserItem (kind, "Pad", none).isValid());
        EXPECT_FALSE (deleteUserItem (kind, "Pad", none));
        EXPECT_FALSE (userItemExists (kind, "Pad", none));
    }
}

TEST (UserLibrary, SavesTheFrameworksXmlTextAndReplacesWholeItems)
{
    ScopedDataFolder data;
    const auto kind = LibraryKind::roll;
    // A temporary file left by a save cut short, longer than the next save.
    data.write (kind, "Up.tmp", juce::String::repeatedString ("x", 5000));
    ASSERT_TRUE (saveUserItem (kind, "Up", tinyItem ("ROLL", 1), data.root));
    ASSERT_TRUE (saveUserItem (kind, "Up", tinyItem ("ROLL", 2), data.root));

    // The second save replaced the first whole: the text is exactly the framework's XML with CRLF
    // line ends, and only Up.xml remains, so the long temporary file is gone.
    const auto text = userItemFile (kind, "Up", data.root).loadFileAsString();
    EXPECT_EQ (text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n<ROLL v=\"2\"/>\r\n");
    EXPECT_EQ (data.allFiles(), juce::StringArray ("Rolls/Up.xml"));
    // An invalid tree is refused, and the version already saved stays.
    EXPECT_FALSE (saveUserItem (kind, "Up", juce::ValueTree(), data.root));
    EXPECT_EQ ((int)loadUserItem (kind, "Up", data.root).getProperty ("v"), 2);
}

TEST (UserLibrary, ACaseVariantIsReportedAndReplaced)
{
    ScopedDataFolder data;
    const auto kind = LibraryKind::sound;
    // Two items whose names differ from the lookups below only by case or by characters that the
    // legal form drops.
    ASSERT_TRUE (saveUserItem (kind, "pad", tinyItem ("SOUND", 1), data.root));
    ASSERT_TRUE (saveUserItem (kind, "Pad onetwo", tinyItem ("SOUND", 1), data.root));

    EXPECT_TRUE (userItemExists (kind, "PAD", data.root));
    EXPECT_TRUE (userItemExists (kind, "Pad: one/two", data.root));
    EXPECT_FALSE (userItemExists (kind, "Pads", data.root));
    EXPECT_FALSE (userItemExists (kind, "???", data.root));

    // Saving Pad replaces the pad file instead of adding a second one, and the list shows the new
    // spelling.
    ASSERT_TRUE (saveUserItem (kind, "Pad", tinyItem ("SOUND", 2), data.root));
    EXPECT_EQ (listUserItems (kind, data.root), juce::StringArray ({"Pad", "Pad onetwo"}));
    EXPECT_EQ ((int)loadUserItem (kind, "Pad", data.root).getProperty ("v"), 2);
}

TEST (UserLibrary, ASaveThatCannotWriteFailsAndLeavesTheFolderAsItWas)
{
    ScopedDataFolder data;
    // A plain file where the kind's folder belongs: no one can write below it, not even root.
    data.root.getChildFile ("Sounds").replaceWithText ("not a folder");
    // The save fails and leaves only the plain file behind.
    EXPECT_FALSE (saveUserItem (LibraryKind::sound, "Pad", tinyItem ("SOUND", 1), data.root));
    EXPECT_TRUE (listUserItems (LibraryKind::sound, data.root).isEmpty());
    EXPECT_EQ (data.allFiles(), juce::StringArray ("Sounds"));

    // An item that is a folder cannot be replaced.
    data.folder (LibraryKind::roll).getChildFile ("Busy.xml").createDirectory();
    EXPECT_FALSE (saveUserItem (LibraryKind::roll, "Busy", tinyItem ("ROLL", 1), data.root));
    // No temporary file is left beside the item that is a folder.
    EXPECT_FALSE (data.folder (LibraryKind::roll).getChildFile ("Busy.tmp").exists());
}

TEST (UserLibrary, BrokenAndHostileFilesLoadAsNothing)
{
    ScopedDataFolder data;
    const auto kind = LibraryKind::pattern;
    // 100000 levels of nesting.
    const juce::String deep =
        juce::String::repeatedString ("<a>", 100000) + juce::String::repeatedString ("</a>", 100000);
    struct Case
    {
        const char* label;
        juce::String text;
    };
    // Each case is written as Bad.xml and must load as an invalid tree; 20 levels already nest
    // deeper than any item, so depth alone refuses that case.
    const Case cases[] = {
        {"empty", ""},
        {"not xml", "stype=1 spread=20"},
        {"truncated", "<?xml version=\"1.0\"?>\r\n<PATTERN stype=\"1\" spr"},
        {"unclosed", "<PATTERN><x></PATTERN>"},
        {"deep", "<PATTERN>" + deep + "</PATTERN>"},
        {"deeper than any item", "<PATTERN>" + juce::String::repeatedString ("<a>", 20) +
                                     juce::String::repeatedString ("</a>", 20) + "</PATTERN>"},
        {"system document type", "<!DOCTYPE PATTERN SYSTEM \"/dev/zero\"><PATTERN stype=\"2\"/>"},
        {"entities", "<!doctype p [<!ENTITY a \"aaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><PATTERN cells=\"&b;\"/>"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        data.write (kind, "Bad.xml", c.text);
        EXPECT_FALSE (loadUserItem (kind, "Bad", data.root).isValid());
    }

    // Bytes that are no UTF-8.
    const auto file = data.folder (kind).getChildFile ("Bytes.xml");
    // Bytes that cannot appear in UTF-8, inside an attribute; the size drops the terminating zero.
    const char bytes[] = "<PATTERN cells=\"\xff\xfe\"/>";
    file.replaceWithData (bytes, sizeof (bytes) - 1);
    EXPECT_FALSE (loadUserItem (kind, "Bytes", data.root).isValid());

    // Larger than any item: refused without being parsed.
    data.write (kind, "Huge.xml",
                "<PATTERN a=\"" + juce::String::repeatedString ("x", (int)kMaxUserItemBytes) + "\"/>");
    EXPECT_FALSE (loadUserItem (kind, "Huge", data.root).isValid());

    // Things that are no regular file: a pipe (opening it would wait for a writer for ever) and
    // a link to a device without end.
    const auto pipe = data.folder (kind).getChildFile ("Pipe.xml");
    // A named pipe that only its owner can read or write.
    ASSERT_EQ (mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    EXPECT_FALSE (loadUserItem (kind, "Pipe", data.root).isValid());
    // A link named Zero.xml that points at /dev/zero.
    ASSERT_TRUE (juce::File ("/dev/zero").createSymbolicLink (data.folder (kind).getChildFile ("Zero.xml"), true));
    EXPECT_FALSE (loadUserItem (kind, "Zero", data.root).isValid());
    // A missing file also loads as invalid.
    EXPECT_FALSE (loadUserItem (kind, "Missing", data.root).isValid());

    // A good file next to them still loads.
    data.write (kind, "Good.xml", "<PATTERN stype=\"2\"/>");
    EXPECT_EQ ((int)loadUserItem (kind, "Good", data.root).getProperty ("stype"), 2);
}

// A child process saves one item over and over and is killed at random moments: the item is
// always one of the two versions whole, and the temporary file is never listed.
TEST (UserLibrary, AKilledSaveNeverLeavesAHalfItem)
{
    ScopedDataFolder data;
    const auto kind = LibraryKind::sound;
    // The two versions are told apart by v and by child count; 2000 children make the large save
    // slow enough to be cut mid-write.
    juce::ValueTree small ("SOUND"), large ("SOUND");
    small.setProperty ("v", 1, nullptr);
    large.setProperty ("v", 2, nullptr);
    for (int i = 0; i < 2000; ++i)
        large.appendChild (juce::ValueTree ("R").setProperty ("n", i, nullptr), nullptr);
    // The starting version is on disk before any child runs.
    ASSERT_TRUE (saveUserItem (kind, "Loop", small, data.root));

    juce::Random random (29);
    for (int round = 0; round < 25; ++round)
    {
        // The child loops saving into the same data folder, and the parent kills it.
        const pid_t child = fork();
        ASSERT_GE (child, 0);
        if (child == 0)
        {
            // Ends by itself should the parent go away.
            const auto end = juce::Time::getMillisecondCounter() + 10000;
            for (int i = 0; juce::Time::getMillisecondCounter() < end; ++i)
                saveUserItem (kind, "Loop", (i % 2) != 0 ? large : small, data.root);
            _exit (0);
        }
        // Kills after a random 0 to 30 ms, so the kill lands at different points in a save.
        usleep ((useconds_t)random.nextInt (30000));
        kill (child, SIGKILL);
        int status = 0;
        // Waits until the child is gone, so nothing is writing while the item is read.
        waitpid (child, &status, 0);

        const auto loaded = loadUserItem (kind, "Loop", data.root);
        ASSERT_TRUE (loaded.isValid()) << "round " << round;
        const int v = loaded.getProperty ("v");
        // Either wholly small or wholly large, never a mix of the two.
        EXPECT_TRUE ((v == 1 && loaded.getNumChildren() == 0) || (v == 2 && loaded.getNumChildren() == 2000));
        // Only Loop is listed, even if the kill left a temporary file behind.
        EXPECT_EQ (listUserItems (kind, data.root), juce::StringArray ("Loop"));
    }
}
} // namespace velmora::userLibraryTest
