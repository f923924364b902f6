#include "gui/editors/HostedPluginFiles.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velmora::hosted;

namespace
{
struct TempTree
{
    TempTree() { root.createDirectory(); }
    ~TempTree() { root.deleteRecursively (false); }

    juce::File make (const juce::String& relative, bool folder) const
    {
        auto f = root.getChildFile (relative);
        f.getParentDirectory().createDirectory();
        if (folder)
            f.createDirectory();
        else
            f.create();
        return f;
    }

    juce::File root = velmora::test::makeUniqueTempFolder ("hosted-files");
};
} // namespace

TEST (HostedPluginFiles, ChosenFileInsideABundleBecomesTheBundle)
{
    TempTree tree;
    const auto bundle = tree.make ("Synths/Zebra.vst3", true);
    const auto binary = tree.make ("Synths/Zebra.vst3/Contents/x86_64-linux/Zebra.so", false);
    EXPECT_EQ (bundleFolderOf (binary), bundle);
    EXPECT_EQ (bundleFolderOf (bundle), bundle);

    // No bundle above: the path stays, and the walk ends at the root.
    const auto loose = tree.make ("Loose/Thing.so", false);
    EXPECT_EQ (bundleFolderOf (loose), loose);
    // A .vst3 that is a file, not a bundle folder, is kept as chosen too.
    const auto single = tree.make ("Single.vst3", false);
    EXPECT_EQ (bundleFolderOf (single), single);
    EXPECT_EQ (bundleFolderOf (juce::File ("/")), juce::File ("/"));
    EXPECT_EQ (bundleFolderOf (juce::File ("/no/such/place/X.so")), juce::File ("/no/such/place/X.so"));
}

TEST (HostedPluginFiles, StemsAndOwnFilesComeFromNativePaths)
{
    // A folder named like the product does not hide what is inside it; a file so named is hidden
    // in any case.
    EXPECT_FALSE (isOwnProductFile ("/home/u/.vst3/Velmora/Zebra.vst3"));
    EXPECT_TRUE (isOwnProductFile ("/home/u/.vst3/velmora midi.vst3"));
    EXPECT_TRUE (isOwnProductFile ("/usr/lib/vst3/VELMORA Fixture Synth.vst3"));
    EXPECT_EQ (fileStem ("/usr/lib/vst3/Big.Synth.vst3"), "Big.Synth");
    EXPECT_EQ (fileStem ("/usr/lib/vst3/Plain"), "Plain");
    EXPECT_EQ (fileStem ("/usr/lib/vst3/Zebra.vst3/Contents/x86_64-linux/../.."), "Zebra");

    juce::StringArray paths{"/b/Zebra.vst3", "/a/bass.vst3", "/c/Alpha.vst3", "/d/ALTO.vst3"};
    std::sort (paths.begin(), paths.end(), compareByFileStem);
    EXPECT_EQ (paths.joinIntoString (","), "/c/Alpha.vst3,/d/ALTO.vst3,/a/bass.vst3,/b/Zebra.vst3");
    EXPECT_FALSE (compareByFileStem ("/x/BASS.vst3", "/y/bass.vst3"));
}

TEST (HostedPluginFiles, SearchFindsBundlesOnceAndEndsOnLinksBackToAnAncestor)
{
    TempTree tree;
    tree.make ("loc/Top.vst3/Contents/x86_64-linux/Top.so", false);
    // A bundle inside a bundle is the outer bundle's business.
    tree.make ("loc/Top.vst3/Contents/Resources/Inner.vst3", true);
    tree.make ("loc/vendor/sub/Deep.vst3", true);
    tree.make ("loc/vendor/notes.txt", false);
    // Two links to the parent in one folder: a walk without a guard doubles at every level.
    const auto loop = tree.make ("loc/vendor/loop", true);
    ASSERT_TRUE (tree.root.getChildFile ("loc/vendor").createSymbolicLink (loop.getChildFile ("up1"), true));
    ASSERT_TRUE (tree.root.getChildFile ("loc/vendor").createSymbolicLink (loop.getChildFile ("up2"), true));
    ASSERT_TRUE (tree.root.getChildFile ("loc").createSymbolicLink (loop.getChildFile ("top"), true));

    const auto found = findVst3Files ({tree.root.getChildFile ("loc").getFullPathName(),
                                       tree.root.getChildFile ("absent").getFullPathName()});
    juce::StringArray stems;
    for (const auto& path : found)
        stems.add (fileStem (path));
    stems.sort (true);
    EXPECT_EQ (stems.joinIntoString (","), "Deep,Top");

    // Deeper than the limit is not searched.
    tree.make ("deep/1/2/3/Far.vst3", true);
    EXPECT_EQ (findVst3Files ({tree.root.getChildFile ("deep").getFullPathName()}, 2).size(), 0);
    EXPECT_EQ (findVst3Files ({tree.root.getChildFile ("deep").getFullPathName()}, 3).size(), 1);
}
