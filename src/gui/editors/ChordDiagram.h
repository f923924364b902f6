#pragma once

#include "processor/Chord.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The guitar chord box: six strings by five fret rows, showing the chord it points at and
// editing it in place with the mouse. Edits are reported through the callbacks.
class ChordDiagram : public juce::Component
{
public:
    static constexpr float kMutedRowTop = 21.0f;
    static constexpr float kOpenRowY = 31.0f; // middle of the muted row: above it mutes, below opens
    static constexpr float kGridLeft = 28.0f;
    static constexpr float kNutY = 45.0f;

    enum MenuId
    {
        muteId = 1,
        openId = 2,
        resetId = 3,
        rootId = 4,
        fretOpenId = 100 // + the base fret for 5..11
    };

    struct Geometry
    {
        float gridWidth = 0.0f;
        float stringGap = 0.0f;
        float gridHeight = 0.0f;
        float fretHeight = 0.0f; // 0 or less on a diagram too short for fret rows
        float nodeRadius = 0.0f;
        bool lefty = false;

        float stringX (int s) const;
    };

    static Geometry computeGeometry (int width, int height, bool lefty);
    // The string nearest to x, 0..5; the lower index on a tie.
    static int stringAtX (const Geometry& geometry, float x);
    // The fret a press at y asks for: -1 muted, 0 open, else the base fret plus the row.
    static int fretForY (const Geometry& geometry, float y, int baseFret);
    static juce::PopupMenu buildMenu (const velmora::Chord& chord, int s);

    ChordDiagram() = default;

    void setChord (velmora::Chord* newChord);
    velmora::Chord* getChord() const { return chord; }

    int stringAtX (float x) const;
    void setFretAt (const juce::MouseEvent& e);
    void setStringFret (int s, int fret);
    void moveShape (int baseFret);
    void handleMenuResult (int id, int s);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onChange;
    std::function<void()> onReset;
    std::function<void()> onRootChange;

    bool lefty = false; // written by the editor

private:
    void computeGeometry();

    velmora::Chord* chord = nullptr;
    int pressedString = -1;
    Geometry geometry;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChordDiagram)
};
