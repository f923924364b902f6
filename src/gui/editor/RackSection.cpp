/*
 * Lays out rack sections. Each section has parallel lists of knobs and labels, layout variants
 * (rows of knob index plus an optional caption), header items shown per variant through a bit
 * mask, and an optional power toggle. placeRackSection places the header from the right edge,
 * spreads the chosen variant's knobs across the well below it, and swaps captions held in label
 * properties. rackRowWidths shares one row's width among sections by widest layout and minimum
 * width. minimumWidth uses the same item widths and gaps as the placement, so measuring and
 * placing agree.
 */
#include "gui/editor/RackSection.h"

#include "gui/editors/MidiSlider.h"
#include "gui/look/Fonts.h"

#include <algorithm>
#include <cmath>

namespace velmora::editor
{
namespace
{
// Label property holding the caption before any shortening, so that fitting can bring back the
// long form when there is more room.
const juce::Identifier kFullCaption{"full"};
// The label's caption as first built, so that a layout that overrides it can give it back.
const juce::Identifier kOwnCaption{"ownCaption"};

int rackTextWidth (const juce::Font& font, const juce::String& text)
{
    return (int) std::ceil (font.getStringWidthFloat (text));
}
} // namespace

// Appended in pairs, so a knob's index in knobs matches its label's index in labels; a null label
// is allowed and is skipped during placement.
void RackSection::addKnobs (const std::vector<std::pair<juce::Component*, juce::Label*>>& knobsAndLabels)
{
    for (const auto& [knob, label] : knobsAndLabels)
    {
        knobs.push_back (knob);
        labels.push_back (label);
    }
}

// One variant showing every knob in order with its own caption.
void RackSection::setSingleRow()
{
    Layout row;
    for (int i = 0; i < (int) knobs.size(); ++i)
        row.push_back ({i, {}});
    setLayouts ({row});
}

void RackSection::setLayouts (std::vector<Layout>&& newLayouts)
{
    layouts = std::move (newLayouts);
    // widestLayout counts cells, including any whose knob index is out of range, and stays 0 when
    // there are no layouts.
    widestLayout = 0;
    for (const auto& layout : layouts)
        widestLayout = std::max (widestLayout, (int) layout.size());
}

// Turns a parameter value into a variant index by rounding and clamping, e.g. with three layouts
// 2.6 gives 2 and 7.0 gives 2; NaN or an infinite value gives 0.
int RackSection::variantFor (float value) const
{
    const int last = std::max ((int) layouts.size() - 1, 0);
    if (!std::isfinite (value))
        return 0;
    return std::clamp ((int) std::lround (value), 0, last);
}

// Title width, plus the power toggle and 51 px of padding, plus the widest run of header items
// over all variants; only the first 32 variants can show items because masks are 32 bits.
int RackSection::minimumWidth() const
{
    const int t = rackTextWidth (quorin::displayFontKerned (18.0f), title);
    const int h = (powerToggle != nullptr ? rackHeaderItemWidth (*powerToggle) : 48) + 51;
    int e = 0;
    for (int v = 0; v < std::max (1, (int) layouts.size()); ++v)
    {
        int sum = 0;
        for (const auto& item : headerItems)
            if (v < 32 && (item.mask >> v) & 1u)
                sum += (dynamic_cast<const juce::ToggleButton*> (item.component) != nullptr
                            ? rackHeaderItemWidth (*item.component)
                            : item.width)
                       + 6;
        e = std::max (e, sum);
    }
    return t + h + e;
}

int rackHeaderItemWidth (const juce::Component& component)
{
    if (auto* toggle = dynamic_cast<const juce::ToggleButton*> (&component))
        return rackTextWidth (quorin::sansFont (13.0f), toggle->getButtonText()) + 24;
    return 48;
}

// Returns the toggle's left x, or the area's right edge less 8 when there is no toggle, so callers
// can place items to its left.
int placeTitleRowToggle (juce::Component* toggle, juce::Rectangle<int> area)
{
    if (toggle == nullptr)
        return area.getRight() - 8;
    const int width = rackHeaderItemWidth (*toggle);
    toggle->setBounds (area.getRight() - width - 8, area.getY() + 5, width, 22);
    return toggle->getX();
}

// Only whole-caption matches are shortened; any other text comes back unchanged.
juce::String shortCaption (const juce::String& caption)
{
    static const std::pair<const char*, const char*> abbreviations[] = {
        {"Structure", "Struct"}, {"Brightness", "Bright"}, {"Damping", "Damp"},  {"Position", "Pos"},
        {"Geometry", "Geom"},    {"Density", "Dens"},      {"Texture", "Tex"},   {"Feedback", "Fdbk"},
        {"Reverb", "Verb"},      {"Notches", "Notch"},     {"Shimmer", "Shim"},  {"Release", "Rel"},
        {"Ceiling", "Ceil"}};
    for (const auto& [full, shortForm] : abbreviations)
        if (caption == full)
            return shortForm;
    return caption;
}

// The first non-empty text seen is kept as the full caption; each later call starts from it and
// shortens only when it is wider than the width less 6 px, so widening the label restores the long
// form.
void fitLabelCaption (juce::Label& label, int availableWidth, juce::String (*shorten) (const juce::String&))
{
    auto& properties = label.getProperties();
    if (!properties.contains (kFullCaption) && label.getText().isNotEmpty())
        properties.set (kFullCaption, label.getText());
    juce::String text = properties.contains (kFullCaption) ? properties[kFullCaption].toString() : label.getText();
    if (text.isEmpty())
        return;
    if (label.getFont().getStringWidthFloat (text) > (float) (availableWidth - 6))
        text = shorten (text);
    label.setText (text, juce::dontSendNotification);
}

juce::Rectangle<int> placeRackSection (RackSection& section, juce::Rectangle<int> area, int variant)
{
    const int x = area.getX(), y = area.getY(), w = area.getWidth(), h = area.getHeight();
    if (w <= 0 || h <= 0)
        return {};
    // Negative variants and variants from 32 up show no header items.
    const auto visibleIn = [variant] (unsigned mask) { return variant >= 0 && variant < 32 && ((mask >> variant) & 1u) != 0; };

    const int tw = section.powerToggle != nullptr ? rackHeaderItemWidth (*section.powerToggle) : 48;
    placeTitleRowToggle (section.powerToggle, area);

    // Items are laid out from right to left, starting 10 px left of the power toggle's width and
    // stepping by each item's width plus a 6 px gap, so the last item sits nearest the toggle.
    int cursor = x + w - tw - 10;
    for (auto item = section.headerItems.rbegin(); item != section.headerItems.rend(); ++item)
    {
        const int width = dynamic_cast<juce::ToggleButton*> (item->component) != nullptr
                              ? rackHeaderItemWidth (*item->component)
                              : item->width;
        cursor -= 6 + width;
        item->component->setBounds (cursor, y + 5, width, 22);
        item->component->setVisible (visibleIn (item->mask));
    }

    // The well is inset 14 px on each side and begins 36 px down, below the title row.
    const int ix = x + 14, iy = y + 36;
    const int iw = w > 28 ? w - 28 : 0;
    const int ih = h > 36 ? std::max (h - 46, 0) : 0;
    const juce::Rectangle<int> well (ix, iy, iw, ih);

    std::vector<bool> used (section.knobs.size(), false);
    if (!section.layouts.empty())
    {
        const auto& layout = section.layouts[(size_t) std::clamp (variant, 0, (int) section.layouts.size() - 1)];
        const int n = std::max (1, (int) layout.size());
        const int cw = iw / n;
        // Labels start 8 px into the well; the height left over gives the labels up to 18 px and
        // the knobs the rest. E.g. ih 100 gives rem 92, lh 18, kh 74.
        const int lt = ih >= 8 ? y + 44 : y + 36 + ih;
        const int rem = ih - std::min (ih, 8);
        const int lh = std::min (rem, 18);
        const int kh = rem - lh;

        int cx = ix, r = iw;
        for (size_t c = 0; c < layout.size(); ++c)
        {
            const auto& cell = layout[c];
            if (cell.knob < 0 || cell.knob >= (int) section.knobs.size())
                continue;
            used[(size_t) cell.knob] = true;
            // The last cell takes all the width left, so rounding leaves no gap: iw 301 over 3
            // cells gives 100, 100, 101.
            const int cellWidth = c + 1 == layout.size() ? r : std::min (r, cw);
            auto* knob = section.knobs[(size_t) cell.knob];
            auto* label = section.labels[(size_t) cell.knob];
            if (label != nullptr)
            {
                auto& properties = label->getProperties();
                // Records the caption the label had before any variant changed it, taking the
                // saved full caption over text that may have been shortened.
                if (!properties.contains (kOwnCaption))
                    properties.set (kOwnCaption, properties.contains (kFullCaption) ? properties[kFullCaption].toString()
                                                                                   : label->getText());
                properties.set (kFullCaption, cell.caption.isNotEmpty() ? cell.caption : properties[kOwnCaption].toString());
                label->setBounds (cx, lt, cellWidth, lh);
            }
            knob->setBounds (cx, lt + lh, cellWidth, kh);
            if (label != nullptr)
                fitLabelCaption (*label, cw);
            if (auto* pitch = dynamic_cast<PitchSlider*> (knob); pitch != nullptr && pitch->onModeChange)
                pitch->onModeChange();
            cx += cellWidth;
            r -= cellWidth;
        }
    }

    // Knobs the chosen variant does not use are hidden, together with their labels.
    for (size_t i = 0; i < section.knobs.size(); ++i)
    {
        section.knobs[i]->setVisible (used[i]);
        auto* label = section.labels[i];
        if (label == nullptr)
            continue;
        label->setVisible (used[i]);
        // A caption another variant gave it does not outlive that variant.
        if (!used[i] && label->getProperties().contains (kOwnCaption))
        {
            const auto own = label->getProperties()[kOwnCaption].toString();
            label->getProperties().set (kFullCaption, own);
            label->setText (own, juce::dontSendNotification);
        }
    }
    return well;
}

std::vector<int> rackRowWidths (const std::vector<const RackSection*>& row, int rowWidth, int gap)
{
    const int n = (int) row.size();
    std::vector<double> weights, minimums;
    for (const auto* section : row)
    {
        weights.push_back ((double) section->widestLayout);
        minimums.push_back ((double) section->minimumWidth());
    }
    const double budget = (double) (rowWidth - gap * (n - 1));
    const auto total = [&] (double u)
    {
        double sum = 0.0;
        for (int i = 0; i < n; ++i)
            sum += std::max (weights[(size_t) i] * u + 28.0, minimums[(size_t) i]);
        return sum;
    };
    // Binary search for the unit width u between 20 and 400: each section asks for widestLayout *
    // u + 28 px, or its minimum if that is larger, and 60 halvings find the largest u whose total
    // fits the row less its gaps.
    double lower = 20.0, upper = 400.0;
    for (int step = 0; step < 60; ++step)
    {
        const double middle = (lower + upper) / 2.0;
        if (total (middle) <= budget)
            lower = middle;
        else
            upper = middle;
    }

    std::vector<int> widths;
    int x = 0;
    for (int i = 0; i < n; ++i)
    {
        // All sections but the last get floored widths and the last takes the remainder, so the
        // row fills rowWidth exactly: with rowWidth 1000, gap 10 and first widths 330 and 320, the
        // last gets 1000 - 670 = 330.
        const int width = i + 1 == n ? rowWidth - x
                                     : (int) std::floor (std::max (weights[(size_t) i] * lower + 28.0, minimums[(size_t) i]));
        widths.push_back (width);
        x += width + gap;
    }
    return widths;
}
} // namespace velmora::editor
