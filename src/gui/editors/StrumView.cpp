/*
 * Works out, without drawing, what the strum picture shows for a block. That covers the pictured
 * spread, the time window and the title texts. For each sounding string it also covers when the
 * string is struck and where that falls across the plot. picture feeds the painter, and
 * haloDiameter sizes the glow around a recently played string.
 */
#include "gui/editors/StrumView.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace
{
float finiteOrZero (float value)
{
    return std::isfinite (value) ? value : 0.0f;
}
} // namespace

float StrumView::humaniseOffset (int string)
{
    const std::uint32_t v = (std::uint32_t)string * 0x9E3779B1u; // golden-ratio multiplier
    // Keeps 24 hash bits and divides by 2^24, giving a fixed value in [0, 1) for each string.
    return (float)((v ^ (v >> 15)) & 0xFFFFFFu) / 16777216.0f;
}

float StrumView::haloDiameter (float ageSeconds)
{
    // Written as a negated test so that NaN ages also give 0. The halo shrinks from 27 at age 0
    // toward 9.
    if (! (ageSeconds >= 0.0f && ageSeconds < kLitSeconds))
        return 0.0f;
    return 9.0f + 18.0f * (1.0f - ageSeconds / kLitSeconds);
}

StrumView::Picture StrumView::picture (const velmora::Block& block, bool compact, float x0, float plotWidth)
{
    Picture p;
    const float human = std::max (finiteOrZero (block.human), 0.0f);
    if (block.stype == velmora::Block::hit)
    {
        p.spreadMs = 0.0f;
        p.valueText = compact ? "at once" : "all at once";
    }
    else
    {
        p.spreadMs = std::max (finiteOrZero (block.spread), 0.0f);
        if (block.stype == velmora::Block::rake)
            p.spreadMs = std::min (p.spreadMs, 12.0f);
        p.valueText = juce::String (juce::roundToInt (p.spreadMs)) + (compact ? " ms" : " ms across");
    }
    // At least 30 ms, and 10 ms beyond the latest possible stroke: spread 20 with humanise 5 gives
    // 35.
    p.windowMs = std::max (human + p.spreadMs + 10.0f, 30.0f);
    p.title = juce::String (velmora::strumTypeName (block.stype));
    if (! compact)
        p.title = juce::String::fromUTF8 ("STRUM  \xc2\xb7  ") + p.title;

    std::array<int, 6> sounding{};
    int m = 0;
    for (int s = 0; s < velmora::numStrings; ++s)
        if (block.chord.frets[(size_t)s] >= 0)
            sounding[(size_t)m++] = s;

    // Only an up strum is pictured high string first; alternating and raked strums show the
    // down order.
    const bool upwards = block.stype == velmora::Block::up;
    for (int k = 0; k < m; ++k)
    {
        auto& stroke = p.strokes[(size_t)k];
        stroke.string = sounding[(size_t)(upwards ? m - 1 - k : k)];
        // Strokes are spaced evenly over the spread, plus each string's offset times the humanise
        // amount. With four strings and a 30 ms spread that is 0, 10, 20 and 30 ms before
        // humanising.
        stroke.timeMs = (m < 2 ? 0.0f : (float)k * p.spreadMs / (float)(m - 1)) + humaniseOffset (stroke.string) * human;
        stroke.x = x0 + 8.0f + stroke.timeMs / p.windowMs * (plotWidth - 16.0f);
    }
    p.strokeCount = m;
    return p;
}
