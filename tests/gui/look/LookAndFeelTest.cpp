/*
 * Checks the quorin look-and-feel skin by painting JUCE controls through it and reading back
 * pixels, recorded tick-box rectangles and layouts. It also checks the free helpers the skin draws
 * with: knobSizes, isBipolar, textureRingCount, hasBezelGrooves and tileFaderFontSize. Tests
 * switch the global colour scheme, and the fixture's TearDown restores scheme 0 and re-applies the
 * palette to the skin. Component properties such as "noArrow", "tickRight", "hdrDial", "bipolar",
 * "detPos", "mixStrip" and "podThumb" select drawing variants, and the last test paints every
 * control at degenerate sizes with NaN values.
 */
#include "gui/editors/ViewTestSupport.h"
#include "gui/look/Fonts.h"
#include "gui/look/LookAndFeel.h"
#include "gui/look/Palette.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace lookAndFeelTest
{
using namespace quorin;
namespace scheme = velmora::scheme;
using scheme::Palette;

namespace
{
constexpr float kPi = juce::MathConstants<float>::pi;

// Sum of the absolute red, green and blue differences, ignoring alpha. It ranges from 0 to 765.
int distance (juce::Colour a, juce::Colour b)
{
    return std::abs (a.getRed() - b.getRed()) + std::abs (a.getGreen() - b.getGreen()) + std::abs (a.getBlue() - b.getBlue());
}

// Remembers where the skin asks for tick boxes.
struct RecordingLnf : LookAndFeel
{
    void drawTickBox (juce::Graphics& g, juce::Component& c, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool over, bool down) override
    {
        // The rectangle is recorded before the normal drawing runs, so the picture is unchanged.
        boxes.push_back ({x, y, w, h});
        LookAndFeel::drawTickBox (g, c, x, y, w, h, ticked, enabled, over, down);
    }
    std::vector<juce::Rectangle<float>> boxes;
};

struct LookAndFeelTest : ::testing::Test
{
    void TearDown() override
    {
        // The scheme is global, so it is reset here. The skin must then re-read the palette,
        // because applyPalette is what puts the scheme's colours into the skin.
        scheme::applyScheme (0);
        lnf.applyPalette();
    }

    template <typename C>
    juce::Image paint (C& component, int w, int h, float scale = 1.0f)
    {
        component.setLookAndFeel (&lnf);
        component.setBounds (0, 0, w, h);
        auto image = velmora::test::paintToImage (component, scale);
        // The component is detached again, so it does not go on pointing at this fixture's skin.
        component.setLookAndFeel (nullptr);
        return image;
    }

    // A rotary knob of the given box painted straight through the skin.
    juce::Image paintKnob (juce::Slider& slider, int size, float position, float scale = 1.0f)
    {
        // The image is rounded up to whole pixels at the given scale, and the transform lets
        // drawing keep using unscaled coordinates.
        juce::Image image (juce::Image::ARGB, (int) std::ceil (size * scale), (int) std::ceil (size * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        slider.setLookAndFeel (&lnf);
        // The rotary sweep runs from −0.75π to 0.75π: 270 degrees centred on twelve o'clock.
        lnf.drawRotarySlider (g, 0, 0, size, size, position, -0.75f * kPi, 0.75f * kPi, slider);
        slider.setLookAndFeel (nullptr);
        return image;
    }

    static juce::Colour at (const juce::Image& image, const KnobSizes& s, float radius, float angle)
    {
        // The angle is measured clockwise from twelve o'clock, so x uses the sine and y the
        // negated cosine. At angle 0 and radius 10 this is (cx, cy − 10). The −0.5 turns a
        // continuous position into the index of the pixel that covers it.
        return image.getPixelAt (juce::roundToInt (s.cx + radius * std::sin (angle) - 0.5f),
                                 juce::roundToInt (s.cy - radius * std::cos (angle) - 0.5f));
    }

    RecordingLnf lnf;
};

TEST_F (LookAndFeelTest, ComboBoxDimsWhenDisabledAndGivesTheTextTheArrowsRoom)
{
    juce::ComboBox box;
    box.setEnabled (false);
    auto image = paint (box, 120, 24);
    // The disabled fill has alpha 128.
    EXPECT_NEAR (image.getPixelAt (5, 12).getAlpha(), 128, 2);           // fill at half alpha
    // An outline at alpha 128 over that fill gives about 255 − 127·127/255 = 192.
    EXPECT_NEAR (image.getPixelAt (0, 12).getAlpha(), 255 - 127 * 127 / 255, 3); // outline 128 over it
    // At the chevron's position the disabled colour is nearer limeDim than lime.
    const auto chevron = image.getPixelAt (105, 14);
    EXPECT_LT (distance (chevron, Palette::limeDim), distance (chevron, Palette::lime));

    box.setEnabled (true);
    image = paint (box, 120, 24);
    EXPECT_EQ (image.getPixelAt (5, 12).getAlpha(), 255);
    const auto lit = image.getPixelAt (105, 14);
    EXPECT_LT (distance (lit, Palette::lime), 100);

    box.getProperties().set ("noArrow", true);
    image = paint (box, 120, 24);
    // With "noArrow" set, the chevron spot matches the middle fill exactly, so no chevron is
    // drawn.
    EXPECT_EQ (distance (image.getPixelAt (105, 14), image.getPixelAt (60, 14)), 0);

    box.setLookAndFeel (&lnf);
    box.getProperties().set ("noArrow", false);
    box.resized();
    const int labelWidth = box.getChildComponent (0)->getWidth();
    // With the arrow shown, the text label is 26 pixels narrower than the box, 94 out of 120.
    // Without it, the label is 16 pixels narrower.
    EXPECT_EQ (labelWidth, 120 - 26);
    box.getProperties().set ("noArrow", true);
    box.resized();
    EXPECT_EQ (box.getChildComponent (0)->getWidth(), labelWidth + 10);
    box.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, OnlyHighContrastDarkensToggledButtonText)
{
    for (int s = 0; s < scheme::kSchemeCount; ++s)
    {
        scheme::applyScheme (s);
        // needsDarkOnText is true for purple only in scheme 3.
        EXPECT_EQ (needsDarkOnText (Palette::purple), s == 3) << s;
    }

    scheme::applyScheme (3);
    lnf.applyPalette();
    juce::TextButton button ("MMMMMM");
    button.setToggleState (true, juce::dontSendNotification);
    const auto image = paint (button, 120, 30);
    int dark = 0;
    // Counts pixels within distance 12 of the dark text colour over the inner area. More than 20
    // means dark text was drawn on the toggled button.
    for (int y = 3; y < 27; ++y)
        for (int x = 3; x < 117; ++x)
            dark += distance (image.getPixelAt (x, y), juce::Colour (0xff101014)) < 12;
    EXPECT_GT (dark, 20);
}

TEST_F (LookAndFeelTest, UndoAndRedoDrawTurnArrowsWithTheHeadOnTheirOwnSide)
{
    // The fonts carry no turn arrows: a missing glyph would draw the same box for both.
    const auto ink = [this] (const char* utf8)
    {
        juce::TextButton button { juce::String (juce::CharPointer_UTF8 (utf8)) };
        button.setBounds (0, 0, 40, 30);
        juce::Image image (juce::Image::ARGB, 40, 30, true);
        juce::Graphics g (image);
        // Only the button text is drawn, onto a transparent 40 × 30 image, so the alpha shows
        // where the ink is.
        lnf.drawButtonText (g, button, false, false);
        return image;
    };
    const auto alphaIn = [] (const juce::Image& image, int x0, int x1)
    {
        int sum = 0;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = x0; x < x1; ++x)
                sum += image.getPixelAt (x, y).getAlpha();
        return sum;
    };
    const auto undo = ink ("\xe2\x86\xb6");
    const auto redo = ink ("\xe2\x86\xb7");
    // The arrow head should carry over 25% more ink on its own half than on the other.
    EXPECT_GT (alphaIn (undo, 0, 20), alphaIn (undo, 20, 40) * 5 / 4);
    EXPECT_GT (alphaIn (redo, 20, 40), alphaIn (redo, 0, 20) * 5 / 4);
    int unlike = 0;
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 40; ++x)
            unlike += std::abs (undo.getPixelAt (x, y).getAlpha() - redo.getPixelAt (39 - x, y).getAlpha()) > 40;
    EXPECT_LT (unlike, 6);
}

TEST_F (LookAndFeelTest, TickBoxSitsLeftOrRightAndBadgeFalseKeepsIt)
{
    juce::ToggleButton toggle ("Loop");
    paint (toggle, 100, 30);
    ASSERT_EQ (lnf.boxes.size(), 1u);
    // The 16-pixel box sits 3 pixels from the left and is centred vertically: (30 − 16) / 2 = 7.
    EXPECT_EQ (lnf.boxes[0], juce::Rectangle<float> (3.0f, 7.0f, 16.0f, 16.0f));

    toggle.getProperties().set ("tickRight", true);
    paint (toggle, 100, 30);
    ASSERT_EQ (lnf.boxes.size(), 2u);
    // With "tickRight" the box sits at x = 83, so it ends 1 pixel inside the right edge.
    EXPECT_FLOAT_EQ (lnf.boxes[1].getX(), 100.0f - 17.0f);

    toggle.getProperties().set ("badge", false);
    paint (toggle, 100, 30);
    // "badge" set to false still draws a tick box, while "badge" set to true draws none, so the
    // count stays at 3.
    EXPECT_EQ (lnf.boxes.size(), 3u);
    toggle.getProperties().set ("badge", true);
    paint (toggle, 100, 30);
    EXPECT_EQ (lnf.boxes.size(), 3u);
}

TEST_F (LookAndFeelTest, LabelFillsOnlyAVisibleBackgroundAndDrawsNothingElseWhileEdited)
{
    juce::Label label ({}, "");
    label.setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    auto image = paint (label, 60, 20);
    for (int x = 0; x < 60; x += 7)
        EXPECT_EQ (image.getPixelAt (x, 10).getAlpha(), 0);

    label.setText ("WWWWWW", juce::dontSendNotification);
    label.setColour (juce::Label::backgroundColourId, juce::Colour (0xff203040));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setEditable (true);
    label.setBounds (0, 0, 60, 20);
    label.showEditor();
    ASSERT_TRUE (label.isBeingEdited());
    juce::Image edited (juce::Image::ARGB, 60, 20, true);
    {
        juce::Graphics g (edited);
        lnf.drawLabel (g, label);
    }
    // While the editor is open drawLabel only fills the background, so every pixel is the
    // background colour and no text or outline shows.
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 60; ++x)
            ASSERT_EQ (edited.getPixelAt (x, y), juce::Colour (0xff203040)) << x << "," << y;
}

TEST_F (LookAndFeelTest, SliderLayoutFollowsHeaderProperties)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::TextBoxBelow);
    slider.setLookAndFeel (&lnf);
    slider.setBounds (0, 0, 80, 60);
    slider.getProperties().set ("hdrTbY", 5);
    auto layout = lnf.getSliderLayout (slider);
    // "hdrTbY" places the text box at that y with zero height.
    EXPECT_EQ (layout.textBoxBounds.getY(), 5);
    EXPECT_EQ (layout.textBoxBounds.getHeight(), 0);

    slider.getProperties().clear();
    slider.setRange (0.0, 1000.0, 1.0);
    slider.setValue (440.0);
    slider.getProperties().set ("hdrDial", true);
    layout = lnf.getSliderLayout (slider);
    auto* label = dynamic_cast<juce::Label*> (slider.getChildComponent (0));
    ASSERT_NE (label, nullptr);
    const auto border = label->getBorderSize();
    const int tw = (int) std::ceil (label->getFont().getStringWidthFloat ("440"));
    // With "hdrDial", the text box is only as wide as the current text "440" plus the label border
    // and 2 pixels, and it is right-aligned to the slider's edge.
    EXPECT_EQ (layout.textBoxBounds.getWidth(), border.getLeft() + border.getRight() + tw + 2);
    EXPECT_EQ (layout.textBoxBounds.getRight(), 80);
    EXPECT_EQ (label->getJustificationType(), juce::Justification (juce::Justification::centredRight));
    EXPECT_EQ (layout.sliderBounds.getX(), 0);
    // The dial area starts at 0 and reaches the left border plus 5 pixels into the text box.
    EXPECT_EQ (layout.sliderBounds.getWidth(), layout.textBoxBounds.getX() + border.getLeft() + 5);
    slider.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, RotaryValueTextTakesTheTextColourAndLinearTheScreenText)
{
    juce::Slider rotary (juce::Slider::Rotary, juce::Slider::TextBoxBelow);
    juce::Slider linear (juce::Slider::LinearHorizontal, juce::Slider::TextBoxRight);
    rotary.setLookAndFeel (&lnf);
    linear.setLookAndFeel (&lnf);
    // createSliderTextBox hands over the labels, and they are destroyed before the skin is
    // detached.
    std::unique_ptr<juce::Label> a (lnf.createSliderTextBox (rotary)), b (lnf.createSliderTextBox (linear));
    EXPECT_EQ (a->findColour (juce::Label::textColourId), Palette::text);
    EXPECT_EQ (b->findColour (juce::Label::textColourId), Palette::screenText);
    a.reset();
    b.reset();
    rotary.setLookAndFeel (nullptr);
    linear.setLookAndFeel (nullptr);
}

TEST_F (LookAndFeelTest, KnobSizesAndRules)
{
    const auto s = knobSizes (10.0f, 20.0f, 108.0f, 58.0f);
    // The expected numbers satisfy A = R − L (22 = 25 − 3), L = 0.12·R, K = 0.72·R and F = 0.72·K
    // (12.96). The centre is the middle of the box: 10 + 108/2 = 64 and 20 + 58/2 = 49.
    EXPECT_FLOAT_EQ (s.R, 25.0f);
    EXPECT_FLOAT_EQ (s.cx, 64.0f);
    EXPECT_FLOAT_EQ (s.cy, 49.0f);
    EXPECT_FLOAT_EQ (s.L, 3.0f);
    EXPECT_FLOAT_EQ (s.K, 18.0f);
    EXPECT_FLOAT_EQ (s.F, 12.96f);
    EXPECT_FLOAT_EQ (s.A, 22.0f);
    // A 3 × 3 box gives R = 0, not a negative radius.
    EXPECT_FLOAT_EQ (knobSizes (0, 0, 3, 3).R, 0.0f);

    const juce::var absent;
    // With the property absent, a knob is bipolar only when its range is symmetric about zero. An
    // explicit true or false overrides the range in either direction.
    EXPECT_TRUE (isBipolar (absent, -12.0, 12.0));
    EXPECT_FALSE (isBipolar (absent, -12.0, 11.0));
    EXPECT_FALSE (isBipolar (absent, 0.0, 1.0));
    EXPECT_FALSE (isBipolar (juce::var (false), -12.0, 12.0));
    EXPECT_TRUE (isBipolar (juce::var (true), 0.0, 1.0));

    EXPECT_EQ (textureRingCount (96.0f, 60.0f, 2.0f), 36);
    // A small knob can have no texture rings at all.
    EXPECT_EQ (textureRingCount (12.0f, 2.0f, 1.0f), 0);
    EXPECT_EQ (textureRingCount (16.0f, 6.0f, 1.0f), 2);
    EXPECT_EQ (textureRingCount (24.0f, 60.0f, 1.0f), 20);

    const auto small = knobSizes (0, 0, 56, 56);
    EXPECT_FALSE (hasBezelGrooves (small, 1.0f));
    // Whether a 56-pixel knob gets bezel grooves depends on the paint scale: none at 1×, grooves
    // at 2×.
    EXPECT_TRUE (hasBezelGrooves (small, 2.0f));
}

TEST_F (LookAndFeelTest, KnobArcFollowsOriginPolarityAndEnablement)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    const auto s = knobSizes (0, 0, 104, 104);
    const float start = -0.75f * kPi, span = 1.5f * kPi;
    const auto accent = Palette::lime;
    // Samples are taken in the arc band, a quarter of the arc width outside A.
    const float core = s.A + 0.25f * s.L; // inside the arc, beside its light centre line

    // A plain knob at its origin has no arc; further on, the arc is the accent.
    EXPECT_GT (distance (at (paintKnob (slider, 104, 0.0f), s, core, start + 0.1f * span), accent), 100);
    EXPECT_LT (distance (at (paintKnob (slider, 104, 0.5f), s, core, start + 0.1f * span), accent), 80);

    // Symmetric range: below the middle purpleLight from the value up, above in the accent; none at the middle.
    slider.setRange (-12.0, 12.0);
    // On the symmetric range a value at 0.2 lights the arc from the value up to the middle, so the
    // sample at 0.35 lies inside it. A value at 0.8 lights 0.5 to 0.8, which contains the 0.65
    // sample.
    EXPECT_LT (distance (at (paintKnob (slider, 104, 0.2f), s, core, start + 0.35f * span), Palette::purpleLight), 80);
    EXPECT_LT (distance (at (paintKnob (slider, 104, 0.8f), s, core, start + 0.65f * span), accent), 80);
    EXPECT_GT (distance (at (paintKnob (slider, 104, 0.5f), s, core, start + 0.45f * span), accent), 100);
    slider.getProperties().set ("bipolar", false);
    // Forcing "bipolar" to false draws the arc from the start again, so the sample at 0.1 is lit.
    EXPECT_LT (distance (at (paintKnob (slider, 104, 0.2f), s, core, start + 0.1f * span), accent), 80);
    slider.getProperties().remove ("bipolar");

    // Disabled: the dim accent and no glow beside the arc.
    slider.setEnabled (false);
    const auto dim = paintKnob (slider, 104, 0.8f);
    EXPECT_GT (distance (at (dim, s, core, start + 0.65f * span), accent), 150);
    // Disabled, the arc at 0.65 still differs from the unlit track at 0.3, while just outside the
    // arc (A + 0.62·L) the two angles differ by less than 25, so there is no glow.
    EXPECT_GT (distance (at (dim, s, core, start + 0.65f * span), at (dim, s, core, start + 0.3f * span)), 20);
    EXPECT_LT (distance (at (dim, s, s.A + 0.62f * s.L, start + 0.65f * span), at (dim, s, s.A + 0.62f * s.L, start + 0.3f * span)), 25);
    slider.setEnabled (true);
    const auto lit = paintKnob (slider, 104, 0.8f);
    EXPECT_GT (distance (at (lit, s, s.A + 0.62f * s.L, start + 0.65f * span), at (lit, s, s.A + 0.62f * s.L, start + 0.3f * span)), 25);

    // Drop shadow only when enabled: straight below, where the groove leaves a gap.
    EXPECT_GT (at (lit, s, s.K + 0.5f * (std::max (s.R * 0.06f, 2.0f)) , kPi).getAlpha(), 0);
}

TEST_F (LookAndFeelTest, KnobScaleDetentAndTexture)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    const float start = -0.75f * kPi, span = 1.5f * kPi;

    // Ticks at tenths of the travel from R 20; none below.
    for (int size : {56, 46})
    {
        const auto s = knobSizes (0, 0, (float) size, (float) size);
        const auto image = paintKnob (slider, size, 0.0f);
        const bool differs = at (image, s, s.A, start + 0.1f * span) != at (image, s, s.A, start + 0.15f * span);
        // Scale ticks appear only when R is at least 20: the 56-pixel knob has them and the
        // 46-pixel one does not.
        EXPECT_EQ (differs, s.R >= 20.0f) << size;
    }

    // A detent beyond the end sits at the end.
    const auto s = knobSizes (0, 0, 104, 104);
    const auto plain = paintKnob (slider, 104, 0.0f);
    // A detent position of 1.7 lies beyond the travel, and it is drawn in lime at the very end,
    // just outside the arc.
    slider.getProperties().set ("detPos", 1.7);
    const auto marked = paintKnob (slider, 104, 0.0f);
    EXPECT_NE (at (marked, s, s.A + 1.05f * s.L, start + span), at (plain, s, s.A + 1.05f * s.L, start + span));
    EXPECT_LT (distance (at (marked, s, s.A + 1.05f * s.L, start + span), Palette::lime), 80);

    // The brushed face is the same on every paint.
    const auto again = paintKnob (slider, 104, 0.0f);
    // Every third pixel of a repaint matches the previous paint exactly.
    for (int y = 0; y < 104; y += 3)
        for (int x = 0; x < 104; x += 3)
            ASSERT_EQ (again.getPixelAt (x, y), marked.getPixelAt (x, y));
}

TEST_F (LookAndFeelTest, KnobDrawsNothingForAValueThatIsNoNumber)
{
    juce::Slider slider (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    slider.setRange (0.0, 1.0);
    slider.getProperties().set ("detPos", std::numeric_limits<double>::quiet_NaN());
    const auto nan = paintKnob (slider, 104, std::numeric_limits<float>::quiet_NaN());
    slider.getProperties().remove ("detPos");
    const auto bare = paintKnob (slider, 104, 0.0f);
    const auto s = knobSizes (0, 0, 104, 104);
    // No pointer: the face centre line at twelve o'clock stays the face.
    EXPECT_GT (distance (at (nan, s, 0.8f * s.F, 0.0f), Palette::lime), 100);
    // Away from the pointer the NaN knob matches a bare knob at value 0, so neither an arc nor a
    // detent is drawn.
    EXPECT_EQ (at (nan, s, s.A, -0.3f), at (bare, s, s.A, -0.3f));
}

// The linear slider of (0, 0, w, 200) with its thumb at y = 100, straight through the skin.
juce::Image paintVertical (LookAndFeel& lnf, juce::Slider& slider, int w)
{
    juce::Image image (juce::Image::ARGB, w, 200, true);
    juce::Graphics g (image);
    // The thumb sits at y = 100 of a 0 to 200 travel, mid-height.
    lnf.drawLinearSlider (g, 0, 0, w, 200, 100.0f, 0.0f, 200.0f, juce::Slider::LinearVertical, slider);
    return image;
}

int capWidth (const juce::Image& image, int row)
{
    int n = 0;
    for (int x = 0; x < image.getWidth(); ++x)
        n += distance (image.getPixelAt (x, row), Palette::control) < 40 && image.getPixelAt (x, row).getAlpha() == 255;
    return n;
}

TEST_F (LookAndFeelTest, LinearCapVariants)
{
    juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    slider.getProperties().set ("mixStrip", true);
    // A cap width of 30 asks for more than the 24-pixel slider can hold.
    slider.getProperties().set ("mixCapW", 30);
    auto image = paintVertical (lnf, slider, 24);
    // 22 wide less its two bevel columns.
    EXPECT_EQ (capWidth (image, 95), 20);
    // The leftmost column stays transparent.
    EXPECT_EQ (image.getPixelAt (0, 95).getAlpha(), 0);
    const auto withLine = image.getPixelAt (12, 99);

    slider.getProperties().set ("muted", true);
    image = paintVertical (lnf, slider, 24);
    // "muted" takes the line off the cap's middle, leaving that pixel in the plain control colour.
    EXPECT_GT (distance (withLine, image.getPixelAt (12, 99)), 40);
    EXPECT_LT (distance (image.getPixelAt (12, 99), Palette::control), 40);

    juce::Slider pod (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
    pod.getProperties().set ("podThumb", true);
    image = paintVertical (lnf, pod, 40);
    int rows = 0;
    for (int y = 80; y < 120; ++y)
        rows += image.getPixelAt (10, y).getAlpha() != 0;
    // The pod thumb covers exactly 12 rows of column 10 between y = 80 and y = 119.
    EXPECT_EQ (rows, 12);
}

TEST_F (LookAndFeelTest, TileFaderFontShrinksToFitButNotBelowNine)
{
    // Short text gets the largest size of 12. Text that cannot fit in 30 pixels stops at the floor
    // of 9.
    EXPECT_FLOAT_EQ (tileFaderFontSize ("50", 60.0f), 12.0f);
    EXPECT_FLOAT_EQ (tileFaderFontSize ("-100.00 dB and more", 30.0f), 9.0f);
    const float mid = tileFaderFontSize ("-12.5 dB", 60.0f);
    EXPECT_LE (mid, 12.0f);
    EXPECT_GE (mid, 9.0f);
    // The chosen size keeps the text within 56 pixels, which is 4 less than the 60 allowed.
    EXPECT_LE (monoFont (mid, juce::Font::bold).getStringWidthFloat ("-12.5 dB"), 56.0f);
}

TEST_F (LookAndFeelTest, EveryControlPaintsAtDegenerateSizesAndWithoutNumbers)
{
    // A second skin that is also painted over every slider style.
    TileLnf tile;
    const juce::String longName = juce::String::repeatedString ("W", 10000);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, one-pixel and narrow sizes, each with 10,000-character names.
    for (auto [w, h] : {std::pair {0, 0}, {1, 1}, {5, 3}, {14, 40}})
    {
        juce::TextButton button (longName);
        button.setToggleState (true, juce::dontSendNotification);
        juce::ToggleButton toggle (longName);
        juce::ComboBox box (longName);
        box.addItem (longName, 1);
        box.setSelectedId (1);
        juce::Label label (longName, longName);
        // The "quorinDeviceTitle" property makes the label paint through that variant as well.
        label.getProperties().set ("quorinDeviceTitle", 12);
        paint (button, w, h);
        paint (toggle, w, h);
        paint (box, w, h);
        paint (label, w, h);
        for (auto style : {juce::Slider::RotaryVerticalDrag, juce::Slider::LinearVertical, juce::Slider::LinearHorizontal,
                           juce::Slider::LinearBar, juce::Slider::LinearBarVertical})
        {
            juce::Slider slider (style, juce::Slider::NoTextBox);
            slider.setName (longName);
            // NaN detent position, NaN cap width and a NaN value, with "hdrDial" set so the header
            // layout is used too.
            slider.getProperties().set ("detPos", nan);
            slider.getProperties().set ("mixCapW", nan);
            slider.getProperties().set ("hdrDial", true);
            slider.setValue (nan, juce::dontSendNotification);
            paint (slider, w, h, 2.0f);
            slider.setLookAndFeel (&tile);
            velmora::test::paintToImage (slider);
            slider.setLookAndFeel (nullptr);
        }
    }
}
} // namespace
} // namespace lookAndFeelTest
