/*
 * Checks StrumView's static layout math without painting. It covers the per-string values of
 * humaniseOffset, picture's stroke order, times and x positions for each strum type, and the fade
 * of haloDiameter. order lists the string of each stroke up to strokeCount.
 */
#include "gui/editors/StrumView.h"

#include <gtest/gtest.h>

namespace
{
std::vector<int> order (const StrumView::Picture& p)
{
    std::vector<int> strings;
    for (int k = 0; k < p.strokeCount; ++k)
        strings.push_back (p.strokes[(size_t)k].string);
    return strings;
}
} // namespace

TEST (StrumView, HumaniseOffsetsPerString)
{
    const float expected[] = {0.0f, 0.2120036f, 0.4318199f, 0.6556453f, 0.8636398f, 0.0832271f};
    // Exact values to 1e-6 pin humaniseOffset to one fixed fraction per string.
    for (int s = 0; s < 6; ++s)
        EXPECT_NEAR (StrumView::humaniseOffset (s), expected[s], 1e-6f) << s;
}

TEST (StrumView, DefaultBlockOverC)
{
    const velmora::Block block; // DOWN, spread 25, human 4, all six strings sounding
    const auto p = StrumView::picture (block, false, 100.0f, 216.0f);
    EXPECT_FLOAT_EQ (p.windowMs, 39.0f);
    EXPECT_EQ (p.valueText, "25 ms across");
    EXPECT_EQ (p.title, juce::String::fromUTF8 ("STRUM  \xc2\xb7  DOWN"));
    EXPECT_EQ (order (p), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    // Each time is the string's share of the spread plus human times its offset: stroke 1 is 25 /
    // 5 + 4 * 0.2120036 = 5.848, and stroke 5 is 25 + 4 * 0.0832271 = 25.333.
    const float times[] = {0.0f, 5.848f, 11.727f, 17.623f, 23.455f, 25.333f};
    for (int k = 0; k < 6; ++k)
    {
        EXPECT_NEAR (p.strokes[(size_t)k].timeMs, times[k], 0.001f) << k;
        // With left 100 and width 216, strokes span x 108 to 308, a 200-pixel band inset 8 at each
        // side, placed by time over the 39 ms window.
        EXPECT_NEAR (p.strokes[(size_t)k].x, 108.0f + times[k] / 39.0f * 200.0f, 0.01f) << k;
    }

    const auto compact = StrumView::picture (block, true, 0.0f, 100.0f);
    EXPECT_EQ (compact.title, "DOWN");
    EXPECT_EQ (compact.valueText, "25 ms");
}

TEST (StrumView, TypesShapeTheStrokes)
{
    velmora::Block block;
    block.stype = velmora::Block::rake;
    block.spread = 40.0f;
    auto p = StrumView::picture (block, false, 0.0f, 216.0f);
    EXPECT_FLOAT_EQ (p.spreadMs, 12.0f);
    EXPECT_EQ (p.valueText, "12 ms across");
    EXPECT_NEAR (p.strokes[5].timeMs, 12.0f + 4.0f * 0.0832271f, 1e-4f);

    block.stype = velmora::Block::hit;
    block.human = 0.0f;
    p = StrumView::picture (block, false, 0.0f, 216.0f);
    EXPECT_FLOAT_EQ (p.windowMs, 30.0f);
    EXPECT_EQ (p.valueText, "all at once");
    EXPECT_EQ (StrumView::picture (block, true, 0.0f, 216.0f).valueText, "at once");
    for (int k = 0; k < 6; ++k)
        EXPECT_FLOAT_EQ (p.strokes[(size_t)k].x, 8.0f) << k;

    block.stype = velmora::Block::up;
    block.chord.frets = {-1, 3, 2, 0, 1, -1};
    // Strings 0 and 5 are muted, so only 1 to 4 sound; up plays them from 4 down to 1, and
    // alternate here starts with 1.
    EXPECT_EQ (order (StrumView::picture (block, false, 0.0f, 216.0f)), (std::vector<int>{4, 3, 2, 1}));
    block.stype = velmora::Block::alternate;
    EXPECT_EQ (order (StrumView::picture (block, false, 0.0f, 216.0f)), (std::vector<int>{1, 2, 3, 4}));

    block.chord.frets = {-1, -1, -1, 5, -1, -1};
    block.human = 10.0f;
    p = StrumView::picture (block, false, 0.0f, 216.0f);
    ASSERT_EQ (p.strokeCount, 1);
    // A single sounding string gets no share of the spread, so its time is only human times string
    // 3's offset.
    EXPECT_NEAR (p.strokes[0].timeMs, 10.0f * 0.6556453f, 1e-4f);

    block.chord.frets = {-1, -1, -1, -1, -1, -1};
    EXPECT_EQ (StrumView::picture (block, false, 0.0f, 216.0f).strokeCount, 0);

    // An unknown type leaves the name after the separator empty.
    block.stype = 9;
    EXPECT_EQ (StrumView::picture (block, false, 0.0f, 216.0f).title, juce::String::fromUTF8 ("STRUM  \xc2\xb7  "));
}

TEST (StrumView, HaloFadesOverHalfASecond)
{
    // The diameter is 27 at age 0 and 19 at 0.2 s, and it is 0 from 0.45 s on and for negative
    // ages.
    EXPECT_NEAR (StrumView::haloDiameter (0.2f), 19.0f, 1e-4f);
    EXPECT_FLOAT_EQ (StrumView::haloDiameter (0.0f), 27.0f);
    EXPECT_FLOAT_EQ (StrumView::haloDiameter (0.45f), 0.0f);
    EXPECT_FLOAT_EQ (StrumView::haloDiameter (-1.0f), 0.0f);
}
