/*
 * Paints every editor view, in one dark and one light scheme, and writes the pictures as PNGs into
 * the build tree for visual inspection. The suite is parameterised on the scheme number. SetUp
 * applies that scheme and TearDown restores scheme 0, so later suites see the default palette.
 * Each picture passes through save, which only asserts that something was painted, then stores it
 * under "editors" with a -dark or -light suffix. Views that hold pointers to blocks, chords or
 * streams rely on those objects outliving them within the test body.
 */
#include "gui/editors/BlockPreview.h"
#include "gui/editors/ChordDiagram.h"
#include "gui/editors/ScruggsView.h"
#include "gui/editors/StreamLane.h"
#include "gui/editors/StrumView.h"
#include "gui/look/Palette.h"

#include "StreamLaneTestSupport.h"
#include "ViewTestSupport.h"

#include <gtest/gtest.h>

// Pictures of every view in a dark and a light scheme, written into the build tree to be
// looked at. The checks only make sure that something was painted.
namespace
{
using velmora::test::mouseAt;
using velmora::test::paintedSomething;
using velmora::test::rowOf;
using velmora::test::sheetOf;

// Writes the listed frets from string 0 upward; strings past the list keep the default chord's
// frets.
velmora::Block blockWith (float beats, int div, std::initializer_list<int> frets, int root, bool custom)
{
    velmora::Block block;
    block.beats = beats;
    block.div = (std::uint8_t)div;
    int s = 0;
    for (int f : frets)
        block.chord.frets[(size_t)s++] = (std::int8_t)f;
    block.chord.root = (std::int8_t)root;
    block.chord.custom = custom ? 1 : 0;
    return block;
}

class EditorsGallery : public ::testing::TestWithParam<int>
{
protected:
    void SetUp() override { velmora::scheme::applyScheme (GetParam()); }
    void TearDown() override { velmora::scheme::applyScheme (0); }

    // Parameter 0 is named dark and every other value light, matching the two values the suite is
    // instantiated with.
    std::string name (const std::string& what) const { return what + (GetParam() == 0 ? "-dark.png" : "-light.png"); }
    void save (const std::string& what, const juce::Image& image) const
    {
        EXPECT_TRUE (paintedSomething (image)) << what;
        velmora::test::savePng ("editors", name (what), image);
    }
};
} // namespace

TEST_P (EditorsGallery, Lanes)
{
    auto four = velmora::test::evenStream (4);
    // The four-block lane shows grouping, a choke, a custom chord, both selection kinds and a
    // playhead at beat 5. The hover is over block 3's x box, and a "newblock" drag hovers at (700,
    // 50).
    four.blocks[1] = blockWith (2.0f, 16, {3, 2, 0, 0, 0, 3}, 7, false);
    four.blocks[1].group = 1;
    four.blocks[2].group = 1;
    four.blocks[2].choke = 1;
    four.blocks[3] = blockWith (1.5f, 8, {-1, 0, 2, 2, 1, 0}, 9, true);
    StreamLane small;
    small.setSize (1000, 100);
    small.setStream (&four);
    small.primarySelection = 0;
    small.multiSelection = {1};
    small.playing = true;
    small.playheadBeat = 5.0;
    small.mouseMove (mouseAt (small, {935, 20})); // block 3's x box
    small.itemDragMove (StreamLane::SourceDetails ("newblock", nullptr, {700, 50}));

    auto nine = velmora::test::evenStream (9);
    for (int i = 0; i < 9; ++i)
        nine.blocks[(size_t)i].beats = (float)(1 + i % 4) * 2.0f;
    nine.blocks[2].group = 4;
    nine.blocks[3].group = 4;
    nine.blocks[5].group = 5;
    nine.blocks[6].group = 5;
    nine.blocks[7].group = 5;
    StreamLane scrolled;
    scrolled.setSize (1390, 120);
    scrolled.setStream (&nine);
    scrolled.scrollOffset = 300;
    scrolled.mouseDown (mouseAt (scrolled, {700, 60}));
    scrolled.mouseDrag (mouseAt (scrolled, {520, 60}, juce::ModifierKeys::leftButtonModifier, juce::Point<float> (700, 60)));
    scrolled.mouseMove (mouseAt (scrolled, {1370, 60}));

    // An empty stream that is playing and receiving a drag tests that a lane with no cards still
    // paints.
    auto empty = velmora::Stream();
    StreamLane none;
    none.setSize (1000, 60);
    none.setStream (&empty);
    none.playing = true;
    none.itemDragMove (StreamLane::SourceDetails ("newblock", nullptr, {400, 30}));

    StreamLane lefty;
    lefty.setSize (1000, 100);
    // Shares the four-block stream with the first lane, so the two pictures differ only in
    // handedness.
    lefty.setStream (&four);
    lefty.lefty = true;

    save ("lanes", sheetOf ({&small, &scrolled, &none, &lefty}));
}

TEST_P (EditorsGallery, CardsAndPreview)
{
    const velmora::Block blocks[] = {
        velmora::Block(),
        blockWith (8.0f, 16, {-1, 3, 5, 5, 5, 3}, 0, false),
        blockWith (4.5f, 8, {5, 7, 7, 6, 5, 5}, 9, true),
        blockWith (1.0f, 8, {-1, -1, 0, 2, 3, 2}, 2, false),
    };
    std::vector<std::unique_ptr<BlockPreview>> previews;
    // Sixteen previews are stored row-major, four blocks per height. Index row * 4 + column
    // therefore makes previews[8] the default block at height 84.
    for (int h : {36, 60, 84, 120})
    {
        for (const auto& block : blocks)
        {
            auto preview = std::make_unique<BlockPreview>();
            preview->setSize (260, h);
            preview->block = &block;
            previews.push_back (std::move (preview));
        }
    }
    previews[8]->lefty = true;
    auto rowImage = [&] (int row)
    { return rowOf ({previews[(size_t)row * 4].get(), previews[(size_t)row * 4 + 1].get(), previews[(size_t)row * 4 + 2].get(), previews[(size_t)row * 4 + 3].get()}); };
    // The sheet is 560 pixels tall (four 136-pixel rows plus 16). Rows are stacked by each row
    // image's actual height, over a grey fill that shows any gaps.
    juce::Image sheet (juce::Image::ARGB, 1100, 4 * 136 + 16, true);
    {
        juce::Graphics g (sheet);
        g.fillAll (juce::Colours::grey);
        int y = 0;
        for (int row = 0; row < 4; ++row)
        {
            const auto image = rowImage (row);
            g.drawImageAt (image, 0, y);
            y += image.getHeight();
        }
    }
    save ("cards", sheet);

    // A preview with no block assigned must still paint something.
    BlockPreview bare;
    bare.setSize (260, 90);
    save ("preview-empty", velmora::test::paintToImage (bare));
}

TEST_P (EditorsGallery, Diagrams)
{
    velmora::Chord open; // C
    velmora::Chord muted;
    muted.frets = {-1, -1, 0, 2, 3, 2};
    muted.root = 2;
    velmora::Chord high;
    high.frets = {-1, 10, 12, 12, 12, 10};
    high.root = 7;
    high.moveToFret (7);
    velmora::Chord none;
    ChordDiagram a, b, c, d, e;
    for (auto* diagram : {&a, &b, &c, &d, &e})
        diagram->setSize (200, 200);
    a.setChord (&open);
    b.setChord (&muted);
    c.setChord (&high);
    velmora::Chord leftyChord;
    d.setChord (&leftyChord);
    d.lefty = true;
    // Lefty geometry puts string 0 at x 172, so x 172 - 28.8 presses string 1, at y 80 inside the
    // fret rows. There is no mouse-up, so the press state stays in effect when painted.
    d.mouseDown (mouseAt (d, {172.0f - 28.8f, 80}));
    save ("diagrams", rowOf ({&a, &b, &c, &d, &e}));
}

TEST_P (EditorsGallery, StrumViews)
{
    // Each block gets a different stype from 0 to 4. The fifth also gets a wider spread, and the
    // first gets human set to zero.
    std::vector<velmora::Block> blocks (5);
    for (int t = 0; t < 5; ++t)
        blocks[(size_t)t].stype = (std::uint8_t)t;
    blocks[4].spread = 40.0f;
    blocks[0].human = 0.0f;
    std::vector<std::unique_ptr<StrumView>> views;
    for (auto& block : blocks)
    {
        auto view = std::make_unique<StrumView>();
        view->setSize (240, 150);
        view->block = &block;
        // Each string gets its own age, one of them negative, so the view draws strings at several
        // ages.
        view->stringAges = {0.05f, 0.2f, 0.4f, 0.46f, -1.0f, 0.1f};
        views.push_back (std::move (view));
    }
    // Extra cases: a narrower 170-pixel view, a chord with every string muted, and a view with no
    // block.
    StrumView compact, muted, none;
    velmora::Block allMuted;
    allMuted.chord.frets = {-1, -1, -1, -1, -1, -1};
    compact.setSize (170, 150);
    compact.block = &blocks[1];
    muted.setSize (240, 150);
    muted.block = &allMuted;
    none.setSize (240, 150);
    save ("strums", rowOf ({views[0].get(), views[1].get(), views[2].get(), views[3].get(), views[4].get()}));
    save ("strums-more", rowOf ({&compact, &muted, &none}));
}

TEST_P (EditorsGallery, RollViews)
{
    // Eight steps in sixteenths, the playing step lit; six steps in eighths (3/4) and in sixteenth
    // triplets (6/8, groups of three, two beams, "3"); the roll switched off; a hovered cell.
    std::array<ScruggsView, 5> views;
    for (auto& view : views)
    {
        view.setSize (400, 120);
        view.rollOn = true;
    }
    views[0].playingStep = 2;
    views[1].roll.len = 6;
    views[1].rate = 0;
    views[1].roll.steps[4] = views[1].roll.steps[5] = 0; // a lone note in its group gets a flag
    views[2].roll.len = 6;
    views[2].rate = 3;
    views[2].chordSource = [] { return blockWith (4.0f, 8, {-1, 0, 2, 2, 2, 0}, 9, false).chord; };
    views[3].rollOn = false;
    views[4].setSize (300, 90);
    views[4].roll.steps[1] = 8 | 1;
    views[4].roll.fingers[1] = 'P';
    views[4].mouseMove (mouseAt (views[4], {137, 52}));
    save ("roll-views", sheetOf ({&views[0], &views[1], &views[2], &views[3], &views[4]}));
}

// Runs each gallery test twice, for scheme 0 (dark) and scheme 4 (light).
INSTANTIATE_TEST_SUITE_P (Schemes, EditorsGallery, ::testing::Values (0, 4));
