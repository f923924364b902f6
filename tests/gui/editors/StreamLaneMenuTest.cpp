/*
 * Checks the block context menu that StreamLane builds and the handler behind its choices. Each
 * juce::PopupMenu is flattened into text lines by describe and compared with expected lists, and
 * topLevel drops the indented submenu lines so the main items can be checked alone. The result
 * test drives handleBlockMenuResult with a LaneRecorder attached and reads back which callbacks
 * fired. The copy test runs drag description text through copyBlocksDescription and
 * parseCopyBlocks.
 */
#include "gui/editors/StreamLane.h"

#include "StreamLaneTestSupport.h"

#include <gtest/gtest.h>

namespace streamLaneMenuTest
{
namespace
{
using Calls = std::vector<std::string>;

// One line per item: id, text, and the marks "off" (disabled) and "ticked"; submenus nest with
// an indent, separators read "--".
void describe (const juce::PopupMenu& menu, std::vector<std::string>& out, const std::string& indent = "")
{
    for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
    {
        const auto& item = it.getItem();
        if (item.isSeparator)
        {
            out.push_back (indent + "--");
            continue;
        }
        std::string line = indent + (item.subMenu != nullptr ? "sub" : std::to_string (item.itemID)) + " " + item.text.toStdString();
        if (! item.isEnabled)
            line += " [off]";
        if (item.isTicked)
            line += " [ticked]";
        out.push_back (line);
        if (item.subMenu != nullptr)
            describe (*item.subMenu, out, indent + "  ");
    }
}

std::vector<std::string> describe (const juce::PopupMenu& menu)
{
    std::vector<std::string> out;
    describe (menu, out);
    return out;
}

// A line starting with two spaces came from a submenu, so only top-level items remain; rfind at
// position 0 tests just the prefix.
std::vector<std::string> topLevel (const std::vector<std::string>& lines)
{
    std::vector<std::string> out;
    for (const auto& line : lines)
        if (line.rfind ("  ", 0) != 0)
            out.push_back (line);
    return out;
}
} // namespace

TEST (StreamLaneMenu, SingleBlockMenuOverC)
{
    auto stream = velmora::test::evenStream (5);
    const auto lines = describe (StreamLane::buildBlockMenu (stream, 1, {1}));
    EXPECT_EQ (topLevel (lines), (Calls{"1 Duplicate", "2 Choke at the next chord", "--", "sub Transpose", "--", "3 Delete"}));
    // +11 down to +1, a separator, -1 down to -11, each named after the new root.
    ASSERT_EQ (lines.size(), 6u + 23u);
    EXPECT_EQ (lines[4], "  123 +11 semitones   (B)");
    EXPECT_EQ (lines[12], "  115 +3 semitones   (Eb)");
    EXPECT_EQ (lines[14], "  113 +1 semitone   (Db)");
    EXPECT_EQ (lines[15], "  --");
    EXPECT_EQ (lines[16], "  111 -1 semitone   (B)");
    EXPECT_EQ (lines[26], "  101 -11 semitones   (Db)");
}

TEST (StreamLaneMenu, SeveralTargets)
{
    auto stream = velmora::test::evenStream (6);
    // Block 2 has choke set, which turns its second item into Ring; blocks 2 to 4 share group 7.
    stream.blocks[2].choke = 1;
    stream.blocks[2].group = 7;
    stream.blocks[3].group = 7;
    stream.blocks[4].group = 7;

    // Clicked block 2 with targets 1 to 3: the run touches, so Duplicate and Group cover all
    // three, and Ungroup appears with the clicked block in group 7.
    EXPECT_EQ (topLevel (describe (StreamLane::buildBlockMenu (stream, 2, {1, 2, 3}))),
               (Calls{"1 Duplicate these 3", "2 Ring into the next chord", "--", "4 Group these 3", "5 Ungroup",
                      "sub Transpose these 3", "--", "3 Delete"}));
    // Already one group: nothing to group.
    EXPECT_EQ (topLevel (describe (StreamLane::buildBlockMenu (stream, 3, {2, 3, 4}))),
               (Calls{"1 Duplicate these 3", "2 Choke at the next chord", "--", "5 Ungroup", "sub Transpose these 3", "--",
                      "3 Delete"}));
    // Targets 0 and 2 do not touch, so Duplicate and Group stay listed but disabled with a hint;
    // Ungroup is missing even though block 2 is grouped, because clicked block 0 is not, and block
    // 0 has no choke, so the item reads Choke.
    EXPECT_EQ (topLevel (describe (StreamLane::buildBlockMenu (stream, 0, {0, 2}))),
               (Calls{"1 Duplicate (select touching blocks) [off]", "2 Choke at the next chord", "--",
                      "4 Group (select touching blocks) [off]", "sub Transpose these 2", "--", "3 Delete"}));
    // Several targets name no note.
    EXPECT_EQ (describe (StreamLane::buildBlockMenu (stream, 0, {0, 1}))[5], "  123 +11 semitones");
}

TEST (StreamLaneMenu, EveryChoiceReportsItsCall)
{
    StreamLane lane;
    velmora::test::LaneRecorder recorder (lane);
    const std::vector<int> run{1, 2, 3}, scattered{1, 3};
    // Result 0, which a dismissed juce::PopupMenu returns, reports nothing.
    lane.handleBlockMenuResult (0, 2, run);
    // Duplicate over the touching run 1 to 3 copies it into gap 4, right after the run, while the
    // scattered targets 1 and 3 fall back to duplicating the clicked block 3.
    lane.handleBlockMenuResult (1, 2, run);
    lane.handleBlockMenuResult (1, 3, scattered);
    lane.handleBlockMenuResult (2, 2, run);
    lane.handleBlockMenuResult (3, 2, run);
    lane.handleBlockMenuResult (4, 2, run);
    lane.handleBlockMenuResult (5, 2, run);
    // Transpose ids are 112 plus the shift: 115 gives +3, 101 gives -11, and 124, one past the +11
    // entry, reports nothing.
    lane.handleBlockMenuResult (115, 2, run);
    lane.handleBlockMenuResult (101, 2, run);
    lane.handleBlockMenuResult (124, 2, run);
    EXPECT_EQ (recorder.take(), (Calls{"copy 1,2,3 @4", "duplicate 3", "toggleRing 2", "delete 2", "group 1,2,3", "ungroup 2",
                                       "transpose 1,2,3 3", "transpose 1,2,3 -11"}));

    // Without the copy callback a duplicate falls back to the single block; empty callbacks are skipped.
    lane.onCopyBlocks = nullptr;
    lane.handleBlockMenuResult (1, 2, run);
    lane.onDelete = nullptr;
    lane.handleBlockMenuResult (3, 2, run);
    EXPECT_EQ (recorder.take(), Calls{"duplicate 2"});
}

TEST (StreamLaneMenu, CopyDescriptions)
{
    EXPECT_EQ (StreamLane::copyBlocksDescription ({2, 3, 4}), "copyblocks:2,3,4");
    // Parsed against 5 blocks: empty fields, indices outside 0 to 4 and numbers beyond int range
    // are dropped rather than wrapped, text after a number's digits is ignored, and text without
    // the exact copyblocks: prefix gives an empty list.
    const struct
    {
        const char* text;
        std::vector<int> expected;
    } cases[] = {
        {"copyblocks:7,,2", {2}},
        {"copyblocks:9,-1", {}},
        {"copyblocks:", {}},
        {"copyblocks:x", {0}}, // no leading number reads as 0
        {"copyblocks:2abc,4", {2, 4}},
        {"copyblocks:4294967298", {}},
        {"copyblocks:-4294967295", {}},
        {"newblock", {}},
        {"xcopyblocks:1", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ (StreamLane::parseCopyBlocks (c.text, 5), c.expected) << c.text;
}
} // namespace streamLaneMenuTest
