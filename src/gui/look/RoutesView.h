#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>
#include <vector>

// The modulation routes as a list of up to four columns: a bar in the source's colour, the
// parameter's name, the source and depth, and an "x" that removes the route. The view holds a
// copy of the rows; the editor rebuilds it and does the removing.
class RoutesView : public juce::Component
{
public:
    struct Row
    {
        juce::String parameterId;
        juce::String displayName;
        int source = 0;     // 0..8
        float depth = 0.0f; // -1..1
    };

    // Where rows go in a view of a given size. Nothing is placed or hit while the column width
    // or the list height is not positive.
    struct Layout
    {
        Layout (int width, int height);

        int columnWidth() const { return colW; }
        int rowsPerColumn() const { return perColumn; }
        // The row's top-left corner, none when the row lies past the fourth column.
        std::optional<juce::Point<int>> origin (int row) const;

        struct Hit
        {
            int row = -1;
            bool remove = false;
        };
        // The row under a click and whether it hit the row's remove area; row -1 for none.
        Hit hitTest (int x, int y, int rowCount) const;

        int width, iw, colW, listH, perColumn;
    };

    static constexpr int kColumns = 4;
    static constexpr int kRowHeight = 24;
    static constexpr int kListTop = 28;

    RoutesView() = default;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;

    // The source and depth as the list shows them, e.g. "LFO 1  +35 %".
    static juce::String amountText (int source, float depth);

    std::vector<Row> rows;
    std::function<void (const juce::String& parameterId, int source)> onRemove;
    std::function<void (const juce::String& parameterId)> onOpen;
};
