#pragma once

#include "engine/modules/TideGenerator.h"
#include "gui/look/GestureAttachment.h"
#include "gui/look/LcdBase.h"
#include "parameters/SyncDivisions.h"

#include <array>
#include <memory>
#include <optional>

namespace velmora::lcd
{
// The screen shows two seconds of each source.
inline constexpr float kMotionWindowSeconds = 2.0f;
inline constexpr int kTidePreviewPoints = 128;

// Length in beats of a sync choice (its value rounded), 0 for Free and anything outside 1..10.
float motionSyncBeats (float syncValue, const std::array<float, kSyncDivisionCount>& beats);
// Cycles per second: a synced source follows the tempo (at least 20 bpm), a free one its rate.
float motionRateHz (float syncBeats, float tempoBpm, float freeRateHz);
// The phase the trace starts at: a synced source follows the beat while playing and starts at 0
// while stopped; a free one takes the given phase.
double motionStartPhase (float syncBeats, double beatPosition, bool playing, double freePhase);
// One LFO shape at cycle position o (f = its fraction): sine, triangle, saw, square, and any
// other shape a step that changes four times per cycle.
float lfoShapeValue (int shape, double o);
// The tide's fallback phase after one tick: it advances by rate x 0.05 and wraps to 0 only above
// 1,000,000; a double keeps slow rates moving that far.
double advanceTidePhase (double phase, float rateHz);

// A synced LFO node dragged dy px upwards on a plot h px high: the division (1..10) it lands on;
// nothing when h - 12 is not positive.
std::optional<int> motionSyncedDrag (float dy, float plotHeight, float startIndex);
// The same for a free LFO (normalised rate) or the tide node (normalised shape, dx across w - 12).
std::optional<float> motionFreeDrag (float dy, float plotHeight, float startProportion);
std::optional<float> motionTideDrag (float dx, float plotWidth, float startProportion);

// Two seconds of LFO 1, LFO 2 and TIDE moving in tempo, with edge nodes for the LFO rates (or
// divisions) and a bottom node for the tide shape.
class MotionLcd : public LcdBase
{
public:
    MotionLcd (juce::AudioProcessorValueTreeState& state, const char* const* syncNames, const float* syncBeats,
               const juce::String& tempoId);
    ~MotionLcd() override;

    void paint (juce::Graphics& g) override;
    void onTick() override;
    void mouseMove (const juce::MouseEvent& e) override;
    void mouseExit (const juce::MouseEvent& e) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;

    std::function<juce::String()> routeSummary;
    std::function<void()> onMenu;
    std::function<double()> beatPosition;
    std::function<bool()> isPlaying;
    std::function<float (int lfo)> lfoPhase;

    double tidePhaseForTesting() const { return tidePhase; }
    void setTidePhaseForTesting (double phase) { tidePhase = phase; }
    int previewRendersForTesting() const { return previewRenders; }
    juce::Rectangle<float> nodeForTesting (int node) const { return nodes[(size_t) node]; }

private:
    enum Slot
    {
        lfo1Rate,
        lfo2Rate,
        lfo1Sync,
        lfo2Sync,
        tideShape,
        slotCount
    };

    juce::String label (int source) const;
    float sourceSyncBeats (int source) const;
    float nodePosition (int source) const;
    void renderPreviewIfChanged();
    juce::Path tracePath (int source, float tempo, double ppq, bool playing) const;

    std::array<juce::String, kSyncDivisionCount> syncNames;
    std::array<float, kSyncDivisionCount> syncBeats{};
    juce::String tempoId;
    std::array<float, 2> lfoPhases{};
    double tidePhase = 0.0;
    std::array<juce::RangedAudioParameter*, slotCount> parameters{};
    std::array<std::unique_ptr<GestureAttachment>, slotCount> attachments;
    juce::Rectangle<float> plot;
    std::array<juce::Rectangle<float>, 3> nodes{};
    int dragNode = -1;
    int hoverNode = -1;
    juce::Point<int> pressPosition;
    float dragStart = 0.0f;
    std::unique_ptr<TideGenerator> tideGenerator;
    std::array<float, kTidePreviewPoints> tidePreview{};
    float cachedShape = -1.0f, cachedSlope = -1.0f, cachedSmooth = -1.0f;
    int previewRenders = 0;
};
} // namespace velmora::lcd
