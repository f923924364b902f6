/*
 * Times the look-and-feel drawing of a rotary knob and of a tile slider, each drawn straight into
 * an off-screen image once per iteration, with no component repaint.
 */
#include <benchmark/benchmark.h>

#include "gui/look/LookAndFeel.h"

namespace skinPaintBench
{
namespace
{
void ensureGui()
{
    static juce::ScopedJuceInitialiser_GUI gui;
}

constexpr float kPi = juce::MathConstants<float>::pi;

// One knob of radius R (range 0), enabled or not (range 1), at display scale range 2.
void knobPaint (benchmark::State& state)
{
    ensureGui();
    const int r = (int) state.range (0);
    const bool enabled = state.range (1) != 0;
    const float scale = (float) state.range (2);
    // Image side is 2r + 8 before scaling: r = 24 gives 56 pixels, or 112 at scale 2, which
    // matches the transform applied in the loop.
    const int size = 2 * r + 8;
    quorin::LookAndFeel lnf;
    juce::Slider knob (juce::Slider::RotaryVerticalDrag, juce::Slider::NoTextBox);
    knob.setLookAndFeel (&lnf);
    knob.setEnabled (enabled);
    knob.getProperties().set ("detPos", 0.5);
    juce::Image image (juce::Image::ARGB, (int) (size * scale), (int) (size * scale), true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        // Draws at position 0.65 of a sweep from -0.75π to 0.75π, so the pointer sits past the
        // middle.
        lnf.drawRotarySlider (g, 0, 0, size, size, 0.65f, -0.75f * kPi, 0.75f * kPi, knob);
    }
    // Detaches the local look-and-feel from the slider before both are destroyed.
    knob.setLookAndFeel (nullptr);
}
BENCHMARK (knobPaint)->ArgsProduct ({{12, 24, 48, 96}, {1, 0}, {1, 2}})->Unit (benchmark::kMicrosecond);

// The tile bar (range 0 = 0) and the tile fader (1).
void tilePaint (benchmark::State& state)
{
    ensureGui();
    const bool fader = state.range (0) != 0;
    quorin::TileLnf tile;
    juce::Slider slider (fader ? juce::Slider::LinearVertical : juce::Slider::LinearBar, juce::Slider::NoTextBox);
    slider.setName ("Cutoff");
    slider.setRange (-100.0, 100.0, 0.01);
    slider.setValue (-62.5);
    slider.setLookAndFeel (&tile);
    // The sizes are fixed for each argument: 180 by 26 for the bar and 40 by 140 for the fader.
    const int w = fader ? 40 : 180, h = fader ? 140 : 26;
    juce::Image image (juce::Image::ARGB, w, h, true);
    for (auto _ : state)
    {
        juce::Graphics g (image);
        tile.drawLinearSlider (g, 0, 0, w, h, 50.0f, 0.0f, (float) h, slider.getSliderStyle(), slider);
    }
    slider.setLookAndFeel (nullptr);
}
BENCHMARK (tilePaint)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
} // namespace
} // namespace skinPaintBench
