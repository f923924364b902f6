#pragma once

#include "gui/look/Wordmark.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

namespace velmora
{
// The editor's section rectangles in design units, written by its layout and read by its paint.
// An empty rectangle is a section this edition or layout does not show; paint draws nothing there.
struct EditorAreas
{
    static constexpr int kRackSections = 11;

    juce::Rectangle<int> statusArea{590, 24, 230, 32};
    juce::Rectangle<int> versionBox;
    juce::Rectangle<int> cutterArea{8, 88, 1100, 287};
    juce::Rectangle<int> scruggsArea{1116, 88, 266, 287};
    juce::Rectangle<int> streamArea{8, 383, 1374, 200};
    juce::Rectangle<int> soundArea{8, 591, 1100, 310};
    juce::Rectangle<int> noiseArea{1116, 591, 266, 310};
    juce::Rectangle<int> subArea;
    juce::Rectangle<int> rollWell; // always empty in the current layout
    std::array<juce::Rectangle<int>, kRackSections> rackArea{};
    std::array<juce::Rectangle<int>, kRackSections> rackWell{};
    juce::Rectangle<int> midiOutArea, midiOutWell, hostedPanelArea;
};

// Where paint put the status lamp and its text, for the timer's small repaints.
struct StatusRects
{
    juce::Rectangle<int> lamp, textBox;
};

// The whole background of the editor: the window colour, then at the given scale the header band
// (gradient, scan lines, edges, logo and wordmark, version text), the status display and the
// frames and wells of the sections. Every control is a child that paints itself on top.
StatusRects paintEditorBackground (juce::Graphics& g, float scale, const EditorAreas& areas, const juce::Image& logo,
                                   const juce::String& statusText, juce::Colour statusColour);

// The status display in its area: screen, lamp and text centred as one group, scan lines.
StatusRects drawStatusDisplay (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& text, juce::Colour lampColour);

// A titled section frame; nothing when the area has no width or height.
void drawSectionFrame (juce::Graphics& g, juce::Rectangle<int> area, const juce::String& title, const juce::String& subtitle);

// A recessed well around the area; nothing when the area has no width or height.
void drawWell (juce::Graphics& g, juce::Rectangle<int> area);

// The header's wordmark laid out across the top 80 units of the canvas.
quorin::WordmarkLayout makeWordmarkLayout();

// The font of the section titles.
juce::Font sectionTitleFont();

// "MIDI v" or "v" followed by the program's version.
juce::String versionText();
juce::Font versionFont (const quorin::WordmarkLayout& layout);
// The version text's box: the layout's version box rounded to whole units, as wide as the text
// with 4 units to spare.
juce::Rectangle<int> versionBoxFor (const quorin::WordmarkLayout& layout);

// The maker's logo, decoded once and kept in the framework's image cache.
juce::Image loadLogo();
} // namespace velmora
