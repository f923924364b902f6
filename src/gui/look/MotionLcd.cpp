/*
 * Draws the motion screen: traces of LFO 1, LFO 2 and the tide over kMotionWindowSeconds, plus
 * three draggable nodes. The nodes edit the LFO rates or sync divisions and the tide shape. Values
 * are read through LcdBase, and edits go through the GestureAttachment slots in parameters and
 * attachments. paint stores the plot and node rectangles that the mouse handlers hit-test and
 * scale drags by, so input depends on an earlier paint. onTick advances the free-running tide
 * phase, and the tide curve is read from a preview table that is rebuilt only when its shape,
 * slope or smooth values change.
 */
#include "gui/look/MotionLcd.h"

#include "gui/look/Drawing.h"
#include "gui/look/Palette.h"

#include <cmath>

namespace velmora::lcd
{
using scheme::Palette;

namespace
{
constexpr int kTracePoints = 241;
constexpr float kNodeSize = 12.0f;

// Indexed by source: 0 and 1 are the LFOs and 2 is the tide. Only the LFOs have a shape parameter.
const char* const kRateIds[3] = {"lfo1_rate", "lfo2_rate", "tide_rate"};
const char* const kSyncIds[3] = {"lfo1_sync", "lfo2_sync", "tide_sync"};
const char* const kShapeIds[2] = {"lfo1_shape", "lfo2_shape"};
const char* const kPrefixes[3] = {"1: ", "2: ", "T: "};
constexpr int kSourceColourIndex[3] = {0, 1, 4};

int syncIndex (float syncValue)
{
    // Clamps to a valid division index. A non-finite value counts as 0.
    return std::isfinite (syncValue) ? juce::jlimit (0, kSyncDivisionCount - 1, juce::roundToInt (syncValue)) : 0;
}
} // namespace

float motionSyncBeats (float syncValue, const std::array<float, kSyncDivisionCount>& beats)
{
    if (!std::isfinite (syncValue))
        return 0.0f;
    const int s = juce::roundToInt (syncValue);
    // Only divisions 1 to 10 are synced. Any other index returns 0 beats, which callers treat as
    // not synced.
    return s >= 1 && s <= 10 ? beats[(size_t) s] : 0.0f;
}

float motionRateHz (float syncBeats, float tempoBpm, float freeRateHz)
{
    // A synced rate is one cycle per syncBeats beats at the tempo, with the tempo floored at 20
    // BPM: 120 BPM over 4 beats gives 0.5 Hz.
    return syncBeats > 0.0f ? std::max (tempoBpm, 20.0f) / 60.0f / syncBeats : freeRateHz;
}

double motionStartPhase (float syncBeats, double beatPosition, bool playing, double freePhase)
{
    if (syncBeats <= 0.0f)
        return freePhase;
    if (!playing || !std::isfinite (beatPosition))
        return 0.0;
    // Locks a synced trace to the host position: beat 10 with 4 beats per cycle gives 2.5 cycles,
    // so the start phase is 0.5. A stopped transport or a non-finite position starts at 0.
    const double cycles = beatPosition / syncBeats;
    return cycles - std::floor (cycles);
}

float lfoShapeValue (int shape, double o)
{
    // Only the fractional phase matters for the first four shapes. The triangle is 1 at phase 0
    // and -1 at 0.5, the saw runs from -1 to 1, and the square is 1 for the first half.
    const auto f = (float) (o - std::floor (o));
    switch (shape)
    {
        case 0: return std::sin (juce::MathConstants<float>::twoPi * f);
        case 1: return std::abs (f - 0.5f) * 4.0f - 1.0f;
        case 2: return 2.0f * f - 1.0f;
        case 3: return f < 0.5f ? 1.0f : -1.0f;
        // The stepped shape holds one value per quarter cycle, taken from the sine of the step
        // index times a fixed factor. The same phase therefore always gives the same step.
        default: return std::sin ((float) std::floor (4.0 * o) * 7.31f);
    }
}

double advanceTidePhase (double phase, float rateHz)
{
    // Each call counts as 0.05 s, so at 2 Hz the phase gains 0.1 per call. Past a million cycles
    // the phase restarts at 0.
    phase += (double) rateHz * 0.05;
    return phase > 1.0e6 ? 0.0 : phase;
}

std::optional<int> motionSyncedDrag (float dy, float plotHeight, float startIndex)
{
    // The node's own size is taken off the plot, and one full travel spans nine division steps.
    // With a 120 px plot, a 36 px drag up from division 2 reaches 5. A non-positive or NaN travel,
    // or a non-finite offset, yields no value.
    const float travel = plotHeight - kNodeSize;
    if (!(travel > 0.0f) || !std::isfinite (dy))
        return std::nullopt;
    return juce::jlimit (1, 10, juce::roundToInt (9.0f * dy / travel + startIndex));
}

std::optional<float> motionFreeDrag (float dy, float plotHeight, float startProportion)
{
    const float travel = plotHeight - kNodeSize;
    if (!(travel > 0.0f) || !std::isfinite (dy))
        return std::nullopt;
    // One full travel covers the whole proportion range, clamped to 0..1.
    return juce::jlimit (0.0f, 1.0f, dy / travel + startProportion);
}

std::optional<float> motionTideDrag (float dx, float plotWidth, float startProportion)
{
    // The tide node moves sideways, so the plot width takes the place of the height.
    return motionFreeDrag (dx, plotWidth, startProportion);
}

MotionLcd::MotionLcd (juce::AudioProcessorValueTreeState& state, const char* const* names, const float* beats,
                      const juce::String& tempo)
    : LcdBase (state), tempoId (tempo), tideGenerator (std::make_unique<TideGenerator>())
{
    for (size_t i = 0; i < (size_t) kSyncDivisionCount; ++i)
    {
        // A null names or beats array falls back to the built-in division tables.
        syncNames[i] = names != nullptr ? juce::String (names[i]) : juce::String (kSyncDivisionNames[i]);
        syncBeats[i] = beats != nullptr ? beats[i] : kSyncBeats[i];
    }
    // Clicks reach this component but not its children.
    setInterceptsMouseClicks (true, false);
    for (const char* id : {"lfo1_rate", "lfo1_shape", "lfo1_sync", "lfo2_rate", "lfo2_shape", "lfo2_sync", "tide_rate", "tide_sync",
                           "tide_shape", "tide_slope", "tide_smooth"})
        watch (id);
    watch (tempoId);

    // The slots are filled in this order. A missing parameter leaves its slot and its attachment
    // null, and the handlers check for that.
    const char* const slotIds[slotCount] = {"lfo1_rate", "lfo2_rate", "lfo1_sync", "lfo2_sync", "tide_shape"};
    for (size_t i = 0; i < slotCount; ++i)
        if ((parameters[i] = state.getParameter (slotIds[i])) != nullptr)
            attachments[i] = std::make_unique<GestureAttachment> (*parameters[i], [this] (float) { repaint(); }, state.undoManager);
}

MotionLcd::~MotionLcd()
{
    // The tide generator and the attachments are released explicitly, before the other members are
    // destroyed.
    tideGenerator.reset();
    for (auto& attachment : attachments)
        attachment.reset();
}

float MotionLcd::sourceSyncBeats (int source) const
{
    return motionSyncBeats (value (kSyncIds[source]), syncBeats);
}

juce::String MotionLcd::label (int source) const
{
    const int s = syncIndex (value (kSyncIds[source]));
    // After the prefix, a synced source shows its division name and a free source shows its rate
    // text.
    return kPrefixes[source] + (s > 0 ? syncNames[(size_t) s] : valueText (kRateIds[source]));
}

float MotionLcd::nodePosition (int source) const
{
    if (source < 2 && sourceSyncBeats (source) > 0.0f)
        return (float) (syncIndex (value (kSyncIds[source])) - 1) / 9.0f;
    const auto* parameter = parameters[source == 0 ? lfo1Rate : source == 1 ? lfo2Rate : tideShape];
    return parameter != nullptr ? safeProportion (*parameter) : 0.5f;
}

void MotionLcd::renderPreviewIfChanged()
{
    // The parameters are percentages, scaled to 0..1 for the generator.
    const float shape = value ("tide_shape") * 0.01f, slope = value ("tide_slope") * 0.01f, smooth = value ("tide_smooth") * 0.01f;
    // != also counts a NaN on either side as a change.
    if (shape != cachedShape || slope != cachedSlope || smooth != cachedSmooth)
    {
        cachedShape = shape;
        cachedSlope = slope;
        cachedSmooth = smooth;
        tideGenerator->renderPreview ({0.5f, shape, slope, smooth}, tidePreview.data(), kTidePreviewPoints);
        ++previewRenders;
    }
}

juce::Path MotionLcd::tracePath (int source, float tempo, double ppq, bool playing) const
{
    const float k = sourceSyncBeats (source);
    const float rate = motionRateHz (k, tempo, value (kRateIds[source]));
    // The free phase comes from the lfoPhase callback when one is set, else from the stored
    // phases. A non-finite phase restarts at 0.
    double freePhase = source == 2 ? tidePhase : (double) lfoPhases[(size_t) source];
    if (source < 2 && lfoPhase)
        freePhase = (double) lfoPhase (source);
    if (!std::isfinite (freePhase))
        freePhase = 0.0;
    const double start = motionStartPhase (k, ppq, playing, freePhase);
    const int shape = source < 2 ? juce::roundToInt (value (kShapeIds[source])) : 0;

    juce::Path path;
    path.preallocateSpace (3 * kTracePoints);
    for (int j = 0; j < kTracePoints; ++j)
    {
        // The 241 points step evenly from the start phase, so the trace shows the window length
        // times the rate in cycles; 2 Hz over 4 s would be 8 cycles.
        const double o = kMotionWindowSeconds * (double) rate * j / (kTracePoints - 1) + start;
        float p;
        if (source == 2)
        {
            const double f = o - std::floor (o);
            // The tide reads the preview table at the fractional phase, clamped to its last entry.
            p = tidePreview[(size_t) juce::jlimit (0, kTidePreviewPoints - 1, (int) std::floor (kTidePreviewPoints * f))];
        }
        else
            p = lfoShapeValue (shape, o);
        if (!std::isfinite (p))
            p = 0.0f;
        const float x = plot.getX() + plot.getWidth() * (float) j / (kTracePoints - 1);
        // A value of ±1 reaches 42 % of the height above or below the centre line.
        const float y = plot.getY() + plot.getHeight() / 2.0f - p * plot.getHeight() * 0.42f;
        if (j == 0)
            path.startNewSubPath (x, y);
        else
            path.lineTo (x, y);
    }
    return path;
}

void MotionLcd::paint (juce::Graphics& g)
{
    const juce::String summary = routeSummary ? routeSummary() : juce::String();
    const juce::String valueText = label (0) + "  " + label (1) + "  " + label (2);
    plot = quorin::drawLcdFrame (g, getLocalBounds().toFloat(), juce::String::fromUTF8 ("MOTION  \xc2\xb7  LFO 1 / LFO 2 / TIDE"), valueText,
                                 true);
    quorin::drawLcdGrid (g, plot, 8, 4);
    const float x0 = plot.getX(), y0 = plot.getY(), w = plot.getWidth(), h = plot.getHeight();
    g.setColour (Palette::screen.interpolatedWith (Palette::bevelLight, 0.9f));
    g.fillRect (x0, y0 + h / 2.0f - 0.5f, w, 1.0f);

    const float tempo = std::max (value (tempoId), 20.0f);
    const double ppq = beatPosition ? beatPosition() : 0.0;
    const bool playing = isPlaying ? isPlaying() : false;
    renderPreviewIfChanged();

    // Drawn from the tide up to LFO 1 so LFO 1 lies on top, with a slightly thicker stroke.
    for (int source = 2; source >= 0; --source)
    {
        auto colour = scheme::sourceColour (kSourceColourIndex[source]);
        // Synced traces are dimmed while the transport is stopped, because their start phase is
        // then pinned to 0.
        if (sourceSyncBeats (source) > 0.0f && !playing)
            colour = colour.withMultipliedAlpha (0.55f);
        g.setColour (colour);
        g.strokePath (tracePath (source, tempo, ppq, playing),
                      juce::PathStrokeType (source == 0 ? 1.6f : 1.3f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    }

    // LFO 1's node moves up the left edge and LFO 2's up the right edge; the tide node moves along
    // the bottom.
    nodes[0] = {x0 - 1.0f, y0 + h - kNodeSize - (h - kNodeSize) * nodePosition (0), kNodeSize, kNodeSize};
    nodes[1] = {x0 + w - 11.0f, y0 + h - kNodeSize - (h - kNodeSize) * nodePosition (1), kNodeSize, kNodeSize};
    nodes[2] = {x0 + (w - kNodeSize) * nodePosition (2), y0 + h - 11.0f, kNodeSize, kNodeSize};
    for (int n = 0; n < 3; ++n)
    {
        g.setColour (Palette::window);
        g.fillEllipse (nodes[(size_t) n]);
        g.setColour (scheme::sourceColour (kSourceColourIndex[n]));
        g.fillEllipse (nodes[(size_t) n].reduced (2.0f));
        if (n == hoverNode || n == dragNode)
            drawActiveNodeRing (g, nodes[(size_t) n]);
    }

    // A faint amber line marks the plot's left edge.
    g.setColour (Palette::amber.withAlpha ((juce::uint8) 0x59));
    g.fillRect (x0, y0, 1.0f, h);

    // With no route summary the footer shows a usage hint instead. The right side shows the window
    // length in whole seconds.
    quorin::drawLcdFooter (g, plot,
                           summary.isNotEmpty() ? summary
                                                : juce::String ("no mod routes  -  right-click a knob; the edge nodes shape the LFOs, "
                                                                "the bottom node shapes the tide; right-click here for sync / shape"),
                           juce::String (juce::roundToInt (kMotionWindowSeconds)) + " s");
    quorin::drawScanlines (g, scanlineArea());
}

void MotionLcd::onTick()
{
    tidePhase = advanceTidePhase (tidePhase, value ("tide_rate"));
    repaint();
}

void MotionLcd::mouseMove (const juce::MouseEvent& e)
{
    // Hit-testing allows 5 px of slack around each node, and only a change of hover node triggers
    // a repaint.
    const int target = hitNodeSquare (nodes.data(), 3, e.getPosition().toFloat(), 5.0f);
    if (target != hoverNode)
    {
        hoverNode = target;
        repaint();
    }
}

void MotionLcd::mouseExit (const juce::MouseEvent&)
{
    if (hoverNode >= 0)
    {
        hoverNode = -1;
        repaint();
    }
}

void MotionLcd::mouseDown (const juce::MouseEvent& e)
{
    // A popup-menu click calls onMenu and never starts a drag.
    if (e.mods.isPopupMenu())
    {
        if (onMenu)
            onMenu();
        return;
    }
    const int node = hitNodeSquare (nodes.data(), 3, e.getPosition().toFloat(), 5.0f);
    if (node < 0)
        return;
    dragNode = node;
    pressPosition = e.getPosition();
    // The drag start is the tide shape proportion, or for an LFO its division index when synced
    // and its rate proportion otherwise. Tide and free-rate drags open a gesture that mouseUp
    // closes.
    if (node == 2)
    {
        dragStart = nodePosition (2);
        if (attachments[tideShape] != nullptr)
            attachments[tideShape]->beginGesture();
    }
    else if (sourceSyncBeats (node) > 0.0f)
        dragStart = (float) syncIndex (value (kSyncIds[node]));
    else
    {
        dragStart = nodePosition (node);
        if (auto& rate = attachments[node == 0 ? lfo1Rate : lfo2Rate])
            rate->beginGesture();
    }
    repaint();
}

void MotionLcd::mouseDrag (const juce::MouseEvent& e)
{
    if (dragNode < 0)
        return;
    const auto position = e.getPosition();
    if (dragNode == 2)
    {
        // Sideways distance moves the tide shape. The proportion is converted back to the
        // parameter's range before it is set.
        const auto v = motionTideDrag ((float) (position.x - pressPosition.x), plot.getWidth(), dragStart);
        if (v && attachments[tideShape] != nullptr)
            attachments[tideShape]->setValueAsPartOfGesture (parameters[tideShape]->convertFrom0to1 (*v));
        return;
    }
    // Upward movement is positive, so dragging up raises the rate or the division.
    const float dy = (float) (pressPosition.y - position.y);
    if (sourceSyncBeats (dragNode) > 0.0f)
    {
        const auto division = motionSyncedDrag (dy, plot.getHeight(), dragStart);
        auto& sync = attachments[dragNode == 0 ? lfo1Sync : lfo2Sync];
        // Each new division is written as its own complete gesture, and only when it differs from
        // the current one.
        if (division && sync != nullptr && *division != syncIndex (value (kSyncIds[dragNode])))
            sync->setValueAsCompleteGesture ((float) *division);
        return;
    }
    const auto v = motionFreeDrag (dy, plot.getHeight(), dragStart);
    const auto slot = dragNode == 0 ? lfo1Rate : lfo2Rate;
    if (v && attachments[slot] != nullptr)
        attachments[slot]->setValueAsPartOfGesture (parameters[slot]->convertFrom0to1 (*v));
}

void MotionLcd::mouseUp (const juce::MouseEvent&)
{
    if (dragNode < 0)
        return;
    // Only the open gesture is ended; a synced node's steps were whole gestures.
    for (auto slot : {tideShape, lfo1Rate, lfo2Rate})
        if (attachments[slot] != nullptr)
            attachments[slot]->endGesture();
    // Clearing dragNode makes later drag events do nothing and removes the active ring at the next
    // paint.
    dragNode = -1;
    repaint();
}
} // namespace velmora::lcd
