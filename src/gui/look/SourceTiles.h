#pragma once

#include "gui/editors/ParameterControls.h"
#include "gui/look/GestureAttachment.h"
#include "gui/look/ViewCallbacks.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace velmora
{
class TideGenerator;
}

// The division box's items: every division among the texts by choice index, slowest first,
// item id = the choice index; "Free" (index 0) is never an item. Selects lastDivision, taken
// from the sync parameter when it is synced; picking an item syncs as one complete gesture.
void fillSyncDivisionBox (juce::ComboBox& box, juce::RangedAudioParameter& syncParameter, velmora::GestureAttachment& syncAttachment,
                          const juce::StringArray& texts, int& lastDivision);

// What the three modulation source tiles share: a division box along the top, a small screen
// below it drawing a stretch of the source, a rate dragged on the screen and a SYNC badge that
// toggles between Free and the last division used.
class SourceTile : public juce::Component
{
public:
    // Where the curve goes on a tile of a given size.
    struct Geometry
    {
        Geometry (int width, int height);
        float xAt (float d) const { return iw * d + 6.0f; }
        float yAt (float v) const { return mid - ih * v * 0.42f; }

        float w, h, c, iw, ih, mid;
    };

    static constexpr int kScreenTop = 24;

    ~SourceTile() override;

    // The TIDE and DICE drags: the whole width spans the whole rate range. The LFO tile has its own.
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paintOverChildren (juce::Graphics& g) override;
    void resized() override;

    // The sync choice rounded, 0 (Free) when it is not finite.
    int syncChoice() const;
    // The rate's own text while Free, else the division's text (the index clamped to the texts).
    juce::String valueText();
    float rateProportion() const;

    velmora::ParameterMenuHandler onParameterMenu;
    juce::ComboBox divisionBox;
    int lastDivision = 3;
    juce::Rectangle<int> syncBadge; // where the last paint drew it

protected:
    SourceTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* syncId, const char* const* divisionTexts,
                int count);

    // The curve as a polyline of points values across the screen; valueAt takes d in 0..1.
    static juce::Path curvePath (const Geometry& geometry, int points, const std::function<float (float d)>& valueAt);

    // Paint steps shared by the tiles around their own curve, badges and hint.
    void paintScreen (juce::Graphics& g, const juce::Path& curve, juce::Colour stroke, const juce::String& title);
    void paintRoundedSyncBadge (juce::Graphics& g, const char* hint, int hintWidth);

    // A left press on the SYNC badge toggles sync; a right press opens the rate's menu. True when
    // the press was one of those.
    bool handleBadgeOrMenuPress (const juce::MouseEvent& e);
    void toggleSync();
    void beginRateDrag();
    void setRateProportion (float p);
    void endRateDrag();

    SliderLink rateLink;
    juce::RangedAudioParameter& syncParameter;
    std::unique_ptr<velmora::GestureAttachment> syncAttachment;
    const juce::StringArray divisionTexts;
    bool dragging = false;
    float dragStart = 0.0f;
    int pressX = 0;
};

// An LFO: its shape over one to six cycles, a badge stepping through the five shapes.
class LfoTile : public SourceTile
{
public:
    LfoTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* shapeId, const char* syncId,
             const char* const* divisionTexts, int count);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The curve's value at d (0..1 across the screen) for a shape and rate proportion.
    static float curveValue (int shape, float rate, float d);
    static const char* shapeName (int shape);
    int shapeChoice() const;
    // "SYNC" while Free, else "SYNC " and the division.
    juce::String syncBadgeText();

    juce::String title;
    juce::Rectangle<int> shapeBadge;

private:
    juce::RangedAudioParameter& shapeParameter;
    std::unique_ptr<velmora::GestureAttachment> shapeAttachment;
};

// The tide: one cycle of its preview, repeated one to six times by the rate.
class TideTile : public SourceTile
{
public:
    static constexpr int kPreviewPoints = 128;

    TideTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* syncId, const char* shapeId,
              const char* slopeId, const char* smoothId, const char* const* divisionTexts, int count);
    ~TideTile() override;

    void paint (juce::Graphics& g) override;

    // Renders the preview again when shape, slope or smoothing moved since the last time.
    void updatePreview();
    static float curveValue (const std::array<float, kPreviewPoints>& preview, float rate, float d);

    std::array<float, kPreviewPoints> preview{};
    int previewRenders = 0; // how often the preview was rendered

private:
    SliderLink shapeLink, slopeLink, smoothLink;
    std::unique_ptr<velmora::TideGenerator> generator;
    float previewShape = -1.0f, previewSlope = -1.0f, previewSmooth = -1.0f;
};

// The random source: a fixed roll of twelve steps shaped by spread, bias and smoothing.
class DiceTile : public SourceTile
{
public:
    static constexpr int kCurvePoints = 241;

    DiceTile (juce::AudioProcessorValueTreeState& state, const char* rateId, const char* syncId, const char* spreadId,
              const char* biasId, const char* smoothId, const char* const* divisionTexts, int count);

    void paint (juce::Graphics& g) override;

    static std::array<float, kCurvePoints> curve (float spread, float bias, float smooth);

private:
    SliderLink spreadLink, biasLink, smoothLink;
};
