#include "gui/look/LookAndFeel.h"

#include "gui/look/Palette.h"

namespace quorin
{
using velmora::scheme::Palette;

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
    setColour (juce::Slider::textBoxBackgroundColourId, transparent);
    setColour (juce::Slider::textBoxOutlineColourId, transparent);
    setColour (juce::Label::textColourId, Palette::text);
    setColour (juce::ComboBox::backgroundColourId, Palette::control);
    setColour (juce::ComboBox::textColourId, Palette::text);
    setColour (juce::ComboBox::outlineColourId, Palette::outline);
    setColour (juce::ComboBox::arrowColourId, Palette::lime);
    setColour (juce::PopupMenu::backgroundColourId, Palette::panel);
    setColour (juce::PopupMenu::textColourId, Palette::text);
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

juce::Colour adaptColour (juce::Colour c)
{
    namespace scheme = velmora::scheme;
    if (!scheme::nonDefault)
        return c;

    const float saturation = c.getSaturation();
    const float brightness = c.getBrightness();
    if (saturation < 0.25f)
    {
        if (scheme::isLight && brightness > 0.62f)
            return Palette::text.withAlpha (c.getAlpha());
        return c;
    }

    const float hue = c.getHue();
    juce::Colour accent;
    if ((hue >= 0.16f && hue <= 0.40f) || (hue >= 0.535f && hue <= 0.615f))
        accent = Palette::lime;
    else if (hue > 0.615f && hue <= 0.86f)
        accent = Palette::purple;
    else
        return c;

    const float newBrightness = scheme::isLight ? (brightness * 0.3f + 0.7f) * accent.getBrightness() : brightness;
    return juce::Colour::fromHSV (accent.getHue(), std::min (saturation, accent.getSaturation()), newBrightness, 1.0f)
        .withAlpha (c.getAlpha());
}
} // namespace quorin
