#include "gui/editors/StreamLane.h"

#include <algorithm>
#include <cmath>

StreamLane::PatternStrip StreamLane::patternStrip (const velmora::Block& block)
{
    PatternStrip strip;
    // The model plays every division but 16 as eight half-beat cells; the card must agree, or a
    // stray value would divide by zero or read past the sixteen cells.
    strip.div = block.div == 16 ? 16 : 8;
    strip.stepBeats = strip.div == 16 ? 0.25 : 0.5;
    const double beats = std::isfinite (block.beats) ? (double)block.beats : 0.0;
    int steps = 1;
    while (steps < 256 && steps * strip.stepBeats < beats - 1e-9)
        ++steps;
    strip.steps = steps;
    strip.stepsPerBar = std::max (1, (int)std::lround (4.0 / strip.stepBeats));
    return strip;
}

int StreamLane::patternCell (const velmora::Block& block, const PatternStrip& strip, int step)
{
    return block.cells[(size_t)(step % strip.div)];
}

bool StreamLane::isCompactCard (int height)
{
    return std::max (height - 8, 0) <= 29;
}
