/*
 * Paints each kind of control drawn by the quorin skin (buttons, toggles, combo boxes, labels, a
 * popup menu, knobs and sliders) into one 1280 by 1320 picture per colour scheme, and writes it as
 * a PNG. Sheet acts as a cursor over the picture: cell reserves a captioned spot, moving left to
 * right and wrapping to a new row. component attaches a look and feel, paints the component at
 * that spot and detaches it again. paintGallery walks the sections in order, calling newRow
 * between them. It paints whole components, or calls the look and feel's draw methods directly
 * when a state such as hover, or a given knob position, is wanted without a mouse. The test runs
 * this under schemes 0 and 4, with a fresh look and feel for each.
 */
#include "gui/editors/MidiSlider.h"
#include "gui/editors/ParameterControls.h"
#include "gui/editors/ViewTestSupport.h"
#include "gui/look/Fonts.h"
#include "gui/look/LookAndFeel.h"
#include "gui/look/Palette.h"

#include <gtest/gtest.h>

namespace skinGalleryTest
{
// Paints every control variant of the skin in a dark and a light scheme, for looking at.
namespace scheme = velmora::scheme;
using scheme::Palette;

namespace
{
// Used for the rotary angles -0.75 pi to 0.75 pi, a sweep of 1.5 pi that JUCE measures clockwise
// from the top, so it is centred on the top.
constexpr float kPi = juce::MathConstants<float>::pi;

struct Sheet
{
    juce::Graphics& g;
    quorin::LookAndFeel& lnf;
    // x and y mark where the next caption goes. rowHeight tracks the tallest cell plus its
    // 16-pixel caption in the current row, which newRow needs in order to move down.
    int x = 10, y = 10, rowHeight = 0;

    void caption (const juce::String& text)
    {
        g.setColour (Palette::textDim);
        g.setFont (quorin::sansFont (11.0f));
        g.drawText (text, x, y, 200, 14, juce::Justification::centredLeft, false);
    }

    // Places a cell of the size to the right of the last, or on a new row.
    juce::Point<int> cell (int w, int h, const juce::String& text)
    {
        // Wraps when the cell would end past x 1260, 20 pixels short of the picture's width.
        if (x + w > 1260)
            newRow();
        // The cell sits 16 pixels below its caption. The first 90-pixel button, at x 10 and y 10,
        // gets origin (10, 26), and the next cell starts at x 114 after a 14-pixel gap.
        const juce::Point<int> origin (x, y + 16);
        caption (text);
        x += w + 14;
        rowHeight = std::max (rowHeight, h + 16);
        return origin;
    }

    void newRow()
    {
        // After the first row of 26-pixel buttons plus caption, y moves from 10 to 10 + 42 + 12 =
        // 64.
        x = 10;
        y += rowHeight + 12;
        rowHeight = 0;
    }

    // own lets a cell use another look and feel, such as TileLnf, instead of the sheet's.
    void component (juce::Component& c, int w, int h, const juce::String& text, juce::LookAndFeel* own = nullptr)
    {
        const auto at = cell (w, h, text);
        c.setLookAndFeel (own != nullptr ? own : &lnf);
        // setBounds only gives the component its size for drawing. paintEntireComponent paints in
        // the component's own coordinates, so the origin must also be moved to the cell, and the
        // saved state undoes that afterwards.
        c.setBounds (at.x, at.y, w, h);
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (at);
        c.paintEntireComponent (g, true);
        // Detached before the caller's local component is destroyed.
        c.setLookAndFeel (nullptr);
    }
};

void paintGallery (juce::Graphics& g, quorin::LookAndFeel& lnf, quorin::TileLnf& tile)
{
    g.fillAll (Palette::window);
    Sheet sheet {g, lnf};

    // Buttons in every state, straight through the skin.
    for (auto [name, over, down, on, enabled] : {std::tuple {"plain", false, false, false, true}, {"hover", true, false, false, true},
                                                  {"pressed", true, true, false, true}, {"toggled", false, false, true, true},
                                                  {"disabled", false, false, false, false}})
    {
        juce::TextButton button ("Button");
        button.setToggleState (on, juce::dontSendNotification);
        button.setEnabled (enabled);
        const auto at = sheet.cell (90, 26, name);
        button.setLookAndFeel (&lnf);
        button.setBounds (0, 0, 90, 26);
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (at);
        // over and down come straight from the tuple; a button painted on its own never sees the
        // mouse, so hover and pressed can only be shown this way. The background colour is passed
        // empty.
        lnf.drawButtonBackground (g, button, {}, over, down);
        lnf.drawButtonText (g, button, over, down);
        button.setLookAndFeel (nullptr);
    }
    // Glyphs 0 and 1, both toggled on, captioned "play on" and "stop".
    for (int glyph : {0, 1})
    {
        GlyphButton button (glyph);
        button.setToggleState (true, juce::dontSendNotification);
        sheet.component (button, 40, 26, glyph == 0 ? "play on" : "stop");
    }
    sheet.newRow();

    // The variants differ only by the "badge" and "tickRight" properties and by toggle and enabled
    // state, as listed in each tuple.
    for (auto [name, badge, right, on, enabled] : {std::tuple {"toggle", false, false, false, true}, {"ticked", false, false, true, true},
                                                   {"tickRight", false, true, true, true}, {"disabled", false, false, true, false},
                                                   {"badge", true, false, false, true}, {"badge off", true, false, false, false}})
    {
        juce::ToggleButton toggle ("Toggle");
        toggle.getProperties().set ("badge", badge);
        toggle.getProperties().set ("tickRight", right);
        toggle.setToggleState (on, juce::dontSendNotification);
        toggle.setEnabled (enabled);
        sheet.component (toggle, 100, 24, name);
    }
    sheet.newRow();

    // One item is selected without notification so the box has text to show.
    for (auto [name, noArrow, enabled] : {std::tuple {"combo", false, true}, {"noArrow", true, true}, {"disabled", false, false}})
    {
        juce::ComboBox box;
        box.addItem ("Strum down", 1);
        box.setSelectedId (1, juce::dontSendNotification);
        box.getProperties().set ("noArrow", noArrow);
        box.setEnabled (enabled);
        sheet.component (box, 130, 24, name);
    }
    {
        juce::Label title ({}, "VELMORA");
        // The title label carries the "quorinDeviceTitle" property with the value 20.
        title.getProperties().set ("quorinDeviceTitle", 20);
        sheet.component (title, 150, 28, "quorinDeviceTitle");
        juce::Label filled ({}, "Label on a fill");
        // Given a palette background colour so the label has a fill to show.
        filled.setColour (juce::Label::backgroundColourId, Palette::panelAlt2);
        sheet.component (filled, 120, 24, "label");
    }
    {
        // The menu is never opened: its background is drawn at 140 by 90 and one line is written
        // over it in the menu font.
        const auto at = sheet.cell (140, 90, "popup menu");
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (at);
        lnf.drawPopupMenuBackground (g, 140, 90);
        g.setFont (lnf.getPopupMenuFont());
        g.setColour (Palette::text);
        g.drawText ("Learn MIDI CC", 10, 10, 120, 20, juce::Justification::centredLeft);
    }
    sheet.newRow();

    // Knobs at R 12, 24, 48 and 96, then the same at display scale 2.
    for (float scale : {1.0f, 2.0f})
    {
        for (int r : {12, 24, 48, 96})
        {
            // Component size is 2r + 8, so r 96 gives 200. At scale 2 the cell is 400 wide while
            // the knob is still drawn at 200 under a scale transform.
            const int size = 2 * r + 8;
            juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
            knob.setRange (0.0, 1.0);
            const auto at = sheet.cell ((int) (size * scale), (int) (size * scale), "R " + juce::String (r) + " x" + juce::String (scale, 0));
            juce::Graphics::ScopedSaveState saved (g);
            g.setOrigin (at);
            g.addTransform (juce::AffineTransform::scale (scale));
            knob.setLookAndFeel (&lnf);
            // Every knob in this section is drawn at position 0.65 of the sweep.
            lnf.drawRotarySlider (g, 0, 0, size, size, 0.65f, -0.75f * kPi, 0.75f * kPi, knob);
            knob.setLookAndFeel (nullptr);
        }
        sheet.newRow();
    }

    // Knob variants at R 32.
    struct Variant
    {
        const char* name;
        double minimum, position;
        bool enabled;
        const char* property;
        juce::var value;
    };
    // Each variant gives a caption, the range minimum (the maximum is always 12), a position as a
    // 0..1 proportion, the enabled state, and an optional property with its value.
    for (const auto& v : {Variant {"origin", 0.0, 0.0, true, nullptr, {}}, Variant {"bipolar low", -12.0, 0.25, true, nullptr, {}},
                          Variant {"bipolar high", -12.0, 0.8, true, nullptr, {}}, Variant {"bipolar off", -12.0, 0.25, true, "bipolar", false},
                          Variant {"detPos", 0.0, 0.3, true, "detPos", 0.5}, Variant {"detSilent", 0.0, 0.3, true, "detSilent", true},
                          Variant {"disabled", 0.0, 0.6, false, nullptr, {}}})
    {
        juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
        // A minimum of -12 makes the bipolar cases run from -12 to 12.
        knob.setRange (v.minimum, 12.0);
        knob.setEnabled (v.enabled);
        if (v.property != nullptr)
            knob.getProperties().set (v.property, v.value);
        // detSilent also gets detPos 0.5 alongside its own property.
        if (juce::String (v.name) == "detSilent")
            knob.getProperties().set ("detPos", 0.5);
        const auto at = sheet.cell (72, 72, v.name);
        juce::Graphics::ScopedSaveState saved (g);
        g.setOrigin (at);
        knob.setLookAndFeel (&lnf);
        // The drawn position comes from the variant, separate from the slider's value.
        lnf.drawRotarySlider (g, 0, 0, 72, 72, (float) v.position, -0.75f * kPi, 0.75f * kPi, knob);
        knob.setLookAndFeel (nullptr);
    }
    sheet.newRow();

    // Parameter sliders with route badges.
    {
        MidiSlider dial;
        dial.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        dial.setRange (0.0, 1.0);
        dial.setValue (0.5);
        // Six badges with sources 0 to 5, first values alternating 0.25 and -0.2, and second
        // values stepping from 0.3 to 0.8.
        for (int i = 0; i < 6; ++i)
            dial.badges.push_back ({i % 9, i % 2 == 0 ? 0.25f : -0.2f, 0.3f + 0.1f * (float) i});
        dial.combinedPos = 0.8f;
        sheet.component (dial, 80, 80, "six badges");

        MidiSlider fader;
        fader.setSliderStyle (juce::Slider::LinearVertical);
        fader.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        fader.setRange (0.0, 1.0);
        fader.setValue (0.4);
        fader.badges = {{2, 0.3f, 0.6f}, {4, -0.2f, 0.3f}};
        // The fader is painted with TileLnf rather than the sheet's look and feel.
        sheet.component (fader, 40, 140, "fader badges", &tile);
    }

    // Linear sliders.
    for (auto [name, property, enabled] : {std::tuple {"vertical", "", true}, {"mixStrip", "mixStrip", true}, {"muted", "muted", true},
                                           {"podThumb", "podThumb", true}, {"disabled", "", false}})
    {
        juce::Slider slider (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.6);
        slider.setEnabled (enabled);
        // property is empty for the plain and disabled cases, so nothing is set for them.
        if (juce::String (property).isNotEmpty())
            slider.getProperties().set (property, true);
        // muted also carries mixStrip.
        if (juce::String (name) == "muted")
            slider.getProperties().set ("mixStrip", true);
        // mixCapW 30 is set on every variant, whether or not it has mixStrip.
        slider.getProperties().set ("mixCapW", 30);
        sheet.component (slider, 36, 140, name);
    }
    for (bool enabled : {true, false})
    {
        juce::Slider slider (juce::Slider::LinearHorizontal, juce::Slider::NoTextBox);
        slider.setRange (0.0, 1.0);
        slider.setValue (0.3);
        slider.setEnabled (enabled);
        sheet.component (slider, 160, 24, enabled ? "horizontal" : "horizontal off");
    }
    sheet.newRow();

    // Tile bars and faders.
    for (bool enabled : {true, false})
    {
        // Named bar on a 20 to 20000 range at 1200 with a " Hz" suffix, drawn with TileLnf, once
        // enabled and once disabled.
        juce::Slider bar (juce::Slider::LinearBar, juce::Slider::NoTextBox);
        bar.setName ("Cutoff");
        bar.setRange (20.0, 20000.0);
        bar.setValue (1200.0);
        bar.setTextValueSuffix (" Hz");
        bar.setEnabled (enabled);
        sheet.component (bar, 180, 26, enabled ? "tile bar" : "tile bar off", &tile);
    }
    // Each tuple gives a caption, a text suffix and a width. Both faders sit at -62.5 on a -100 to
    // 100 range with 0.01 steps.
    for (auto [name, suffix, width] : {std::tuple {"tile fader", "", 44}, {"narrow", " dB", 30}})
    {
        juce::Slider fader (juce::Slider::LinearVertical, juce::Slider::NoTextBox);
        fader.setRange (-100.0, 100.0, 0.01);
        fader.setValue (-62.5);
        fader.setTextValueSuffix (suffix);
        sheet.component (fader, width, 140, name, &tile);
    }
}

TEST (SkinGallery, PaintsEveryControlInADarkAndALightScheme)
{
    for (int s : {0, 4})
    {
        scheme::applyScheme (s);
        // Built after the scheme is applied, one pair per pass.
        quorin::LookAndFeel lnf;
        quorin::TileLnf tile;
        // Cleared, so unpainted pixels stay transparent and the pixel check below can tell them
        // apart.
        juce::Image image (juce::Image::ARGB, 1280, 1320, true);
        {
            // The Graphics has its own block so all drawing is finished before the image is saved.
            juce::Graphics g (image);
            paintGallery (g, lnf, tile);
        }
        // savePng returns the path it wrote, which is checked to exist.
        const auto path = velmora::test::savePng ("look", "skin-gallery-scheme" + std::to_string (s) + ".png", image);
        EXPECT_TRUE (juce::File (path).existsAsFile());
        // The knobs must have drawn something besides the background.
        EXPECT_NE (image.getPixelAt (10 + 14, 400), juce::Colour());
    }
    // Restores scheme 0 for tests that run later.
    scheme::applyScheme (0);
}
} // namespace
} // namespace skinGalleryTest
