#pragma once

#include "processor/Chord.h"
#include "processor/Roll.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The finger-picking roll as a small staff: six string rows by six or eight steps, with the
// finger letters, the fret each finger plays under a chord, stems, beams and the meter. It shows
// a copy of the roll and never edits it: a left click on a cell asks the owner to toggle that
// finger, a right click asks for the meter menu.
class ScruggsView : public juce::Component
{
public:
    struct Geometry
    {
        float letterTop = 5.0f;
        float left = 7.0f, right = 7.0f;
        float firstRow = 22.0f;
        float gridLeft = 23.0f;
        float bottom = 1.0f;
        float stepWidth = 0.0f; // 0 or less in a view too narrow for a grid
        float rowGap = 5.0f;
        int steps = 8;

        float rowY (int row) const { return firstRow + (float)row * rowGap; }
        float stepCentre (int step) const { return gridLeft + ((float)step + 0.5f) * stepWidth; }
    };

    // The chord pictured without a chord source, low E string first.
    static velmora::Chord defaultChord();

    ScruggsView();

    Geometry computeGeometry() const;
    int stepCount() const { return roll.len == 6 ? 6 : 8; }
    // The chord the source gives, or the default one.
    velmora::Chord chord() const;
    // The finger bit a click on the row toggles under the chord; 0 for a muted string or no row.
    static int bitForRow (const velmora::Chord&, int row);

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    // The cell under the position (or none) and the cursor that goes with it.
    void updateHover (juce::Point<float> position);

    std::function<velmora::Chord()> chordSource;
    std::function<void (int step, int bit)> onToggleCell;
    std::function<void (const juce::MouseEvent&)> onMenu;

    // Written directly by the editor.
    velmora::Roll roll;
    int rate = 1;          // 0 eighths, 1 sixteenths, 2 eighth triplets, 3 sixteenth triplets
    int playingStep = -1;
    bool rollOn = false;

    int hoverStep = -1, hoverRow = -1;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScruggsView)
};
