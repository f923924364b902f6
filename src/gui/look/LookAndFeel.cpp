/*
 * Implements the editor skin: it maps the palette onto framework colour ids and draws buttons,
 * toggles, tick boxes, popup menus, combo boxes and labels as flat fills with an outline and an
 * inner bevel. Most draw methods follow the same order: pick a fill from toggle and hover state,
 * darken it when pressed, halve its alpha when disabled, then draw the edge and the bevel inside
 * the outline. Control variants are read from component properties at each paint or layout. Text
 * colours pass through adaptColour, so fixed accent colours follow the active scheme.
 */
#include "gui/look/LookAndFeel.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <cmath>

namespace quorin
{
using velmora::scheme::Palette;

namespace
{
// Factors passed to scaledRgb: outline colours go to two thirds and pressed fills to five sixths.
constexpr float kTwoThirds = 0.6666667f;
constexpr float kPressed = 0.8333333f;

// (0, 0, w - 1, h - 1) of the component, each side not below 0.
juce::Rectangle<float> buttonArea (const juce::Component& c)
{
    // A 40 x 20 button gives 0, 0, 39, 19. A zero-sized component gives an empty rectangle instead
    // of a negative one.
    return {0.0f, 0.0f, (float) std::max (c.getWidth() - 1, 0), (float) std::max (c.getHeight() - 1, 0)};
}

juce::Rectangle<float> shrunk (juce::Rectangle<float> r)
{
    // Insets one pixel per side so the bevel sits inside the one-pixel outline. Width and height
    // clamp at 0.
    return {r.getX() + 1.0f, r.getY() + 1.0f, std::max (r.getWidth() - 2.0f, 0.0f), std::max (r.getHeight() - 2.0f, 0.0f)};
}

bool flag (const juce::Component& c, const char* name)
{
    // A missing property reads as a void var, which converts to false, so an unset flag means the
    // default look.
    return (bool) c.getProperties()[name];
}

void drawOneLine (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification j)
{
    // Limits the text to a single line and lets drawFittedText squash or truncate it to fit the
    // area.
    g.drawFittedText (text, area, j, 1);
}
} // namespace

LookAndFeel::LookAndFeel()
{
    applyPalette();
}

void LookAndFeel::applyPalette()
{
    const auto transparent = juce::Colour (0x00000000);
    const auto white = juce::Colour (0xffffffff);

    setColour (juce::ResizableWindow::backgroundColourId, Palette::window);
    setColour (juce::Slider::rotarySliderOutlineColourId, Palette::lime);
    setColour (juce::Slider::trackColourId, Palette::outline);
    setColour (juce::Slider::thumbColourId, Palette::lime);
    setColour (juce::Slider::rotarySliderFillColourId, Palette::lime);
    setColour (juce::Slider::backgroundColourId, Palette::outline);
    setColour (juce::Slider::textBoxTextColourId, Palette::screenText);
    // Slider text boxes get no fill or outline of their own.
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::ComboBox::backgroundColourId, Palette::control);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::arrowColourId, Palette::lime);
    setColour (juce::PopupMenu::backgroundColourId, Palette::panel);
    setColour (juce::PopupMenu::textColourId, Palette::text);
    // Highlighted menu rows and text selections use translucent purple, at alpha 140 and 102 of
    // 255, so the text under them stays readable.
    setColour (juce::PopupMenu::highlightedBackgroundColourId, Palette::purple.withAlpha ((juce::uint8) 0x8c));
    setColour (juce::PopupMenu::highlightedTextColourId, white);
    setColour (juce::TextButton::buttonColourId, Palette::control);
    setColour (juce::TextButton::buttonOnColourId, Palette::purple);
    setColour (juce::TextButton::textColourOffId, Palette::text);
    setColour (juce::TextButton::textColourOnId, white);
    setColour (juce::ToggleButton::textColourId, Palette::text);
    setColour (juce::ToggleButton::tickColourId, Palette::lime);
    setColour (juce::ToggleButton::tickDisabledColourId, Palette::textDim);
    setColour (juce::AlertWindow::backgroundColourId, Palette::panel);
    setColour (juce::AlertWindow::textColourId, Palette::text);
    setColour (juce::AlertWindow::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::backgroundColourId, Palette::shadow);
    setColour (juce::TextEditor::textColourId, Palette::text);
    setColour (juce::TextEditor::outlineColourId, Palette::outline);
    setColour (juce::TextEditor::focusedOutlineColourId, Palette::purple);
    setColour (juce::TextEditor::highlightColourId, Palette::purple.withAlpha ((juce::uint8) 0x66));
}

void LookAndFeel::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&, bool mouseOver, bool down)
{
    const bool enabled = button.isEnabled();
    const auto area = buttonArea (button);
    juce::Colour fill = Palette::control, edge = Palette::outline;
    // Toggle state takes priority over hover. Press and disabled state are applied afterwards to
    // whichever fill was chosen, so a toggled, pressed button is purple darkened to five sixths.
    if (button.getToggleState())
        fill = Palette::purple, edge = Palette::purpleLight;
    else if (mouseOver)
        fill = Palette::controlRaised, edge = Palette::bevelLight;
    if (down)
        fill = scaledRgb (fill, kPressed);
    if (!enabled)
        fill = withAlphaFactor (fill, 0.5f);

    g.setColour (fill);
    g.fillRect (area);
    // A disabled button fixes the edge alpha at 102 of 255 instead of using the edge colour's own
    // alpha.
    g.setColour (scaledRgb (edge, kTwoThirds).withAlpha (enabled ? edge.getAlpha() : (juce::uint8) 102));
    g.drawRect (area, 1.0f);
    // The bevel is raised while the button is up and sunken while it is held, at half strength
    // when disabled.
    quorin::drawBevel (g, shrunk (area), !down, enabled ? 1.0f : 0.5f);
}

juce::Font LookAndFeel::getTextButtonFont (juce::TextButton&, int buttonHeight)
{
    // The font is 55 % of the button height, capped at 14: a 20 px button gets 11, a 30 px one
    // gets 14.
    return sansFont (std::min ((float) buttonHeight * 0.55f, 14.0f), juce::Font::bold);
}

bool needsDarkOnText (juce::Colour onColour)
{
    const int darkest = std::min ({onColour.getRed(), onColour.getGreen(), onColour.getBlue()});
    // A colour whose lowest channel is 210 gives 0.82 and needs dark text. One at 200 gives 0.78
    // and keeps light text.
    return (float) darkest / 255.0f > 0.8f;
}

// Undo and redo show the turn arrows, which none of the embedded fonts carries: they are drawn as
// an arc over the top with its head at the end the arrow turns to.
static bool drawnAsTurnArrow (juce::Graphics& g, const juce::String& text, juce::Rectangle<float> box)
{
    // Any other text returns false, so the caller falls back to normal text drawing.
    if (text.length() != 1 || (text[0] != 0x21b6 && text[0] != 0x21b7))
        return false;
    const bool anticlockwise = text[0] == 0x21b6;
    // The glyph fills half the shorter side and the arc radius is half of that. The centre is
    // lowered by 15 % of the size so the arc and its head sit visually centred.
    const float size = std::min (box.getWidth(), box.getHeight()) * 0.5f;
    const float r = size * 0.5f;
    const auto centre = box.getCentre().translated (0.0f, size * 0.15f);
    juce::Path arc;
    // Angles run clockwise from twelve o'clock, so -halfPi to halfPi traces the upper half from
    // the left end to the right end.
    arc.addCentredArc (centre.x, centre.y, r, r, 0.0f, -juce::MathConstants<float>::halfPi,
                       juce::MathConstants<float>::halfPi, true);
    g.strokePath (arc, juce::PathStrokeType (std::max (1.2f, size * 0.14f)));
    const float x = centre.x + (anticlockwise ? -r : r);
    const float half = size * 0.24f;
    juce::Path head;
    // A downward-pointing triangle at the chosen end of the arc, filled in whatever colour the
    // caller set.
    head.addTriangle (x - half, centre.y - size * 0.05f, x + half, centre.y - size * 0.05f, x, centre.y + size * 0.32f);
    g.fillPath (head);
    return true;
}

void LookAndFeel::drawButtonText (juce::Graphics& g, juce::TextButton& button, bool, bool)
{
    const bool on = button.getToggleState();
    // The colour is chosen in steps: the id for the toggle state, adapted to the scheme, then
    // near-black if the on-colour is too light, then half alpha if disabled.
    auto colour = adaptColour (button.findColour (on ? juce::TextButton::textColourOnId : juce::TextButton::textColourOffId));
    if (on && needsDarkOnText (Palette::purple))
        colour = juce::Colour (0xff101014);
    if (!button.isEnabled())
        colour = withAlphaFactor (colour, 0.5f);

    // Set before the arrow check because drawnAsTurnArrow paints with the current colour.
    g.setColour (colour);
    const auto& text = button.getButtonText();
    if (drawnAsTurnArrow (g, text, button.getLocalBounds().toFloat()))
        return;
    g.setFont (sansFont (std::min ((float) button.getHeight() * 0.5f, 14.0f), juce::Font::bold));
    // For this one glyph the text area starts one pixel left of the button and is one pixel wider,
    // which nudges it left. Any other text uses the full bounds.
    const int left = text == juce::String (juce::CharPointer_UTF8 ("\xe2\x97\x80")) ? -1 : 0;
    drawOneLine (g, text, {left, 0, button.getWidth() - left, button.getHeight()}, juce::Justification::centred);
}

void LookAndFeel::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool mouseOver, bool down)
{
    const bool enabled = button.isEnabled();
    const float h = (float) button.getHeight();
    const int w = button.getWidth();
    auto textColour = adaptColour (button.findColour (juce::ToggleButton::textColourId));
    if (!enabled)
        textColour = withAlphaFactor (textColour, 0.5f);

    // The badge variant draws a box like a push button, with centred bold text and no tick. Its
    // fill ignores the toggle state.
    if (flag (button, "badge"))
    {
        const auto area = buttonArea (button);
        auto fill = mouseOver ? Palette::controlRaised : Palette::control;
        if (down)
            fill = scaledRgb (fill, kPressed);
        g.setColour (fill);
        g.fillRect (area);
        g.setColour (scaledRgb (mouseOver ? Palette::bevelLight : Palette::outline, kTwoThirds));
        g.drawRect (area, 1.0f);
        quorin::drawBevel (g, shrunk (area), !down, enabled ? 1.0f : 0.5f);
        g.setColour (textColour);
        g.setFont (sansFont (std::min (h * 0.6f, 13.0f), juce::Font::bold));
        drawOneLine (g, button.getButtonText(), button.getLocalBounds(), juce::Justification::centred);
        return;
    }

    // The tick box side is the button height capped at 16. It sits 3 px from the left, or 1 px
    // from the right with tickRight, and the text takes the rest after a 7 px gap. A 120 x 24
    // toggle gets a 16 px box and a 97 px text area starting at x 23.
    const float s = std::min (h, 16.0f);
    const bool right = flag (button, "tickRight");
    const float boxX = right ? (float) w - s - 1.0f : 3.0f;
    drawTickBox (g, button, boxX, (h - s) / 2.0f, s, s, button.getToggleState(), enabled, mouseOver, down);

    g.setColour (textColour);
    g.setFont (sansFont (std::min (h * 0.6f, 13.0f), juce::Font::plain));
    const int textW = std::max (w - juce::roundToInt (s) - 7, 0);
    if (right)
        drawOneLine (g, button.getButtonText(), {0, 0, textW, button.getHeight()}, juce::Justification::centredRight);
    else
        drawOneLine (g, button.getButtonText(), {juce::roundToInt (s) + 7, 0, textW, button.getHeight()},
                     juce::Justification::centredLeft);
}

void LookAndFeel::drawTickBox (juce::Graphics& g, juce::Component&, float x, float y, float w, float h, bool ticked,
                               bool enabled, bool mouseOver, bool)
{
    const float s = std::min (w, h) - 2.0f;
    // The negated test also rejects a NaN size, so a degenerate or non-finite layout draws
    // nothing.
    if (!(s > 0.0f) || !std::isfinite (x) || !std::isfinite (y))
        return;
    // The square is centred in the given area and snapped to whole pixels.
    const juce::Rectangle<float> box ((float) juce::roundToInt (x + (w - s) / 2.0f), (float) juce::roundToInt (y + (h - s) / 2.0f),
                                      (float) juce::roundToInt (s), (float) juce::roundToInt (s));
    g.setColour (Palette::shadow);
    g.fillRect (box);
    // The light hover outline appears only while the box is enabled.
    if (enabled && mouseOver)
    {
        g.setColour (Palette::bevelLight);
        g.drawRect (box, 1.0f);
    }
    quorin::drawBevel (g, box, false, enabled ? 1.0f : 0.5f);
    if (ticked)
    {
        // A ticked box gets a faint glow (alpha 51) one pixel outside the box. It also gets a
        // solid inner square, inset by 22 % of the side and at least 2 px, so a 14 px box is inset
        // by about 3 px.
        const auto tick = enabled ? Palette::lime : Palette::limeDim;
        g.setColour (tick.withAlpha ((juce::uint8) 0x33));
        g.fillRect (box.expanded (1.0f));
        g.setColour (tick);
        g.fillRect (box.reduced (std::max (s * 0.22f, 2.0f)));
    }
}

void LookAndFeel::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (Palette::panel);
    g.fillRect (area);
    g.setColour (juce::Colours::black);
    g.drawRect (area, 1.0f);
    // A black one-pixel border around a raised bevel.
    quorin::drawBevel (g, shrunk (area), true, 1.0f);
}

juce::Font LookAndFeel::getPopupMenuFont()
{
    return sansFont (14.0f, juce::Font::plain);
}

void LookAndFeel::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    const bool enabled = box.isEnabled();
    // A disabled combo box halves its fill and bevel strength and draws its outline at alpha 128.
    const float k = enabled ? 1.0f : 0.5f;
    const juce::Rectangle<float> area (0.0f, 0.0f, (float) width, (float) height);
    g.setColour (withAlphaFactor (Palette::control, k));
    g.fillRect (area);
    g.setColour (scaledRgb (Palette::outline, kTwoThirds).withAlpha (enabled ? Palette::outline.getAlpha() : (juce::uint8) 128));
    g.drawRect (area, 1.0f);
    quorin::drawBevel (g, shrunk (area), true, k);

    // With noArrow the chevron is left out. positionComboBoxText reads the same flag and gives the
    // text 10 px more width.
    if (flag (box, "noArrow"))
        return;
    const float w = (float) width, mid = (float) height / 2.0f;
    juce::Path chevron;
    // An 8 px wide, 4.5 px tall downward chevron, centred 15 px from the right edge.
    chevron.startNewSubPath (w - 19.0f, mid - 2.25f);
    chevron.lineTo (w - 15.0f, mid + 2.25f);
    chevron.lineTo (w - 11.0f, mid - 2.25f);
    g.setColour (enabled ? Palette::lime : Palette::limeDim);
    g.strokePath (chevron, juce::PathStrokeType (1.6f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
}

juce::Font LookAndFeel::getComboBoxFont (juce::ComboBox&)
{
    return sansFont (13.5f, juce::Font::plain);
}

void LookAndFeel::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label starts 10 px in and leaves 26 px on the right for the chevron, or 16 px when there
    // is no chevron.
    label.setBounds (10, 1, box.getWidth() - (flag (box, "noArrow") ? 16 : 26), box.getHeight() - 2);
    label.setFont (getComboBoxFont (box));
}

void LookAndFeel::drawLabel (juce::Graphics& g, juce::Label& label)
{
    const auto background = adaptColour (label.findColour (juce::Label::backgroundColourId));
    // A fully transparent background is skipped instead of filled.
    if (background.getAlpha() != 0)
    {
        g.setColour (background);
        g.fillRect (label.getLocalBounds());
    }
    // While the label is being edited its text editor shows the text, so only the background is
    // painted.
    if (label.isBeingEdited())
        return;

    const auto area = label.getBorderSize().subtractedFrom (label.getLocalBounds());
    auto colour = adaptColour (label.findColour (juce::Label::textColourId));
    if (!label.isEnabled())
        colour = withAlphaFactor (colour, 0.5f);

    const auto& title = label.getProperties()["quorinDeviceTitle"];
    // A label carrying quorinDeviceTitle is drawn by drawDisplayText, with the property's value
    // passed as a float.
    if (!title.isVoid())
    {
        drawDisplayText (g, label.getText(), area, label.getJustificationType(), colour, (float) title);
        return;
    }
    const auto font = getLabelFont (label);
    g.setColour (colour);
    g.setFont (font);
    const float lineHeight = font.getHeight();
    // Allows as many lines as whole font heights fit in the area, at least one. A 40 px area with
    // a 13 px font allows 3 lines; a zero-height font gets 1.
    const int lines = lineHeight > 0.0f ? std::max (1, (int) ((float) area.getHeight() / lineHeight)) : 1;
    g.drawFittedText (label.getText(), area, label.getJustificationType(), lines, label.getMinimumHorizontalScale());
}

juce::Label* LookAndFeel::createSliderTextBox (juce::Slider& slider)
{
    auto* box = LookAndFeel_V4::createSliderTextBox (slider);
    // A rotary slider with no text colour of its own shows its value in the normal text colour,
    // not the screen text colour set by applyPalette.
    if (slider.isRotary() && !slider.isColourSpecified (juce::Slider::textBoxTextColourId))
    {
        box->setColour (juce::Label::textColourId, Palette::text);
        box->setColour (juce::TextEditor::textColourId, Palette::text);
    }
    return box;
}

juce::Font LookAndFeel::getSliderPopupFont (juce::Slider&)
{
    return monoFont (13.0f, juce::Font::plain);
}

juce::Slider::SliderLayout LookAndFeel::getSliderLayout (juce::Slider& slider)
{
    auto layout = LookAndFeel_V4::getSliderLayout (slider);
    const auto& props = slider.getProperties();
    // hdrTbY moves the text box to that y position. Its height comes from hdrTbH, or 0 when hdrTbH
    // is absent.
    if (props.contains ("hdrTbY"))
    {
        layout.textBoxBounds.setY ((int) props["hdrTbY"]);
        layout.textBoxBounds.setHeight (props.contains ("hdrTbH") ? (int) props["hdrTbH"] : 0);
    }
    // hdrDial sizes the text box to the current value text and pins it to the right edge. It then
    // stretches the slider from x 0 to just past the box's left edge.
    if (props.contains ("hdrDial"))
    {
        juce::Label* label = nullptr;
        // The first Label child is taken as the slider's text box.
        for (auto* child : slider.getChildren())
            if ((label = dynamic_cast<juce::Label*> (child)) != nullptr)
                break;
        if (label != nullptr)
        {
            const auto justification = juce::Justification (juce::Justification::centredRight);
            // Set only when it differs, since this runs on every layout.
            if (label->getJustificationType() != justification)
                label->setJustificationType (justification);
            const auto border = label->getBorderSize();
            const int tw = (int) std::ceil (label->getFont().getStringWidthFloat (slider.getTextFromValue (slider.getValue())));
            // For example, a 100 px slider with 30 px of text and 2 px borders on each side gets a
            // 36 px box at x 64. The slider bounds are then 71 px wide and overlap the box's left
            // padding.
            const int boxW = border.getLeft() + border.getRight() + tw + 2;
            layout.textBoxBounds.setX (slider.getWidth() - boxW);
            layout.textBoxBounds.setWidth (boxW);
            // Raised one pixel above the position the base layout gave.
            layout.textBoxBounds.setY (layout.textBoxBounds.getY() - 1);
            layout.sliderBounds.setX (0);
            layout.sliderBounds.setWidth (std::max (0, layout.textBoxBounds.getX() + border.getLeft() + 5));
        }
    }
    return layout;
}

juce::Colour adaptColour (juce::Colour c)
{
    namespace scheme = velmora::scheme;
    // Scheme 0 keeps every colour exactly as given.
    if (!scheme::nonDefault)
        return c;

    const float saturation = c.getSaturation();
    const float brightness = c.getBrightness();
    // Colours with low saturation count as greys. In a light scheme the brighter ones (above 0.62)
    // become the text colour, keeping their alpha; all other greys are unchanged.
    if (saturation < 0.25f)
    {
        if (scheme::isLight && brightness > 0.62f)
            return Palette::text.withAlpha (c.getAlpha());
        return c;
    }

    const float hue = c.getHue();
    juce::Colour accent;
    // Greens and one band of blues map to the first accent and violets to the second. Any other
    // hue is returned unchanged.
    if ((hue >= 0.16f && hue <= 0.40f) || (hue >= 0.535f && hue <= 0.615f))
        accent = Palette::lime;
    else if (hue > 0.615f && hue <= 0.86f)
        accent = Palette::purple;
    else
        return c;

    // Light schemes squeeze brightness into 70 to 100 % of the accent's brightness, so 0.5 becomes
    // 0.85 of it; dark schemes keep the brightness. Saturation is capped at the accent's, and the
    // original alpha is restored.
    const float newBrightness = scheme::isLight ? (brightness * 0.3f + 0.7f) * accent.getBrightness() : brightness;
    return juce::Colour::fromHSV (accent.getHue(), std::min (saturation, accent.getSaturation()), newBrightness, 1.0f)
        .withAlpha (c.getAlpha());
}
} // namespace quorin
