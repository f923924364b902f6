#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>
#include <vector>

namespace velmora::editor
{
// One titled section of the effects rack: a power toggle at the right of the title row, a few
// more title-row controls beside it and one row of captioned knobs, chosen by a layout per variant.
struct RackSection
{
    struct HeaderItem
    {
        juce::Component* component = nullptr;
        int width = 0;           // used unless the item is a toggle, which takes its text's width
        unsigned mask = ~0u;     // bit v: shown in variant v
    };
    struct Cell
    {
        int knob = 0;
        juce::String caption; // empty: the label's own caption
    };
    using Layout = std::vector<Cell>;

    juce::String title;
    std::vector<HeaderItem> headerItems;
    juce::Component* powerToggle = nullptr;
    juce::String variantParameter; // empty: one layout for every value
    std::vector<juce::Component*> knobs;
    std::vector<juce::Label*> labels;
    std::vector<Layout> layouts;
    int widestLayout = 0;
    int currentVariant = -1; // none placed yet

    // Appends knobs with their caption labels, in order.
    void addKnobs (const std::vector<std::pair<juce::Component*, juce::Label*>>& knobsAndLabels);
    // One layout showing every knob in order.
    void setSingleRow();
    void setLayouts (std::vector<Layout>&& newLayouts);

    // The layout index for a value of the variant parameter: rounded, negative to the first,
    // past the last layout to the last.
    int variantFor (float value) const;
    // The least width the title, the power toggle and the widest set of header items need.
    int minimumWidth() const;
};

// The width a title-row control takes: a toggle its text in the small sans font + 24, else 48.
int rackHeaderItemWidth (const juce::Component& component);

// Places a section's switch at the right end of its title row; returns its left edge.
int placeTitleRowToggle (juce::Component* toggle, juce::Rectangle<int> area);

// The short form of a caption that does not fit, or the caption itself when it has none.
juce::String shortCaption (const juce::String& caption);

// Sets the label to its full caption, or to the short form (from the given table, the rack's by
// default) when the full one is wider than the column less 6. The full caption is kept in the
// label's "full" property.
void fitLabelCaption (juce::Label& label, int availableWidth, juce::String (*shorten) (const juce::String&) = shortCaption);

// Places a section's title-row controls and knob row inside its area for one variant (the caller
// picks the variant) and returns the inner well. An area without width or height places nothing
// and returns an empty well.
juce::Rectangle<int> placeRackSection (RackSection& section, juce::Rectangle<int> area, int variant);

// The widths of one rack row's sections: the unit is the largest (to a 60-step bisection of
// 20..400) at which every section's weighted width, or its minimum, fits the row; the last
// section runs to the row's right edge.
std::vector<int> rackRowWidths (const std::vector<const RackSection*>& row, int rowWidth, int gap = 8);
} // namespace velmora::editor
