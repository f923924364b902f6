#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class VelmoraEditor;

// Keeps a window's content at a fixed width : height while the window is sized. The window's
// frame is measured on every check (zero while it has none, as under a server without a window
// manager); without a window component the last measured frame stays.
class ContentRatioConstrainer : public juce::ComponentBoundsConstrainer
{
public:
    ~ContentRatioConstrainer() override;

    void checkBounds (juce::Rectangle<int>& bounds, const juce::Rectangle<int>& previous, const juce::Rectangle<int>& limits,
                      bool stretchingTop, bool stretchingLeft, bool stretchingBottom, bool stretchingRight) override;

    double ratio = 0.0; // content width / height; 0 keeps no ratio
    int horizontalFrame = 0, verticalFrame = 0;
    juce::Component* window = nullptr;
};

// The NERD window's first place for an editor at the given screen bounds: the content as wide as
// the editor (472..3540) at the NERD panel's aspect, just below the editor's header.
juce::Rectangle<int> firstNerdPlacement (juce::Rectangle<int> editorOnScreen);

// The NERD window: the NERD panel's scaled host in a freely sized window that keeps its aspect
// and tells the editor where it is, so that reopening puts it back.
class NerdWindow : public juce::DocumentWindow
{
public:
    NerdWindow (VelmoraEditor& owner, juce::Component& content);
    ~NerdWindow() override;

    void resized() override;
    void moved() override;
    void closeButtonPressed() override;
    void rememberBounds();

    bool tracking = false;
    VelmoraEditor& editor;
    ContentRatioConstrainer ratioConstrainer;
};
