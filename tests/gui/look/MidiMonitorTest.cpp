/*
 * Tests MidiMonitor's static helpers and its painting by rendering the component into images and
 * comparing pixels. Each painting test sizes a monitor, plugs lambdas into its per-string
 * callbacks (noteOf, velocityOf, channelOf, ageOf), paints once per state and compares the same
 * area across the images. paintPlain and sameArea are the shared helpers, and afterLabel finds the
 * band of one string's row. The scheme test changes the global colour scheme and puts scheme 0
 * back before it returns.
 */
#include "gui/look/MidiMonitor.h"
#include "gui/look/Palette.h"

#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace midiMonitorTest
{
namespace
{
// Paints into a cleared ARGB image exactly the monitor's size, so image pixels line up 1:1 with
// component coordinates.
juce::Image paintPlain (MidiMonitor& monitor)
{
    juce::Image image (juce::Image::ARGB, monitor.getWidth(), monitor.getHeight(), true);
    juce::Graphics g (image);
    monitor.paint (g);
    return image;
}

// Stops at the first differing pixel; an empty area compares equal.
bool sameArea (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Row i's band (string 5 - i) of a 260 x 140 monitor, right of its label: the rows share the
// 116 pixels below the title, each 3 pixels shorter than its share.
juce::Rectangle<int> afterLabel (int i)
{
    // Worked example: row 0 gives ceil(19 + 0 + 1.5) = 21, so its band starts at y 22. Row 2 gives
    // ceil(19 + 38.67 + 1.5) = 60, so its band starts at y 61.
    const int top = (int) std::ceil (19.0f + (float) i * 116.0f / 6.0f + 1.5f);
    // The band starts 29 px in and is 224 px wide and 13 px high, so its centre stays clear of the
    // label and the edges.
    return {6 + 23, top + 1, 260 - 12 - 24, 13};
}
} // namespace

TEST (MidiMonitor, NoteNames)
{
    // The cases fix the octave numbering (60 is C4, 0 is C-1, 127 is G9) and check that notes
    // outside 0..127 give an empty name.
    const std::pair<int, const char*> cases[] = {{0, "C-1"}, {60, "C4"}, {61, "C#4"}, {127, "G9"}, {40, "E2"}, {-1, ""}, {128, ""}};
    for (const auto& [note, name] : cases)
        EXPECT_EQ (MidiMonitor::noteName (note), name) << note;
}

TEST (MidiMonitor, FlashFadesLinearlyOverOneSecond)
{
    EXPECT_FLOAT_EQ (MidiMonitor::flashOf (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (MidiMonitor::flashOf (0.25f), 0.75f);
    EXPECT_FLOAT_EQ (MidiMonitor::flashOf (1.0f), 0.0f);
    // A negative age gives no flash rather than more than full, and so does NaN.
    EXPECT_FLOAT_EQ (MidiMonitor::flashOf (-0.01f), 0.0f);
    EXPECT_FLOAT_EQ (MidiMonitor::flashOf (std::nanf ("")), 0.0f);

    // The row tint of a string just played against one played long ago.
    MidiMonitor monitor;
    monitor.setSize (260, 140);
    float age = 0.0f;
    // With no note, only the age tint is drawn under the probe.
    monitor.noteOf = [] (int) { return -1; };
    // Only string 5 (row 0, since row i shows string 5 - i) changes age; every other string is
    // past the one-second fade.
    monitor.ageOf = [&] (int s) { return s == 5 ? age : 5.0f; };
    const auto fresh = paintPlain (monitor);
    age = 0.5f;
    const auto half = paintPlain (monitor);
    age = 1.0f;
    const auto over = paintPlain (monitor);
    // The band of row 0 is {29, 22, 224, 13}, so the probe sits at (141, 28).
    const auto probe = afterLabel (0).getCentre();
    const int g0 = fresh.getPixelAt (probe.x, probe.y).getGreen(), g1 = half.getPixelAt (probe.x, probe.y).getGreen(),
              g2 = over.getPixelAt (probe.x, probe.y).getGreen();
    EXPECT_GT (g0, g1);
    EXPECT_GT (g1, g2);
    // The half-second green lies within 2 of the midpoint of the fresh and faded values, which
    // shows the fade is linear and not just falling.
    EXPECT_NEAR (g1, (g0 + g2) / 2, 2);
    age = 7.0f;
    const auto still = paintPlain (monitor);
    // Past one second the flash is clamped at 0, so ages 1 and 7 paint the same pixel.
    EXPECT_EQ (over.getPixelAt (probe.x, probe.y), still.getPixelAt (probe.x, probe.y));
}

TEST (MidiMonitor, StringWithoutNoteShowsOnlyRowAndLabel)
{
    MidiMonitor empty;
    empty.setSize (260, 140);
    const auto bare = paintPlain (empty);

    MidiMonitor monitor;
    monitor.setSize (260, 140);
    // String 3 has no note; the others play 40 + 5s, so string 4 plays 60.
    monitor.noteOf = [] (int s) { return s == 3 ? -1 : 40 + 5 * s; };
    monitor.velocityOf = [] (int) { return 100; };
    monitor.channelOf = [] (int s) { return s + 1; };
    const auto shown = paintPlain (monitor);
    // Row 2 shows string 3, whose band must match the monitor that has no callbacks set.
    EXPECT_TRUE (sameArea (bare, shown, afterLabel (2)));  // string 3
    EXPECT_FALSE (sameArea (bare, shown, afterLabel (1))); // string 4
}

TEST (MidiMonitor, LightSchemesUseFixedLabelColours)
{
    MidiMonitor monitor;
    monitor.setSize (260, 140);
    monitor.noteOf = [] (int s) { return 52 + s; };
    monitor.channelOf = [] (int) { return 2; };
    monitor.velocityOf = [] (int) { return 90; };
    // Everything below the title: x from 6 to 254 and y from 19 to 135 of the 260 x 140 monitor.
    const juce::Rectangle<int> rows (6, 19, 248, 116);

    // Schemes 4 and 5 are the light ones (isLight holds from index 4 up).
    for (int scheme : {4, 5})
    {
        velmora::scheme::applyScheme (scheme);
        const auto light = paintPlain (monitor);
        // The same palette with the fixed colours in place of text and dim text, on a dark scheme's rules.
        velmora::scheme::isLight = false;
        const auto text = velmora::scheme::Palette::text, dim = velmora::scheme::Palette::textDim;
        velmora::scheme::Palette::text = juce::Colour (0xffd6dae0);
        velmora::scheme::Palette::textDim = juce::Colour (0xff9aa0aa);
        const auto fixed = paintPlain (monitor);
        // The saved colours go back, so the themed paint uses the light scheme's own text colours
        // under dark rules, and that paint must differ.
        velmora::scheme::Palette::text = text;
        velmora::scheme::Palette::textDim = dim;
        const auto themed = paintPlain (monitor);
        EXPECT_TRUE (sameArea (light, fixed, rows)) << "scheme " << scheme;
        EXPECT_FALSE (sameArea (light, themed, rows)) << "scheme " << scheme;
    }
    // applyScheme changes global state, including isLight, so scheme 0 is put back for later
    // tests.
    velmora::scheme::applyScheme (0);
}

// At any size, down to none, the monitor paints: an age that is not a number shows as a note
// played long ago (no flash), and a narrow monitor still shows its notes.
TEST (MidiMonitor, NarrowAndEmptyMonitorsPaint)
{
    // The sizes cover no area, a single pixel, a narrow monitor and one shorter than its title.
    for (auto size : {juce::Point<int> (0, 0), {1, 1}, {60, 140}, {30, 10}})
    {
        MidiMonitor monitor;
        monitor.setSize (size.x, size.y);
        int note = 127;
        float age = std::nanf ("");
        monitor.noteOf = [&note] (int) { return note; };
        monitor.velocityOf = [] (int) { return 127; };
        monitor.ageOf = [&age] (int) { return age; };
        const auto unknownAge = velmora::test::paintDirect (monitor);
        age = 5.0f;
        const auto longAgo = velmora::test::paintDirect (monitor);
        // The NaN age must match a 5-second age over the whole image.
        EXPECT_TRUE (sameArea (unknownAge, longAgo, unknownAge.getBounds())) << size.x << " x " << size.y;
        // Only monitors at least 60 wide are expected to show note text.
        if (size.x >= 60)
        {
            note = -1;
            EXPECT_FALSE (sameArea (longAgo, velmora::test::paintDirect (monitor), longAgo.getBounds()))
                << "the notes show in a monitor " << size.x << " wide";
        }
    }
}
} // namespace midiMonitorTest
