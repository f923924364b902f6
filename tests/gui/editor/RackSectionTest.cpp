#include "gui/editor/RackSection.h"
#include "gui/editors/ParameterControls.h"
#include "gui/look/Fonts.h"

#include <gtest/gtest.h>

#include <array>

using velmora::editor::RackSection;

namespace
{
// A section of three knobs with captions, a power toggle and one box in its title row; two
// layouts, the second without knob 0 and with knob 1 renamed.
struct SmallSection
{
    SmallSection()
    {
        power.setButtonText ("On");
        section.title = "ECHO";
        section.powerToggle = &power;
        section.headerItems.push_back ({&box, 70, ~0u});
        const char* captions[] = {"Time", "Feedback", "Mix"};
        for (size_t i = 0; i < knobs.size(); ++i)
        {
            labels[i].setText (captions[i], juce::dontSendNotification);
            labels[i].setFont (quorin::sansFont (12.0f, juce::Font::bold));
            section.addKnobs ({{&knobs[i], &labels[i]}});
        }
        section.setLayouts ({{{0, {}}, {1, {}}, {2, {}}}, {{1, "Burst"}, {2, {}}}});
    }

    MidiToggle power;
    juce::ComboBox box;
    std::array<juce::Slider, 3> knobs;
    std::array<juce::Label, 3> labels;
    RackSection section;
};
} // namespace

TEST (RackSection, VariantsOutsideTheLayoutsFallToTheNearestOne)
{
    SmallSection s;
    EXPECT_EQ (s.section.widestLayout, 3);
    struct Case
    {
        float value;
        int variant;
    };
    for (const auto& c : {Case{0.0f, 0}, Case{1.0f, 1}, Case{0.6f, 1}, Case{99.0f, 1}, Case{-3.0f, 0},
                          Case{std::numeric_limits<float>::quiet_NaN(), 0}})
        EXPECT_EQ (s.section.variantFor (c.value), c.variant) << c.value;
}

TEST (RackSection, PlacesTitleRowAndKnobRowInsideTheArea)
{
    SmallSection s;
    const juce::Rectangle<int> area (100, 200, 300, 206);
    const auto well = velmora::editor::placeRackSection (s.section, area, 0);
    EXPECT_EQ (well, juce::Rectangle<int> (114, 236, 272, 160));

    const int toggleWidth = velmora::editor::rackHeaderItemWidth (s.power);
    EXPECT_EQ (s.power.getBounds(), juce::Rectangle<int> (400 - toggleWidth - 8, 205, toggleWidth, 22));
    EXPECT_EQ (s.box.getBounds(), juce::Rectangle<int> (400 - toggleWidth - 10 - 6 - 70, 205, 70, 22));
    // Three columns of 90; the last takes what is left. Captions 18 high from y + 44.
    EXPECT_EQ (s.labels[0].getBounds(), juce::Rectangle<int> (114, 244, 90, 18));
    EXPECT_EQ (s.knobs[0].getBounds(), juce::Rectangle<int> (114, 262, 90, 134));
    EXPECT_EQ (s.knobs[2].getBounds(), juce::Rectangle<int> (294, 262, 92, 134));
    for (auto& knob : s.knobs)
        EXPECT_TRUE (knob.isVisible());

    // The second layout drops knob 0 and renames knob 1 while it lasts.
    velmora::editor::placeRackSection (s.section, area, 1);
    EXPECT_FALSE (s.knobs[0].isVisible());
    EXPECT_FALSE (s.labels[0].isVisible());
    EXPECT_EQ (s.labels[1].getText(), "Burst");
    EXPECT_EQ (s.knobs[1].getX(), 114);
    velmora::editor::placeRackSection (s.section, area, 0);
    EXPECT_TRUE (s.knobs[0].isVisible());
    EXPECT_EQ (s.labels[1].getText(), "Feedback");
}

TEST (RackSection, ASectionTooLowForItsWellKeepsItsKnobsVisibleWithoutHeight)
{
    SmallSection s;
    const auto well = velmora::editor::placeRackSection (s.section, {0, 0, 300, 36}, 0);
    EXPECT_TRUE (well.isEmpty());
    for (size_t i = 0; i < s.knobs.size(); ++i)
    {
        EXPECT_EQ (s.knobs[i].getHeight(), 0);
        EXPECT_EQ (s.labels[i].getHeight(), 0);
        EXPECT_EQ (s.labels[i].getY(), 36);
        EXPECT_TRUE (s.knobs[i].isVisible());
    }
    // No width, or no height: nothing is placed at all.
    s.knobs[0].setBounds (1, 2, 3, 4);
    EXPECT_TRUE (velmora::editor::placeRackSection (s.section, {0, 0, 0, 206}, 0).isEmpty());
    EXPECT_TRUE (velmora::editor::placeRackSection (s.section, {0, 0, 300, -5}, 0).isEmpty());
    EXPECT_EQ (s.knobs[0].getBounds(), juce::Rectangle<int> (1, 2, 3, 4));
}

TEST (RackSection, CaptionsShortenOnlyWhenTheyDoNotFit)
{
    juce::Label label;
    label.setFont (quorin::sansFont (12.0f, juce::Font::bold));
    const int fullWidth = (int) std::ceil (label.getFont().getStringWidthFloat ("Feedback"));

    label.setText ("Feedback", juce::dontSendNotification);
    velmora::editor::fitLabelCaption (label, fullWidth + 6);
    EXPECT_EQ (label.getText(), "Feedback");
    velmora::editor::fitLabelCaption (label, fullWidth + 4);
    EXPECT_EQ (label.getText(), "Fdbk");
    // The full caption is kept, so a wider column gives it back.
    velmora::editor::fitLabelCaption (label, 500);
    EXPECT_EQ (label.getText(), "Feedback");

    juce::Label other;
    other.setText ("Chance of a grain", juce::dontSendNotification);
    velmora::editor::fitLabelCaption (other, 10);
    EXPECT_EQ (other.getText(), "Chance of a grain");

    EXPECT_EQ (velmora::editor::shortCaption ("Ceiling"), "Ceil");
    EXPECT_EQ (velmora::editor::shortCaption ("ceiling"), "ceiling");
}

TEST (RackSection, RowWidthsShareOneUnitAndEndAtTheRowsEdge)
{
    SmallSection a, b;
    b.section.setLayouts ({{{0, {}}}});
    const auto widths = velmora::editor::rackRowWidths ({&a.section, &b.section}, 1000);
    ASSERT_EQ (widths.size(), 2u);
    EXPECT_EQ (widths[0] + 8 + widths[1], 1000);
    // The first section is above its minimum, so its width is 3u + 28 for the row's unit u; a
    // unit one larger would no longer fit.
    ASSERT_GT (widths[0], a.section.minimumWidth());
    const double unit = (widths[0] - 28) / 3.0;
    EXPECT_LE (3 * unit + 28 + std::max (unit + 28, (double) b.section.minimumWidth()), 992.0 + 1.0);
    EXPECT_GT (3 * (unit + 1) + 28 + std::max (unit + 1 + 28, (double) b.section.minimumWidth()), 992.0);

    // A row whose minimums exceed it keeps the unit at 20; the last section gets what is left.
    const auto cramped = velmora::editor::rackRowWidths ({&a.section, &b.section}, 200);
    EXPECT_EQ (cramped[0], std::max (3 * 20 + 28, a.section.minimumWidth()));
    EXPECT_EQ (cramped[1], 200 - 8 - cramped[0]);
}
