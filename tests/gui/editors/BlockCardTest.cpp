#include "gui/editors/StreamLane.h"

#include <gtest/gtest.h>

namespace
{
velmora::Block blockOf (float beats, int div)
{
    velmora::Block block;
    block.beats = beats;
    block.div = (std::uint8_t)div;
    for (int c = 0; c < velmora::numCells; ++c)
        block.cells[(size_t)c] = (std::uint8_t)(c % 4);
    return block;
}
} // namespace

TEST (BlockCard, PatternStripStepsAndBars)
{
    const struct
    {
        float beats;
        int div;
        int steps;
        int stepsPerBar;
    } cases[] = {
        {4.0f, 8, 8, 8},     // one bar: no bar line
        {8.0f, 16, 32, 16},  // a bar line after the 16th cell
        {4.5f, 8, 9, 8},
        {0.5f, 16, 2, 16},
        {0.1f, 8, 1, 8},     // at least one step
        {16.0f, 16, 64, 16},
        {4.0f, 0, 8, 8},     // every division but 16 is eight half-beat cells
        {4.0f, 200, 8, 8},
    };
    for (const auto& c : cases)
    {
        const auto strip = StreamLane::patternStrip (blockOf (c.beats, c.div));
        EXPECT_EQ (strip.steps, c.steps) << c.beats << " " << c.div;
        EXPECT_EQ (strip.stepsPerBar, c.stepsPerBar) << c.beats << " " << c.div;
    }
}

TEST (BlockCard, PatternCellsRepeatWithinTheDivision)
{
    auto block = blockOf (4.5f, 8);
    auto strip = StreamLane::patternStrip (block);
    EXPECT_EQ (StreamLane::patternCell (block, strip, 8), block.cells[0]); // the ninth repeats cell 0
    EXPECT_EQ (StreamLane::patternCell (block, strip, 7), block.cells[7]);

    // A stray division of 0 or above 16 neither divides by zero nor reads past the cells.
    for (int div : {0, 17, 255})
    {
        block = blockOf (16.0f, div);
        strip = StreamLane::patternStrip (block);
        EXPECT_EQ (strip.div, 8);
        EXPECT_EQ (StreamLane::patternCell (block, strip, strip.steps - 1), block.cells[7]);
    }
}

TEST (BlockCard, CompactBelowThirtyEightPixels)
{
    EXPECT_TRUE (StreamLane::isCompactCard (37));
    EXPECT_FALSE (StreamLane::isCompactCard (38));
    EXPECT_TRUE (StreamLane::isCompactCard (0));
}
