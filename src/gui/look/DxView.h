#pragma once

#include "gui/look/FmAlgorithms.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

// The operator graph of the current six-op FM algorithm: numbered boxes stacked by modulation
// depth with the carriers at the bottom, lines for the links, the feedback operator ringed and
// the selected operator lit. A click on a box selects that operator.
class DxView : public juce::Component
{
public:
    static constexpr int kOperators = 6;
    using Boxes = std::array<juce::Rectangle<float>, kOperators>;

    DxView() = default;

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void paintOverChildren (juce::Graphics& g) override;

    std::function<void (int op)> onOperatorClick;
    int selectedOperator = 0; // 0..5
    int algorithm = 0;        // 0..31; others are clamped when drawing
    Boxes operatorBoxes{};    // where the last paint put each operator

    // Steps of the drawing, for tests. Depth 0 is a carrier (or an operator that reaches none);
    // a modulator sits one row above the deepest operator it modulates.
    static std::array<int, kOperators> depths (const velmora::FmAlgorithms::Row& row);
    // Columns in placing order; a lone modulator of an operator with no other modulator shares
    // that operator's column, which may leave a column number empty. columnCount is max + 1.
    static std::array<int, kOperators> columns (const velmora::FmAlgorithms::Row& row, int& columnCount);
    static Boxes boxes (const velmora::FmAlgorithms::Row& row, float width, float height);
    // "ALG n" of the algorithm actually drawn.
    static juce::String titleOf (int algorithm);
};
