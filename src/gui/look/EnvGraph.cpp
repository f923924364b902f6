/*
 * Draws an envelope as a run of segments whose corners come from paired time and level links, and
 * lets the user drag a corner or right-click for parameter menus. Every paint recomputes the
 * corner positions into handles, and hit testing reads those, so a press only finds handles that
 * have been painted. A press on a handle begins a held gesture on both of its links. Drags move
 * the links from the proportions recorded at the press. Releasing the mouse or replacing the nodes
 * ends the hold.
 */
#include "gui/look/EnvGraph.h"

#include "gui/look/Drawing.h"
#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"

#include <algorithm>
#include <cmath>

using velmora::scheme::Palette;

namespace
{
// An unbound link yields the given fallback; a bound link whose proportion is NaN or infinite
// yields 0, so the geometry stays finite.
float linkProportion (const ParamLink& link, float unbound)
{
    if (!link.isBound())
        return unbound;
    const float p = link.getProportion();
    return std::isfinite (p) ? p : 0.0f;
}

void holdLink (const ParamLink& link, bool held)
{
    if (link.isBound() && link.holdGesture)
        link.holdGesture (held);
}
} // namespace

void EnvGraph::setNodes (std::vector<Node>&& newNodes)
{
    // Ends any gesture held on the old nodes while dragIndex still points into them. Clearing
    // handles keeps stale positions from being hit before the next paint.
    releaseDrag();
    nodes = std::move (newNodes);
    handles.clear();
    repaint();
}

std::vector<juce::Point<float>> EnvGraph::cornerPoints (const std::vector<Node>& nodes, float w, float h)
{
    const float iw = std::max (w - 12.0f, 0.0f), ih = std::max (h - 16.0f, 0.0f);
    const float bottom = ih + 8.0f;
    std::vector<juce::Point<float>> points;
    float x = 6.0f;
    for (const auto& node : nodes)
    {
        // Each node advances x by 8 % to 100 % of an equal share of the inner width, so a zero
        // time still shows a sliver. Example: width 212 and 4 nodes give a 50 px share; a
        // proportion of 0.5 adds (0.46 + 0.08) × 50 = 27 px.
        x += (linkProportion (node.x, 0.5f) * 0.92f + 0.08f) * iw / (float) nodes.size();
        // An unbound y uses the node's fixed level, and a non-finite level counts as 0; level 1
        // reaches the 8 px top margin.
        const float level = node.y.isBound() ? linkProportion (node.y, 0.0f) : (std::isfinite (node.level) ? node.level : 0.0f);
        points.emplace_back (x, bottom - ih * level);
    }
    return points;
}

void EnvGraph::paint (juce::Graphics& g)
{
    const float w = (float) getWidth(), h = (float) getHeight();
    const float iw = std::max (w - 12.0f, 0.0f), ih = std::max (h - 16.0f, 0.0f);
    const float bottom = ih + 8.0f;
    quorin::drawScreen (g, getLocalBounds().toFloat());

    g.setColour (Palette::textDim.withAlpha ((juce::uint8) 0x2e));
    for (int i = 1; i <= 3; ++i)
        g.fillRect (6.0f, 8.0f + ih * (float) i / 4.0f, iw, 1.0f);

    // Stored for hitTest, which reads the positions from this paint.
    handles = cornerPoints (nodes, w, h);
    if (nodes.empty())
        return;

    juce::Path outline;
    outline.startNewSubPath (6.0f, bottom);
    for (const auto& p : handles)
        outline.lineTo (p);
    // The fill reuses the outline and closes down to the baseline under the last corner.
    auto area = outline;
    area.lineTo (handles.back().x, bottom);
    area.closeSubPath();
    g.setColour (Palette::purple.withAlpha ((juce::uint8) 0x40));
    g.fillPath (area);
    g.setColour (Palette::lime);
    g.strokePath (outline, juce::PathStrokeType (1.6f));

    for (size_t i = 0; i < handles.size(); ++i)
    {
        g.setColour ((int) i == dragIndex ? Palette::amber : Palette::lime);
        g.fillEllipse (handles[i].x - 4.5f, handles[i].y - 4.5f, 9.0f, 9.0f);
    }

    if (title.isNotEmpty())
    {
        g.setColour (Palette::textDim);
        g.setFont (quorin::sansFont (10.5f, juce::Font::bold));
        g.drawText (title, juce::Rectangle<int> (5, 2, std::max (getWidth() - 10, 0), std::max (getHeight() - 4, 0)),
                    juce::Justification::topLeft, false);
    }
}

void EnvGraph::paintOverChildren (juce::Graphics& g)
{
    quorin::drawScanlines (g, {1.0f, 1.0f, std::max ((float) getWidth() - 2.0f, 0.0f), std::max ((float) getHeight() - 2.0f, 0.0f)});
}

int EnvGraph::hitTest (juce::Point<float> p) const
{
    int best = -1;
    float bestDistance = kGrabRadius;
    // Bounded by both sizes because handles may come from a paint made before the nodes changed.
    // Using <= lets a later handle at the same distance win.
    for (size_t i = 0; i < handles.size() && i < nodes.size(); ++i)
    {
        const float d = handles[i].getDistanceFrom (p);
        if (d <= bestDistance)
            best = (int) i, bestDistance = d;
    }
    return best;
}

juce::PopupMenu EnvGraph::buildMenu() const
{
    juce::PopupMenu menu;
    // Item ids are 2i + 1 for the time and 2i + 2 for the level of node i, starting at 1 since 0
    // means the menu was dismissed; links without an id leave a gap in the numbering.
    for (size_t i = 0; i < nodes.size(); ++i)
    {
        if (nodes[i].x.paramId.isNotEmpty())
            menu.addItem ((int) (2 * i + 1), nodes[i].x.paramId + "...");
        if (nodes[i].y.paramId.isNotEmpty())
            menu.addItem ((int) (2 * i + 2), nodes[i].y.paramId + "...");
    }
    return menu;
}

void EnvGraph::handleMenuResult (juce::Component::SafePointer<EnvGraph> graph, int result)
{
    if (graph == nullptr || result <= 0 || !graph->onParameterMenu)
        return;
    // Example: result 4 gives node 1 and, being even, its level id.
    const auto node = (size_t) (result - 1) / 2;
    // The nodes may have been replaced while the menu was open.
    if (node >= graph->nodes.size())
        return;
    graph->onParameterMenu (result % 2 == 1 ? graph->nodes[node].x.paramId : graph->nodes[node].y.paramId);
}

void EnvGraph::mouseDown (const juce::MouseEvent& e)
{
    const int hit = hitTest (e.position);
    // A right-click on a handle goes to onAxesMenu with both ids when that is set; otherwise it
    // opens the graph's own menu.
    if (e.mods.isRightButtonDown())
    {
        if (onAxesMenu && hit >= 0)
        {
            onAxesMenu (nodes[(size_t) hit].x.paramId, nodes[(size_t) hit].y.paramId);
            return;
        }
        juce::Component::SafePointer<EnvGraph> safe (this);
        buildMenu().showMenuAsync (juce::PopupMenu::Options().withTargetComponent (this),
                                   [safe] (int result) { handleMenuResult (safe, result); });
        return;
    }
    // Ends any earlier hold before a new press claims the drag.
    releaseDrag();
    dragIndex = hit;
    if (dragIndex >= 0)
    {
        const auto& node = nodes[(size_t) dragIndex];
        // Start proportions anchor the drag, so each move adds its total offset to the values as
        // pressed instead of accumulating.
        dragStartX = linkProportion (node.x, 0.0f);
        dragStartY = linkProportion (node.y, 0.0f);
        holdLink (node.x, true);
        holdLink (node.y, true);
    }
    repaint();
}

void EnvGraph::mouseDrag (const juce::MouseEvent& e)
{
    if (dragIndex < 0 || dragIndex >= (int) nodes.size() || e.mods.isRightButtonDown())
        return;
    // Shift scales the movement to a tenth for fine adjustment.
    const float fine = e.mods.isShiftDown() ? 0.1f : 1.0f;
    const auto offset = e.getOffsetFromDragStart();
    const auto& node = nodes[(size_t) dragIndex];
    // A graph too narrow to show a segment has no time axis to drag along.
    const float segmentWidth = 0.92f * ((float) getWidth() - 12.0f) / (float) nodes.size();
    if (node.x.isBound() && segmentWidth > 0.0f)
        node.x.setProportion (std::clamp (dragStartX + (float) offset.x / segmentWidth * fine, 0.0f, 1.0f));
    if (node.y.isBound())
        node.y.setProportion (std::clamp (dragStartY - (float) offset.y / (float) std::max (getHeight() - 16, 1) * fine, 0.0f, 1.0f));
    repaint();
}

void EnvGraph::mouseUp (const juce::MouseEvent&)
{
    // The repaint clears the amber highlight of the released handle.
    releaseDrag();
    repaint();
}

void EnvGraph::releaseDrag()
{
    // The index is checked because the nodes may have shrunk since the press.
    if (dragIndex >= 0 && dragIndex < (int) nodes.size())
    {
        holdLink (nodes[(size_t) dragIndex].x, false);
        holdLink (nodes[(size_t) dragIndex].y, false);
    }
    dragIndex = -1;
}
