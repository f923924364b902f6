/*
 * Tests for turning a Stream of Blocks into a "STREAM" ValueTree and back, and a NamedRoll into a
 * "SCRUGGS" tree and back. A three-block song serves as the fixture. oneBlockWith cuts it down to
 * one block with one property replaced, so each test checks how streamFromTree or rollFromTree
 * clamps, defaults or re-voices a single bad value. Many checks repeat through XML text, where
 * every value arrives as a string and must read the same as the in-memory number. A tree that is
 * not a stream is refused and leaves the target as it was, and an empty "STREAM" tree is refused
 * unless EmptyStream::accept is passed.
 */
#include "processor/StateSections.h"
#include "processor/ChordVoicing.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace velmora
{
namespace
{
// Through XML and back, as a saved state or a progression file travels.
juce::ValueTree throughXml (const juce::ValueTree& tree)
{
    // Writing to XML and parsing it back leaves every property as text, so the readers must parse
    // strings where they would otherwise get ints or doubles.
    return juce::ValueTree::fromXml (tree.toXmlString());
}

// Block a moves almost every field away from its default. Blocks b and c sit on clamp bounds
// (beats 16 and 0.5, spread 0, human 30, accent 1, life 0), so the round trip shows that bound
// values survive unchanged. Block b keeps the default group, which is why its written BLOCK has no
// "group" property.
Stream threeBlockSong()
{
    Stream stream;
    // The default Stream has loop 1, so 0 here is what makes the written "loop" read as false.
    stream.loop = 0;
    Block a;
    a.chord = {2, 8, 1, {-1, 0, 2, 2, 1, 0}, 1, 5};
    a.stype = Block::rake;
    a.spread = 123.456f;
    a.human = 7.77f;
    a.accent = 0.3333f;
    a.life = 0.91f;
    a.div = 16;
    a.cells = {3, 2, 1, 0, 1, 2, 3, 0, 0, 1, 1, 2, 2, 3, 3, 0};
    a.beats = 1.5f;
    a.choke = 1;
    a.group = 200;
    Block b;
    b.beats = 16.0f;
    Block c;
    c.spread = 0.0f;
    c.human = 30.0f;
    c.accent = 1.0f;
    c.life = 0.0f;
    c.beats = 0.5f;
    c.group = 3;
    // Inserting at stream.count appends, so the blocks keep the order a, b, c.
    for (const auto& block : {a, b, c})
        stream.insertBlock (stream.count, block);
    return stream;
}

// A section with one block whose property is replaced by the given value.
juce::ValueTree oneBlockWith (const char* property, const juce::var& value)
{
    auto tree = streamToTree (threeBlockSong());
    // The higher index goes first; removing child 1 first would shift block c down to index 1, and
    // removing index 2 would then fail.
    tree.removeChild (2, nullptr);
    tree.removeChild (1, nullptr);
    tree.getChild (0).setProperty (property, value, nullptr);
    return tree;
}

// EXPECT rather than ASSERT, because a helper that returns a value cannot use ASSERT; on a failed
// read it still returns blocks[0] of a default Stream.
Block readOneBlock (const juce::ValueTree& tree)
{
    Stream stream;
    EXPECT_TRUE (streamFromTree (tree, stream));
    EXPECT_EQ (stream.count, 1);
    return stream.blocks[0];
}

TEST (StreamSection, WritesLoopAndOneBlockPerSongBlockWithoutAnUngroupedGroup)
{
    const auto tree = streamToTree (threeBlockSong());
    EXPECT_EQ (tree.getType().toString(), "STREAM");
    EXPECT_FALSE ((bool)tree.getProperty ("loop"));
    ASSERT_EQ (tree.getNumChildren(), 3);
    const auto first = tree.getChild (0);
    EXPECT_EQ (first.getType().toString(), "BLOCK");
    EXPECT_EQ (first["frets"].toString(), "-1,0,2,2,1,0");
    EXPECT_EQ (first["cells"].toString(), "3210123001122330");
    EXPECT_EQ ((int)first["group"], 200);
    // The second block has the default group, and the writer leaves that group out instead of
    // writing it.
    EXPECT_FALSE (tree.getChild (1).hasProperty ("group"));

    // The written properties must appear in exactly this order, starting with the chord fields.
    const juce::StringArray order{"root",  "colour", "shape", "frets", "custom", "pos",   "stype", "spread",
                                  "human", "accent", "life",  "div",   "cells",  "beats", "choke", "group"};
    for (int i = 0; i < first.getNumProperties(); ++i)
        EXPECT_EQ (first.getPropertyName (i).toString(), order[i]);
}

TEST (StreamSection, RoundTripsThroughXmlUnchanged)
{
    const auto song = threeBlockSong();
    Stream read;
    ASSERT_TRUE (streamFromTree (throughXml (streamToTree (song)), read));
    EXPECT_EQ (read, song);
    // The floats are compared exactly, so the text form must keep values such as 123.456f and
    // 0.3333f bit for bit.
    EXPECT_EQ (read.blocks[0].spread, 123.456f);
    EXPECT_EQ (read.blocks[0].accent, 0.3333f);
    EXPECT_EQ (read.blocks[0].group, 200);
}

TEST (StreamSection, RefusesWhatIsNoStreamAndLeavesTheTargetAlone)
{
    const auto song = threeBlockSong();
    // An invalid tree, a tree of the wrong type and a "STREAM" with no blocks are each refused
    // under the default empty-stream rule.
    const juce::ValueTree refused[] = {{}, juce::ValueTree ("SCRUGGS"), juce::ValueTree ("STREAM")};
    for (const auto& tree : refused)
    {
        Stream target = song;
        EXPECT_FALSE (streamFromTree (tree, target));
        EXPECT_EQ (target, song);
    }
}

TEST (StreamSection, AcceptsAnEmptySongWhenRestoringAState)
{
    juce::ValueTree empty ("STREAM");
    empty.setProperty ("loop", false, nullptr);
    Stream target = threeBlockSong();
    target.loop = 1;
    // With EmptyStream::accept, the block-less tree is taken and the target's three blocks and
    // loop 1 are replaced by count 0 and loop 0.
    ASSERT_TRUE (streamFromTree (throughXml (empty), target, EmptyStream::accept));
    EXPECT_EQ (target.count, 0);
    EXPECT_EQ (target.loop, 0);
}

TEST (StreamSection, ReadsAtMostSixtyFourBlocksAndSkipsOtherChildren)
{
    // Both 70 and 200 blocks exceed Stream::maxBlocks (64), so both must be cut to 64.
    for (int children : {70, 200})
    {
        juce::ValueTree tree ("STREAM");
        // The leading "NOTE" child is skipped without using a slot, so BLOCK i still lands in
        // blocks[i]; blocks[63] therefore has root 63 % 12 = 3.
        tree.appendChild (juce::ValueTree ("NOTE"), nullptr);
        for (int i = 0; i < children; ++i)
        {
            juce::ValueTree block ("BLOCK");
            block.setProperty ("root", i % 12, nullptr);
            tree.appendChild (block, nullptr);
        }
        Stream read;
        ASSERT_TRUE (streamFromTree (tree, read));
        EXPECT_EQ (read.count, Stream::maxBlocks);
        EXPECT_EQ (read.blocks[63].chord.root, 63 % 12);
        // The tree has no "loop" property, and a missing loop reads as true.
        EXPECT_TRUE ((bool)read.loop);
    }
}

TEST (StreamSection, ABlockWithoutPropertiesIsTheDefaultBlockVoiced)
{
    juce::ValueTree tree ("STREAM");
    tree.appendChild (juce::ValueTree ("BLOCK"), nullptr);
    Block expected;
    // A bare BLOCK must equal a default Block after voiceBlock has filled in its chord.
    ASSERT_TRUE (voiceBlock (expected));
    EXPECT_EQ (readOneBlock (tree), expected);
}

TEST (StreamSection, FretsThatAreNotSixPiecesAreVoicedAgain)
{
    // These lists have 3, 0 and 7 pieces, and the last one also has 7 because of its trailing
    // comma, so none gives six frets. Each one makes the reader re-voice the chord from root,
    // colour and shape and reset custom and pos to 0.
    for (const char* frets : {"0,2,2", "", "1,2,3,4,5,6,7", "0,3,2,0,1,0,"})
    {
        auto tree = oneBlockWith ("frets", frets);
        // setProperty returns the tree, so the calls chain on the same child.
        tree.getChild (0).setProperty ("root", 7, nullptr).setProperty ("colour", 0, nullptr);
        tree.getChild (0).setProperty ("shape", 5, nullptr);
        Block expected;
        expected.chord.root = 7;
        expected.chord.shape = 5;
        ASSERT_TRUE (voiceBlock (expected));
        const auto read = readOneBlock (tree);
        EXPECT_EQ (read.chord.frets, expected.chord.frets) << frets;
        EXPECT_EQ (read.chord.custom, 0) << frets;
        EXPECT_EQ (read.chord.pos, 0) << frets;
    }
}

TEST (StreamSection, ClampsFretsReadLikeAtoi)
{
    const auto read = readOneBlock (oneBlockWith ("frets", "-5,20,2, 0,1x,99999999999999999999"));
    // Traced per piece: "-5" is raised to -1 and "20" is lowered to 17. " 0" skips its leading
    // space as atoi does and gives 0. "1x" stops at the x and gives 1. The 20-digit number is
    // clamped to 17 rather than overflowing.
    const std::array<std::int8_t, 6> expected{-1, 17, 2, 0, 1, 17};
    EXPECT_EQ (read.chord.frets, expected);
}

TEST (StreamSection, KeepsTheDefaultPatternUnlessCellsHasSixteenCharacters)
{
    const Block defaults;
    // Fifteen and seventeen characters both leave the whole pattern at its default.
    EXPECT_EQ (readOneBlock (oneBlockWith ("cells", "101202121012021")).cells, defaults.cells);
    EXPECT_EQ (readOneBlock (oneBlockWith ("cells", "10120212101202121")).cells, defaults.cells);
    // With exactly sixteen characters, each digit above 3 is clamped to 3, and the punctuation
    // characters in the next string each read as 0.
    for (auto cell : readOneBlock (oneBlockWith ("cells", "9999999999999999")).cells)
        EXPECT_EQ (cell, 3);
    for (auto cell : readOneBlock (oneBlockWith ("cells", "////----!!!!\"\"\"\"")).cells)
        EXPECT_EQ (cell, 0);
}

struct NumberCase
{
    const char* property;
    juce::var value;
    // A pointer to a float member of Block, so a single loop can check whichever field a case
    // names.
    float Block::*field;
    float expected;
};

TEST (StreamSection, ClampsNumbersAndGivesNonFiniteOnesTheirDefault)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The cases give these ranges and defaults. beats is kept in [0.5, 16] with default 4. spread
    // is kept in [0, 500] with default 25. human has a top of 30 and a default of 4. accent has a
    // top of 1 and a default of 0.5. life has a bottom of 0 and a default of 0.4. A non-finite
    // value, as a double or as the text "nan" or "inf", gives the default rather than a bound, and
    // an array var for life reads as 0.
    const NumberCase cases[] = {
        {"beats", 0.1, &Block::beats, 0.5f},
        {"beats", 40, &Block::beats, 16.0f},
        {"beats", "nan", &Block::beats, 4.0f},
        {"spread", 1.0e30, &Block::spread, 500.0f},
        {"spread", -3, &Block::spread, 0.0f},
        {"spread", nan, &Block::spread, 25.0f},
        {"spread", "inf", &Block::spread, 25.0f},
        {"human", 99, &Block::human, 30.0f},
        {"human", -inf, &Block::human, 4.0f},
        {"accent", 2, &Block::accent, 1.0f},
        {"accent", "nan", &Block::accent, 0.5f},
        {"life", -1, &Block::life, 0.0f},
        {"life", inf, &Block::life, 0.4f},
        {"life", juce::var (juce::Array<juce::var>{1, 2}), &Block::life, 0.0f},
    };
    for (const auto& c : cases)
    {
        // In memory and through XML, where the value arrives as text.
        const auto tree = oneBlockWith (c.property, c.value);
        EXPECT_EQ (readOneBlock (tree).*c.field, c.expected) << c.property << " = " << c.value.toString();
        // The XML pass turns the double into text, so the same expected value also checks the
        // string path.
        EXPECT_EQ (readOneBlock (throughXml (tree)).*c.field, c.expected) << c.property;
    }
}

struct ByteCase
{
    const char* property;
    juce::var value;
    int expected;
};

TEST (StreamSection, ClampsWholeNumbersWhateverTheirType)
{
    // The cases show these readings. stype is kept in [0, 4]. div 12 reads as 8 while 16 is kept.
    // The text "16.9" truncates to 16. root is kept in [0, 11], and text that is not a number or
    // NaN gives 0. colour has a top of 34, shape a top of 5 and pos a top of 17. group is kept in
    // [0, 255].
    const ByteCase cases[] = {
        {"stype", 7, 4},       {"stype", -2, 0},
        {"div", 12, 8},        {"div", 16, 16},
        {"div", "16.9", 16},   {"root", 1.0e300, 11},
        {"root", -1.0e300, 0}, {"root", "abc", 0},
        {"colour", 35, 34},    {"shape", 9, 5},
        {"pos", 40, 17},       {"group", 999, 255},
        {"group", -4, 0},      {"root", std::numeric_limits<double>::quiet_NaN(), 0},
    };
    for (const auto& c : cases)
    {
        const auto read = readOneBlock (oneBlockWith (c.property, c.value));
        const juce::String name (c.property);
        // The property name picks which field to check; "group" is the fallthrough.
        const int value = name == "stype"    ? read.stype
                          : name == "div"    ? read.div
                          : name == "root"   ? read.chord.root
                          : name == "colour" ? read.chord.colour
                          : name == "shape"  ? read.chord.shape
                          : name == "pos"    ? read.chord.pos
                                             : read.group;
        EXPECT_EQ (value, c.expected) << c.property << " = " << c.value.toString();
    }
}

TEST (StreamSection, HugeNumbersAsTextStayInRange)
{
    // These strings overflow int (and the last one overflows 32-bit unsigned), yet the values read
    // must still fall within their ranges. Only the bounds are checked, not exact results.
    auto tree = oneBlockWith ("root", "99999999999999999999999");
    tree.getChild (0).setProperty ("stype", "-2147483648", nullptr).setProperty ("group", "4294967296", nullptr);
    const auto read = readOneBlock (throughXml (tree));
    EXPECT_GE (read.chord.root, 0);
    EXPECT_LE (read.chord.root, 11);
    EXPECT_LE (read.stype, 4);
}

NamedRoll sampleRoll()
{
    NamedRoll named;
    // The third finger is a space, which the writer turns into a full stop and the reader turns
    // back into a space.
    named.roll = packRoll (RollRow{"Pinch", {17, 8, 0, 2, 4, 16, 1, 3}, "PI TTMTP", 6});
    named.name = "My Roll";
    named.user = true;
    return named;
}

TEST (RollSection, WritesBlanksAsFullStopsAndRoundTrips)
{
    const auto named = sampleRoll();
    const auto tree = rollToTree (named);
    EXPECT_EQ (tree.getType().toString(), "SCRUGGS");
    EXPECT_EQ (tree["steps"].toString(), "17,8,0,2,4,16,1,3");
    EXPECT_EQ (tree["fingers"].toString(), "PI.TTMTP");
    EXPECT_EQ ((int)tree["len"], 6);

    const auto read = rollFromTree (throughXml (tree));
    ASSERT_TRUE (read.has_value());
    EXPECT_EQ (read->roll, named.roll);
    EXPECT_EQ (read->roll.fingers[2], ' ');
    EXPECT_EQ (read->name, "My Roll");
    EXPECT_TRUE (read->user);
}

TEST (RollSection, IgnoresASectionWithoutExactlyEightSteps)
{
    // Seven, nine and zero steps are each refused, and so are a section with no steps property and
    // an invalid tree.
    for (const char* steps : {"1,2,4,8,16,0,1", "1,2,4,8,16,0,1,2,4", ""})
    {
        auto tree = rollToTree (sampleRoll());
        tree.setProperty ("steps", steps, nullptr);
        EXPECT_FALSE (rollFromTree (tree).has_value()) << steps;
    }
    EXPECT_FALSE (rollFromTree (juce::ValueTree ("SCRUGGS")).has_value());
    EXPECT_FALSE (rollFromTree ({}).has_value());
}

TEST (RollSection, ClampsStepsAndDerivesUnknownLettersAndDefaults)
{
    juce::ValueTree tree ("SCRUGGS");
    // 40 is clamped to 31 and -3 to 0, and the other six steps are kept.
    tree.setProperty ("steps", "1,2,4,8,16,0,40,-3", nullptr);
    tree.setProperty ("fingers", "XITa", nullptr);
    tree.setProperty ("len", 7, nullptr);
    const auto read = rollFromTree (tree);
    ASSERT_TRUE (read.has_value());
    const std::array<std::uint8_t, 8> steps{1, 2, 4, 8, 16, 0, 31, 0};
    EXPECT_EQ (read->roll.steps, steps);
    const std::array<char, 8> fingers{'T', 'I', 'T', 'I', 'M', ' ', 'P', ' '};
    EXPECT_EQ (read->roll.fingers, fingers);
    // A written len of 7 reads back as 8.
    EXPECT_EQ (read->roll.len, 8);
    // A section with no name or user property reads as the name "Roll" with user false.
    EXPECT_EQ (read->name, "Roll");
    EXPECT_FALSE (read->user);
}
} // namespace
} // namespace velmora
