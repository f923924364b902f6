/*
 * Pure functions that turn transport and layout facts into what the editor shows: the status
 * line's text and colour, the roll's playing block and step, a packed code for the roll view, the
 * learn banner's position, the lane's scroll excess and the size a header double-click asks for.
 * None of them keeps state, so callers compare successive results to decide whether to repaint.
 */
#include "gui/editor/EditorTransport.h"

#include "gui/editor/EditorCanvas.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <cmath>

namespace velmora::editor
{
using velmora::scheme::Palette;

TransportStatus transportStatus (int sync, int clockStatus, int hostState, double bpm, bool running, double beat,
                                 int lostTicks)
{
    const auto tempo = juce::String (bpm, 1);
    if (sync == 1)
    {
        switch (clockStatus)
        {
            case 0: return {"CLOCK: pick a port", Palette::textDim};
            case 1: return {"CLOCK: waiting for ticks", Palette::amber};
            case 2: return {"CLOCK: locking...", Palette::amber};
            case 3:
            {
                auto text = "LOCKED " + tempo + (running ? "  PLAYING" : "  (Start plays)");
                // Lost ticks are appended only when there are any, for example "  ~3 lost".
                if (lostTicks > 0)
                    text << "  ~" << lostTicks << " lost";
                return {text, Palette::lime};
            }
            default: return {"CLOCK LOST - stopped", Palette::amber};
        }
    }
    if (sync == 2)
    {
        if (hostState == 2)
            return {"HOST " + tempo + "  ROLLING", Palette::lime};
        if (hostState == 1)
            return {"HOST parked - PLAY runs", Palette::textDim};
        return {"HOST: no transport", Palette::textDim};
    }
    if (!running)
        return {"INT", Palette::textDim};
    // A beat that is not a number, or beyond what a bar count can hold, shows as the first bar.
    const double bars = std::isfinite (beat) ? std::trunc (beat / 4.0) : 0.0;
    const auto bar = (long long) std::clamp (bars, -1.0e15, 1.0e15);
    return {"INT  bar " + juce::String (1 + bar), Palette::lime};
}

RollPosition rollPosition (const velmora::Stream& stream, double beat, bool rollOn, bool running, int rate,
                           int viewSteps)
{
    // Beats per step for rates 0..3: eighths, sixteenths, eighth triplets, sixteenth triplets. The
    // rate is clamped into 0..3 before indexing.
    static constexpr double stepBeats[] = {0.5, 0.25, 1.0 / 3.0, 1.0 / 6.0};
    if (!rollOn || !running || stream.count <= 0 || !std::isfinite (beat) || beat < 0.0)
        return {};
    double left = beat;
    const int count = std::min<int> (stream.count, velmora::Stream::maxBlocks);
    for (int b = 0; b < count; ++b)
    {
        const double length = stream.blocks[(size_t) b].beats;
        // The blocks' lengths are subtracted until the beat falls inside one. With blocks of 4 and
        // 4 beats, beat 5.3 and rate 1, this gives block 1, left 1.3 and step floor(1.3/0.25) = 5.
        if (length > left)
        {
            const auto step = (long long) std::floor (left / stepBeats[std::clamp (rate, 0, 3)]);
            // The step wraps at the roll's length; max(1, …) keeps a zero or negative viewSteps
            // from dividing by zero.
            return {b, (int) (step % std::max (1, viewSteps))};
        }
        left -= length;
    }
    return {};
}

int rollDisplayCode (bool rollOn, int rate, RollPosition position)
{
    // With block and step both -1, the −16 and the +17 − 1 cancel, so an off roll at rate 0 packs
    // to 0. A change to any field changes the code.
    return ((((rollOn ? 1 : 0) * 256 + rate) * 256 + position.block) * 16) + 17 + position.step;
}

juce::Point<int> learnBannerPosition (juce::Point<int> anchor, int canvasHeight)
{
    if (anchor.x < 0)
        anchor = {695, 72};
    // The banner sits 220 units left of the anchor and 18 below it, clamped to 4..946 horizontally
    // and to 4..canvasHeight − 30 vertically.
    return {std::clamp (anchor.x - 220, 4, 946), std::clamp (anchor.y + 18, 4, canvasHeight - 30)};
}

int playheadScrollExcess (int laneWidth, bool scrollMode, float beatX)
{
    const int left = scrollMode ? 32 : 8;
    const int right = scrollMode ? 24 : 0;
    // The limit is two thirds of the block area after taking off 112. For example, a 1000-wide
    // lane in scroll mode gives ((944·2) − 112)/3 = 592.
    const int limit = ((laneWidth - right - left) * 2 - 112) / 3;
    // beatX is clamped before the int cast so an extreme value cannot overflow; a non-finite beatX
    // counts as 0.
    const int pos = (std::isfinite (beatX) ? (int) std::clamp (beatX, -1.0e9f, 1.0e9f) : 0) - left;
    return pos > limit ? pos - limit : 0;
}

juce::Point<int> headerDoubleClickSize (int editorHeight, int windowHeight, int userAreaHeight, int canvasHeight,
                                        int minimumHeight, int maximumHeight)
{
    static constexpr int kSmallHeight = 543;
    // The filling height is the editor height plus the user area's spare room beyond the window,
    // at least 200. It is computed in long long so large inputs cannot overflow.
    auto target = std::max (200LL, (long long) userAreaHeight - windowHeight + editorHeight);
    target = std::clamp<long long> (target, minimumHeight, maximumHeight);
    // Within 8 pixels of the filling height already, the double-click toggles to the small height
    // of 543, kept within the limits.
    if (std::abs (editorHeight - target) < 8)
        target = std::clamp (kSmallHeight, minimumHeight, maximumHeight);
    // At the smallest height the canvas' aspect gives 624.3 pixels in Velmora MIDI, below the
    // smallest width; the editor opens at 625 x 375 there too.
    const auto width = std::clamp ((int) std::nearbyint ((double) target * kCanvasWidth / canvasHeight), kMinimumWidth, kMaximumWidth);
    return {width, (int) target};
}
} // namespace velmora::editor
