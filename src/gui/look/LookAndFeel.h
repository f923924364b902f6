#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorin
{
// The editor's skin. Takes its colours from the palette of the active scheme; call applyPalette
// again after every scheme change. Variants of a control are asked for through named component
// properties ("bipolar", "detPos", "detSilent", "mixStrip", "muted", "podThumb", "mixCapW",
// "noArrow", "hdrTbY", "hdrTbH", "hdrDial", "quorinDeviceTitle", "badge", "tickRight"), read at
// every paint and layout.
class LookAndFeel : public juce::LookAndFeel_V4
{
public:
    LookAndFeel();

    // Sets the framework colour ids the skin relies on from the palette.
    void applyPalette();

    void drawButtonBackground (juce::Graphics&, juce::Button&, const juce::Colour& backgroundColour,
                               bool mouseOver, bool down) override;
    juce::Font getTextButtonFont (juce::TextButton&, int buttonHeight) override;
    void drawButtonText (juce::Graphics&, juce::TextButton&, bool mouseOver, bool down) override;
    void drawToggleButton (juce::Graphics&, juce::ToggleButton&, bool mouseOver, bool down) override;
    void drawTickBox (juce::Graphics&, juce::Component&, float x, float y, float w, float h, bool ticked, bool enabled,
                      bool mouseOver, bool down) override;

    void drawPopupMenuBackground (juce::Graphics&, int width, int height) override;
    juce::Font getPopupMenuFont() override;

    void drawComboBox (juce::Graphics&, int width, int height, bool down, int buttonX, int buttonY, int buttonW,
                       int buttonH, juce::ComboBox&) override;
    juce::Font getComboBoxFont (juce::ComboBox&) override;
    void positionComboBoxText (juce::ComboBox&, juce::Label&) override;

    void drawLabel (juce::Graphics&, juce::Label&) override;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
    void drawRotarySlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float startAngle,
                           float endAngle, juce::Slider&) override;
    juce::Label* createSliderTextBox (juce::Slider&) override;
    juce::Font getSliderPopupFont (juce::Slider&) override;
    juce::Slider::SliderLayout getSliderLayout (juce::Slider&) override;

    JUCE_DECLARE_NON_COPYABLE (LookAndFeel)
};

// The skin of the compact parameter bars and small faders.
class TileLnf : public LookAndFeel
{
public:
    TileLnf() = default;

    void drawLinearSlider (juce::Graphics&, int x, int y, int width, int height, float sliderPos, float minSliderPos,
                           float maxSliderPos, juce::Slider::SliderStyle, juce::Slider&) override;
};

// Moves a hard-coded accent colour onto the active scheme: greens and blues take the first
// accent's hue, purples the second's; greys turn into the main text colour in the light schemes.
// Returns the colour unchanged in scheme 0.
juce::Colour adaptColour (juce::Colour c);

// The radii of a knob drawn in (x, y, w, h): R outer, L ring thickness, K knob, F face, A value arc.
struct KnobSizes
{
    float cx = 0.0f, cy = 0.0f;
    float R = 0.0f, L = 0.0f, K = 0.0f, F = 0.0f, A = 0.0f;
};
KnobSizes knobSizes (float x, float y, float w, float h);

// Whether a knob's value arc grows from the middle: the "bipolar" property when it is set,
// else whether the range is symmetric about zero.
bool isBipolar (const juce::var& bipolarProperty, double minimum, double maximum);

// Whether the bezel is wide enough (8 device pixels) for its three grooves.
bool hasBezelGrooves (const KnobSizes& sizes, float physicalScale);

// How many brushed rings the knob face gets at this physical pixel scale (0 = no texture; at most 36).
int textureRingCount (float R, float F, float physicalScale);

// The tile fader's value font height: 12, lowered in half steps while the text is wider than
// width - 4, never below 9.
float tileFaderFontSize (const juce::String& text, float width);

// Whether a toggled text button's on-colour is so light that its text turns dark. Only a near-white
// on-colour counts (its darkest channel above 0.8): High Contrast's, not the pale purples of the
// other schemes.
bool needsDarkOnText (juce::Colour onColour);

// An annulus between two circles (even-odd fill).
juce::Path ringPath (float cx, float cy, float outerRadius, float innerRadius);

// Two soft white glints on a circle of radius r, at angle a and opposite it.
void drawKnobGlints (juce::Graphics& g, float cx, float cy, float r, float a, float alpha);
} // namespace quorin
