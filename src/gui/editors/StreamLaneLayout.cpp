/*
 * Sizes and places the lane's block cards, then answers hit-test and position queries against that
 * geometry. computeLayout is pure: it widens each card by its block length, lays the cards out in
 * content coordinates, clamps the scroll and shifts the cards on screen. layoutBlocks stores the
 * result and writes the clamped scroll back. blockAt, insertIndexAt and xForBeat read only the
 * stored layout, so callers lay out first.
 */
#include "gui/editors/StreamLane.h"

#include <algorithm>
#include <cmath>

namespace
{
// Block lengths at which the width share steps up by one; linear in between.
constexpr std::array<float, 10> kShareBeats{0.5f, 1.0f, 1.5f, 2.0f, 3.0f, 4.0f, 6.0f, 8.0f, 12.0f, 16.0f};
} // namespace

bool isContiguousRun (const std::vector<int>& indices)
{
    if (indices.empty())
        return false;
    for (size_t k = 1; k < indices.size(); ++k)
        if (indices[k] != indices[k - 1] + 1)
            return false;
    return true;
}

// Maps beats to a width share of 0..3. The share is 0 at or below half a beat or when the input is
// not finite, 3 from 16 beats, and linear between table entries. For 5 beats the segment is 4..6,
// so weight = 4 + 0.5... more precisely k = 5 gives weight = 5 + 0.5 = 5.5 and share = 5.5 × 3 / 9
// ≈ 1.83.
float StreamLane::laneWidthShare (float beats)
{
    if (! std::isfinite (beats) || beats <= kShareBeats.front())
        return 0.0f;
    float weight = 9.0f;
    if (beats < kShareBeats.back())
    {
        for (int k = 0; k < 9; ++k)
        {
            if (kShareBeats[(size_t)k + 1] >= beats)
            {
                const float lo = kShareBeats[(size_t)k], hi = kShareBeats[(size_t)k + 1];
                weight = (float)k + (beats - lo) / (hi - lo);
                break;
            }
        }
    }
    return weight * 3.0f / 9.0f;
}

StreamLane::Layout StreamLane::computeLayout (int width, int height, const velmora::Stream& stream, int scroll)
{
    Layout out;
    const int n = std::clamp ((int)stream.count, 0, kMaxBlocks);
    out.count = n;
    out.scrollMode = n > 8;
    out.left = out.scrollMode ? 32 : 8;
    out.rightReserve = out.scrollMode ? 24 : 0;
    out.reserve = out.scrollMode ? 112 : 64;
    const int area = width - out.rightReserve - out.left - kAddStrip;

    std::array<float, kMaxBlocks> share{};
    float shareSum = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        share[(size_t)i] = laneWidthShare (stream.blocks[(size_t)i].beats);
        shareSum += share[(size_t)i];
    }

    // A card is share × pixelsPerShare + base pixels wide. In scroll mode the scale aims at about
    // eight average cards per view, each (width − kAddStrip − 112) / 8 wide, kept within 30..120
    // pixels per share.
    double pixelsPerShare = 0.0, base = kMinCardWidth;
    if (n > 8)
    {
        const double mean = shareSum / n;
        pixelsPerShare = mean > 0.000001
                             ? std::clamp (((width - kAddStrip - 112) * 0.125 - kMinCardWidth) / mean, 30.0, 120.0)
                             : 60.0;
    }
    else if (n > 0)
    {
        // When the cards fit without scrolling, every card gets the minimum width and the space
        // left after the gaps is split by share. If all shares are zero, the space is split evenly
        // instead.
        const int space = area - kGap * (n - 1);
        if (shareSum > 0.000001)
            pixelsPerShare = std::max ((space - kMinCardWidth * n) / (double)shareSum, 0.0);
        else
            base = space / (double)n;
    }

    int x = 0;
    for (int i = 0; i < n; ++i)
    {
        int w = std::max (kMinCardWidth, (int)std::lround (share[(size_t)i] * pixelsPerShare + base));
        // The last card takes the rest of the area, absorbing rounding so the row ends flush with
        // the add strip.
        if (! out.scrollMode && i == n - 1)
            w = std::max (kMinCardWidth, area - x);
        out.blockX[(size_t)i] = x;
        out.blockWidth[(size_t)i] = w;
        out.contentWidth = x + w;
        x += w + kGap;
    }

    // Scrolling stops when the last card ends reserve pixels short of the right edge; the limit is
    // 0 when everything fits.
    out.maxScroll = std::max (out.contentWidth + out.reserve - width, 0);
    out.scroll = std::clamp (scroll, 0, out.maxScroll);

    for (int i = 0; i < n; ++i)
        out.cards[(size_t)i] = {out.blockX[(size_t)i] - out.scroll + out.left, 8, out.blockWidth[(size_t)i], height - 16};

    out.addBox = {width - out.rightReserve - 48, 8 + (height - 16) / 4, 40, (height - 16) / 2};

    if (out.scrollMode)
    {
        // For height 120 the arrows get h = 64 and y = 8 + (120 − 80) / 2 = 28, centred in the
        // card band.
        const int h = std::min (height - 16, 64);
        const int y = height - 16 > 64 ? 8 + (height - 80) / 2 : 8;
        out.leftArrow = {8, y, 18, h};
        out.rightArrow = {width - 26, y, 18, h};
    }
    return out;
}

void StreamLane::layoutBlocks()
{
    if (stream == nullptr)
        return;
    layout = computeLayout (getWidth(), getHeight(), *stream, scrollOffset);
    scrollOffset = layout.scroll;
}

void StreamLane::clampScroll()
{
    scrollOffset = std::clamp (scrollOffset, 0, std::max (layout.contentWidth + layout.reserve - getWidth(), 0));
}

int StreamLane::blockAt (juce::Point<int> p) const
{
    // The left margin and the add strip never hit a card, which matches the clip that paint
    // applies there.
    if (stream == nullptr || p.x >= getWidth() - layout.rightReserve - kAddStrip || p.x < layout.left)
        return -1;
    for (int i = 0; i < layout.count; ++i)
        if (layout.cards[(size_t)i].contains (p))
            return i;
    return -1;
}

// Returns the gap a drop at x falls into: the first card other than skip whose midpoint lies right
// of x, or else count. Indices refer to the current order, with skip still in it.
int StreamLane::insertIndexAt (int x, int skip) const
{
    if (stream == nullptr)
        return 0;
    const int n = layout.count;
    if (x >= getWidth() - layout.rightReserve - kAddStrip)
        return n;
    for (int i = 0; i < n; ++i)
    {
        const auto& card = layout.cards[(size_t)i];
        if (i != skip && x < card.getX() + card.getWidth() / 2)
            return i;
    }
    return n;
}

// Interpolates within the card whose beat span holds beat and passes over zero-length blocks.
// Beats past the end land on the last card's right edge.
float StreamLane::xForBeat (double beat) const
{
    if (stream == nullptr || layout.count == 0)
        return 8.0f;
    double start = 0.0;
    for (int i = 0; i < layout.count; ++i)
    {
        const double length = stream->blocks[(size_t)i].beats;
        const auto& card = layout.cards[(size_t)i];
        if (start + length > beat && length > 0.0)
            return (float)(card.getX() + std::max (beat - start, 0.0) / length * card.getWidth());
        start += length;
    }
    return (float)layout.cards[(size_t)layout.count - 1].getRight();
}

void StreamLane::scrollBy (int steps)
{
    // One step is the average card pitch, gap included; an empty lane steps 120 pixels.
    const int step = layout.count > 0 ? (layout.contentWidth + kGap) / layout.count : 120;
    scrollOffset += steps * step;
    clampScroll();
    repaint();
}

void StreamLane::setSelectedIndex (int i)
{
    multiSelection.clear();
    primarySelection = i;
    if (stream != nullptr && i >= 0 && i < stream->count)
    {
        // Scrolls by the least amount that shows the whole card within the width less the reserve.
        layoutBlocks();
        const int x = layout.blockX[(size_t)i];
        const int right = x + layout.blockWidth[(size_t)i];
        const int visible = getWidth() - layout.reserve;
        if (x < scrollOffset)
            scrollOffset = x;
        else if (right > scrollOffset + visible)
            scrollOffset = right - visible;
        clampScroll();
    }
    repaint();
}

void StreamLane::clearMultiSelection()
{
    if (multiSelection.empty())
        return;
    multiSelection.clear();
    repaint();
}

std::vector<int> StreamLane::targetIndicesFor (int i) const
{
    // A block outside the selection is acted on alone. A block inside it brings the whole
    // selection plus the primary, sorted and deduplicated: with primary 2 and multi {5,3},
    // clicking 3 gives {2,3,5}.
    const bool inMulti = std::find (multiSelection.begin(), multiSelection.end(), i) != multiSelection.end();
    if (multiSelection.empty() || (i != primarySelection && ! inMulti))
        return {i};
    std::vector<int> targets = multiSelection;
    if (primarySelection >= 0)
        targets.push_back (primarySelection);
    std::sort (targets.begin(), targets.end());
    targets.erase (std::unique (targets.begin(), targets.end()), targets.end());
    return targets;
}

juce::Rectangle<int> StreamLane::xBoxOf (juce::Rectangle<int> card)
{
    return {card.getRight() - 18, card.getY() + 4, 14, 14};
}
