#pragma once

#include "gui/editors/ParameterControls.h"
#include "gui/look/ViewCallbacks.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

// An envelope drawn as a chain of segments whose widths are time parameters and whose heights
// are level parameters; dragging a corner sets the two. The links hold one host gesture per
// parameter from press to release.
class EnvGraph : public juce::Component
{
public:
    struct Node
    {
        ParamLink x;        // the segment's time
        ParamLink y;        // the level reached at its end
        float level = 0.0f; // used while y is not bound
    };

    // A press farther than this from every handle grabs none.
    static constexpr float kGrabRadius = 40.0f;

    EnvGraph() = default;

    // The links must stay alive while they are nodes of the graph (a link made on the graph as
    // owner ends its own gesture when it goes).
    void setNodes (std::vector<Node>&& newNodes);

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    // The corner points of the nodes in a graph of the given size, start point excluded.
    static std::vector<juce::Point<float>> cornerPoints (const std::vector<Node>& nodes, float width, float height);
    // The handle nearest to the point within kGrabRadius, -1 for none.
    int hitTest (juce::Point<float> p) const;
    // The graph's own right-click menu and what its items do.
    juce::PopupMenu buildMenu() const;
    static void handleMenuResult (juce::Component::SafePointer<EnvGraph> graph, int result);

    velmora::ParameterMenuHandler onParameterMenu;
    velmora::ParameterPairMenuHandler onAxesMenu;
    juce::String title;
    std::vector<Node> nodes;
    std::vector<juce::Point<float>> handles; // from the last paint
    int dragIndex = -1;
    float dragStartX = 0.0f, dragStartY = 0.0f;

private:
    void releaseDrag();
};
