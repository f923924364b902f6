/*
 * Table tests for the editor's transport helpers, each a function of its arguments alone. They
 * cover the status line's text and colour, where a roll's playhead sits in the stream, the code
 * that tells when the roll's picture changes, where the learn banner goes, how far the playhead
 * must scroll, and the size a header double-click switches to. Each row traces its inputs to one
 * exact expected output.
 */
#include "gui/editor/EditorTransport.h"
#include "gui/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <tuple>

using namespace velmora::editor;
using velmora::scheme::Palette;

TEST (EditorTransport, StatusTellsWhatDrivesTheTransport)
{
    struct Case
    {
        int sync, clock, host;
        double bpm;
        bool running;
        double beat;
        int lost;
        const char* text;
        juce::Colour colour;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Sync 1 shows the clock states 0 to 4, and -1 reads as lost just like 4. Sync 2 shows the
    // host state, and sync 0 or an out-of-range 7 counts as internal. Internal and running shows
    // bar floor(beat / 4) + 1, so 7.9 gives bar 2, 8.0 gives bar 3 and NaN gives bar 1. When not
    // running it shows just INT, whatever clock, host and lost say. The tempo prints with one
    // decimal, so 97.26 shows as 97.3.
    const Case cases[] = {
        {1, 0, 0, 120.0, false, 0.0, 0, "CLOCK: pick a port", Palette::textDim},
        {1, 1, 0, 120.0, false, 0.0, 0, "CLOCK: waiting for ticks", Palette::amber},
        {1, 2, 0, 120.0, false, 0.0, 0, "CLOCK: locking...", Palette::amber},
        // The running part comes before the lost part.
        {1, 3, 0, 120.0, false, 0.0, 2, "LOCKED 120.0  (Start plays)  ~2 lost", Palette::lime},
        {1, 3, 0, 97.26, true, 0.0, 0, "LOCKED 97.3  PLAYING", Palette::lime},
        {1, 4, 0, 120.0, true, 0.0, 0, "CLOCK LOST - stopped", Palette::amber},
        {1, -1, 0, 120.0, true, 0.0, 0, "CLOCK LOST - stopped", Palette::amber},
        {2, 0, 2, 140.0, true, 0.0, 0, "HOST 140.0  ROLLING", Palette::lime},
        {2, 3, 1, 140.0, true, 0.0, 0, "HOST parked - PLAY runs", Palette::textDim},
        {2, 0, 0, 140.0, false, 0.0, 0, "HOST: no transport", Palette::textDim},
        {0, 0, 0, 120.0, true, 7.9, 0, "INT  bar 2", Palette::lime},
        {0, 0, 0, 120.0, true, 8.0, 0, "INT  bar 3", Palette::lime},
        {0, 3, 2, 120.0, false, 8.0, 5, "INT", Palette::textDim},
        {7, 0, 0, 120.0, true, 0.0, 0, "INT  bar 1", Palette::lime},
        {0, 0, 0, 120.0, true, nan, 0, "INT  bar 1", Palette::lime},
        {0, 0, 0, 120.0, true, 1.0e300, 0, "INT  bar 1000000000000001", Palette::lime},
    };
    for (const auto& c : cases)
    {
        const auto status = transportStatus (c.sync, c.clock, c.host, c.bpm, c.running, c.beat, c.lost);
        EXPECT_EQ (status.text, juce::String (c.text)) << c.sync << " " << c.clock << " " << c.host;
        EXPECT_EQ (status.colour, c.colour) << c.text;
    }
}

TEST (EditorTransport, RollPositionWalksTheBlocks)
{
    // Block 0 covers beats 0 to 2 and block 1 covers beats 2 to 6, so the song ends at beat 6.
    velmora::Stream stream;
    stream.count = 2;
    stream.blocks[0].beats = 2.0f;
    stream.blocks[1].beats = 4.0f;
    struct Case
    {
        double beat;
        bool on, running;
        int rate, steps;
        int block, step;
    };
    // Rate 0 is eighths, 1 sixteenths, 2 eighth triplets and 3 sixteenth triplets. The step counts
    // whole steps since the block's start, wrapped by the roll length: at beat 5, block 1 began at
    // 2, so 3 / 0.25 = 12 sixteenths, and 12 mod 8 = 4 while 12 mod 6 = 0. A roll that is off, a
    // stopped transport, a negative or NaN beat and a beat at or past the end all give -1 for
    // both.
    const Case cases[] = {
        {0.0, true, true, 1, 8, 0, 0},
        {1.9, true, true, 1, 8, 0, 7},  // sixteenths: 1.9 / 0.25 = 7
        {2.0, true, true, 1, 8, 1, 0},  // the second block starts afresh
        {5.0, true, true, 1, 8, 1, 4},  // 12 steps into block 1, on a roll of 8
        {5.0, true, true, 1, 6, 1, 0},  // ... and of 6
        {5.0, true, true, 0, 8, 1, 6},  // eighths
        {2.5, true, true, 2, 8, 1, 1},  // eighth triplets: 0.5 / (1/3)
        {2.5, true, true, 3, 8, 1, 3},  // sixteenth triplets
        {2.5, true, true, 9, 8, 1, 3},  // a rate out of range counts as the nearest
        {6.0, true, true, 1, 8, -1, -1}, // past the song
        {1.0, false, true, 1, 8, -1, -1},
        {1.0, true, false, 1, 8, -1, -1},
        {-1.0, true, true, 1, 8, -1, -1},
        {std::numeric_limits<double>::quiet_NaN(), true, true, 1, 8, -1, -1},
    };
    for (const auto& c : cases)
    {
        const auto at = rollPosition (stream, c.beat, c.on, c.running, c.rate, c.steps);
        EXPECT_EQ (at.block, c.block) << c.beat << " rate " << c.rate;
        EXPECT_EQ (at.step, c.step) << c.beat << " rate " << c.rate;
    }
    EXPECT_EQ (rollPosition (velmora::Stream(), 0.0, true, true, 1, 8).block, -1);

    // Every visible change gives another code; the same picture the same code.
    EXPECT_EQ (rollDisplayCode (true, 1, {1, 4}), (((256 + 1) * 256 + 1) * 16) + 17 + 4);
    EXPECT_EQ (rollDisplayCode (false, 1, {}), ((1 * 256 - 1) * 16) + 16);
    // Changing only the second argument, only the on flag or only the block must each give a
    // different code.
    EXPECT_NE (rollDisplayCode (true, 1, {0, 3}), rollDisplayCode (true, 2, {0, 3}));
    EXPECT_NE (rollDisplayCode (true, 1, {0, 3}), rollDisplayCode (false, 1, {0, 3}));
    EXPECT_NE (rollDisplayCode (true, 1, {0, 3}), rollDisplayCode (true, 1, {1, 3}));
}

TEST (EditorTransport, LearnBannerStaysOnTheCanvas)
{
    // The expected positions fit a banner placed 220 left of and 18 below the point. It is kept
    // between 4 and 946 across, and down between 4 and the canvas height less 30. Any negative x
    // gives the fixed spot 475, 90, but a negative y only clamps.
    EXPECT_EQ (learnBannerPosition ({-1, -1}, 835), juce::Point<int> (475, 90));
    EXPECT_EQ (learnBannerPosition ({-5, 400}, 835), juce::Point<int> (475, 90));
    EXPECT_EQ (learnBannerPosition ({1380, 300}, 835), juce::Point<int> (946, 318));
    EXPECT_EQ (learnBannerPosition ({0, -100}, 835), juce::Point<int> (4, 4));
    EXPECT_EQ (learnBannerPosition ({500, 830}, 835), juce::Point<int> (280, 805));
    EXPECT_EQ (learnBannerPosition ({500, 1540}, 1551), juce::Point<int> (280, 1521));
}

TEST (EditorTransport, PlayheadStaysInTheFirstTwoThirds)
{
    // Width 1000 without arrows: limit ((1000 - 8) * 2 - 112) / 3 = 624.
    EXPECT_EQ (playheadScrollExcess (1000, false, 632.0f), 0);
    // The expectations fit an excess of the playhead less 8 (32 with arrows) less the limit, cut
    // to a whole number. So 633.9 - 8 - 624 = 1.9 gives 1, 632 gives 0, and NaN gives 0.
    EXPECT_EQ (playheadScrollExcess (1000, false, 633.9f), 1);
    // With arrows: limit ((1000 - 24 - 32) * 2 - 112) / 3 = 592.
    EXPECT_EQ (playheadScrollExcess (1000, true, 700.0f), 700 - 32 - 592);
    EXPECT_EQ (playheadScrollExcess (1000, true, std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST (EditorTransport, HeaderDoubleClickTogglesBetweenFullAndSmall)
{
    struct Case
    {
        int editorHeight, frame, userArea, canvasHeight, minimum, maximum;
        int width, height;
    };
    // The full size is the user area less the frame: 1040 - 30 = 1010 high, and 1010 × 1390 / 835
    // = 1681.4 wide, which rounds to 1681. A window less than 8 short of that height counts as
    // full and goes to the small size instead: 1003 is 7 short and goes small, while 1002 is 8
    // short and goes full.
    const Case cases[] = {
        // Velmora MIDI: fill the user area, then back to the small size.
        {709, 30, 1040, 835, 375, 1336, 1681, 1010},
        {1010, 30, 1040, 835, 375, 1336, 904, 543},
        {1003, 30, 1040, 835, 375, 1336, 904, 543}, // within 8 pixels
        {1002, 30, 1040, 835, 375, 1336, 1681, 1010},
        // A display taller than the limit: the largest size, never a cut-off bottom.
        {709, 30, 2000, 835, 375, 1336, 2224, 1336},
        // A display too small for the smallest size: the smallest size, 625 x 375 as the editor
        // opens at, not a width below the limit.
        {709, 30, 100, 835, 375, 1336, 625, 375},
        // Velmora: its own canvas and limits.
        {1000, 30, 1040, 1551, 697, 2481, 905, 1010},
        {1010, 30, 1040, 1551, 697, 2481, 625, 697},
        {1004, 30, 1040, 1551, 697, 2481, 625, 697},
        {697, 30, 3000, 1551, 697, 2481, 2223, 2481},
    };
    for (const auto& c : cases)
    {
        const auto size = headerDoubleClickSize (c.editorHeight, c.editorHeight + c.frame, c.userArea, c.canvasHeight,
                                                 c.minimum, c.maximum);
        EXPECT_EQ (size, juce::Point<int> (c.width, c.height)) << c.editorHeight << " on " << c.userArea;
    }

    // Whatever the display, the window stays within both editions' limits (width 625..2224).
    for (const auto& [canvasHeight, minimum, maximum] : {std::tuple (835, 375, 1336), std::tuple (1551, 697, 2481)})
        for (int userArea = 0; userArea <= 3000; userArea += 3)
            for (int editorHeight : {minimum, 543, 1010, maximum})
            {
                const auto size = headerDoubleClickSize (editorHeight, editorHeight + 30, userArea, canvasHeight, minimum, maximum);
                EXPECT_TRUE (size.x >= 625 && size.x <= 2224 && size.y >= minimum && size.y <= maximum)
                    << size.x << " x " << size.y << " from " << editorHeight << " on " << userArea << " (canvas " << canvasHeight << ")";
            }
}
