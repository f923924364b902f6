#pragma once

#include "processor/Block.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// A small screen that pictures how a block's strum sounds: a row per string and a zig-zag line
// through the sounding strings in stroke order, timed by the spread and the humanise amount.
// Each string lights up for a moment after the processor plays it. Draws only.
class StrumView : public juce::Component
{
public:
    static constexpr float kLitSeconds = 0.45f;
    static constexpr int kCompactBelowWidth = 190;

    struct Stroke
    {
        int string = 0;
        float timeMs = 0.0f;
        float x = 0.0f;
    };

    // Everything the picture needs of a block, for a plot that starts at x0 and is plotWidth wide.
    struct Picture
    {
        float spreadMs = 0.0f; // the spread pictured: 0 for HIT, at most 12 for RAKE
        float windowMs = 30.0f;
        juce::String title;
        juce::String valueText;
        std::array<Stroke, 6> strokes{};
        int strokeCount = 0;
    };

    static Picture picture (const velmora::Block& block, bool compact, float x0, float plotWidth);
    // A fixed per-string offset in 0..1 that spreads the humanise delay over the strings.
    static float humaniseOffset (int string);
    static float haloDiameter (float ageSeconds); // 0 when the string is not lit

    StrumView() = default;

    void paint (juce::Graphics&) override;

    // Written directly by the editor.
    const velmora::Block* block = nullptr;
    std::array<float, 6> stringAges{-1.0f, -1.0f, -1.0f, -1.0f, -1.0f, -1.0f};

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StrumView)
};
