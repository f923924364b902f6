#pragma once

#include "processor/Stream.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora::editor
{
// The transport status line of the header: what drives the transport and where it is.
struct TransportStatus
{
    juce::String text;
    juce::Colour colour;
    bool operator== (const TransportStatus&) const = default;
};

// sync 0 INT, 1 CLOCK, 2 HOST; clock status 0 no port, 1 waiting, 2 locking, 3 locked, else
// lost; host state 0 none, 1 parked, 2 rolling.
TransportStatus transportStatus (int sync, int clockStatus, int hostState, double bpm, bool running, double beat,
                                 int lostTicks);

// The roll view's playing position: the block under the beat and the step inside it, both -1
// when the roll is off, the transport stopped or the beat past the song.
struct RollPosition
{
    int block = -1;
    int step = -1;
};
// rate 0..3 (eighths, sixteenths, eighth triplets, sixteenth triplets); viewSteps is the roll's
// length (6 or 8).
RollPosition rollPosition (const velmora::Stream& stream, double beat, bool rollOn, bool running, int rate,
                           int viewSteps);
// Everything the roll view shows packed in one number, so that one comparison tells a change.
int rollDisplayCode (bool rollOn, int rate, RollPosition position);

// The learn banner's top-left corner for an anchor near the control being learnt (x < 0: none).
juce::Point<int> learnBannerPosition (juce::Point<int> anchor, int canvasHeight);

// How far the lane must scroll on so that the playhead at beatX (lane coordinates, before
// scrolling) stays within the first two thirds of the block area; 0 when it already does.
int playheadScrollExcess (int laneWidth, bool scrollMode, float beatX);

// The editor size a header double-click asks for: the height that fills the display's user area
// (or, when already there, the small height), clamped to the edition's limits, at the canvas'
// aspect; the width is kept within the width limits too. canvasHeight and the height limits are
// the edition's.
juce::Point<int> headerDoubleClickSize (int editorHeight, int windowHeight, int userAreaHeight, int canvasHeight,
                                        int minimumHeight, int maximumHeight);
} // namespace velmora::editor
