/*
 * Tests the custom parameter widgets: MidiSlider drags, trims and resets, PitchSlider text and
 * snapping with its PitchLabel, ChoiceBox with a value table, MenuBox, MidiToggle, SliderLink
 * gestures, and badges painted by the look-and-feel. The slider fixture attaches a MidiSlider to
 * the "mi_timbre" parameter of a LayoutHost, and a HostRecorder logs what the host hears. Tests
 * can therefore check both the plain value and the begin, set and end sequence of each gesture.
 * Values are written and read in plain units by converting through the parameter's 0 to 1 range.
 */
#include "gui/editors/MidiSlider.h"
#include "gui/editors/ParameterControls.h"
#include "gui/look/LookAndFeel.h"

#include "ViewTestSupport.h"
#include "support/HostRecorder.h"
#include "support/LayoutHost.h"
#include "support/MessageLoop.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace parameterWidgetsTest
{
using velmora::test::HostRecorder;
using velmora::test::mouseAt;
using Mods = juce::ModifierKeys;

namespace
{
// NaN is fed to values, depths and proportions to check that each widget survives a non-number.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// This is a plain left press; tests add shift, ctrl or alt to it with withFlags.
const auto kLeft = Mods (Mods::leftButtonModifier);

struct ParameterWidgetsTest : ::testing::Test
{
    // The listener is added before setTimbre, and the log is cleared afterwards, so every test
    // starts from value 0 with an empty log.
    ParameterWidgetsTest()
    {
        host.addListener (&recorder);
        slider.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        slider.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        // The value bubble is a desktop window; these tests run without a display.
        slider.setPopupDisplayEnabled (false, false, nullptr);
        // At 60 by 60, x = 30 is the dial's horizontal centre, where drag presses.
        slider.setBounds (0, 0, 60, 60);
        setTimbre (0.0f);
        recorder.calls.clear();
    }
    ~ParameterWidgetsTest() override { host.removeListener (&recorder); }

    juce::RangedAudioParameter& timbre() { return host.parameter ("mi_timbre"); }
    // The value is set through the parameter and the host is notified, so the attachment moves the
    // slider to match.
    void setTimbre (float plain) { timbre().setValueNotifyingHost (timbre().convertTo0to1 (plain)); }
    float timbreValue() { return timbre().convertFrom0to1 (timbre().getValue()); }

    // A press at (30, y0), drags through the ys, a release at the last.
    void drag (float y0, std::initializer_list<float> ys, Mods mods)
    {
        // The fourth argument to mouseAt is the press position, so every drag distance is measured
        // from y0.
        slider.mouseDown (mouseAt (slider, {30.0f, y0}, mods));
        float y = y0;
        for (float next : ys)
            slider.mouseDrag (mouseAt (slider, {30.0f, y = next}, mods, juce::Point<float> {30.0f, y0}));
        slider.mouseUp (mouseAt (slider, {30.0f, y}, mods, juce::Point<float> {30.0f, y0}));
    }

    velmora::test::LayoutHost host {velmora::Edition::instrument};
    velmora::test::HostRecorder recorder;
    MidiSlider slider;
    // This member is declared after host and slider, so both already exist when the attachment
    // binds them.
    juce::SliderParameterAttachment attachment {timbre(), slider, nullptr};
};

TEST_F (ParameterWidgetsTest, ShiftDragsFineAndTheNextPlainDragIsCoarseAgain)
{
    drag (300.0f, {200.0f}, kLeft.withFlags (Mods::shiftModifier));
    EXPECT_NEAR (timbreValue(), 5.0f, 0.05f); // 100 px of 2000
    drag (300.0f, {280.0f}, kLeft);
    // The second drag adds 10 to the 5 left by the first, which shows that the fine mode ended
    // with the shift drag.
    EXPECT_NEAR (timbreValue(), 15.0f, 0.05f); // 20 px of 200
    // Each drag is wrapped in one gesture, so the log opens with begin and closes with end.
    EXPECT_EQ (recorder.calls.front(), "begin");
    EXPECT_EQ (recorder.calls.back(), "end");
}

TEST_F (ParameterWidgetsTest, CtrlDragLandsOnTenthsOfTheTravel)
{
    // The distances 7, 19, 34 and 63 px are not whole tenths, so a value on a tenth can only come
    // from the snap.
    for (float to : {293.0f, 281.0f, 266.0f, 237.0f})
    {
        setTimbre (0.0f);
        drag (300.0f, {to}, kLeft.withFlags (Mods::ctrlModifier));
        const float tenths = timbreValue() / 10.0f;
        EXPECT_NEAR (tenths, std::round (tenths), 1.0e-4f) << to;
    }
    // The last drag must have moved the value, so the test cannot pass merely because the value
    // stayed at zero.
    EXPECT_GT (timbreValue(), 0.0f);
}

TEST_F (ParameterWidgetsTest, AltDragTrimsTheLastRouteAndLeavesTheValue)
{
    std::vector<std::pair<int, float>> trims;
    slider.trimCallback = [&] (int source, float delta) { trims.push_back ({source, delta}); };
    // The last badge is the last route, so source 5 gets the trims, as the check below shows.
    slider.badges = {{2, 0.5f, -1.0f}, {5, -0.25f, -1.0f}};
    setTimbre (40.0f);
    recorder.calls.clear();

    // Going up 10 px gives +0.05 and going down 20 px gives -0.1, so 200 px make one unit. The
    // repeated 90 moves nothing and gives no call, which is why exactly two trims arrive.
    drag (100.0f, {90.0f, 90.0f, 110.0f}, kLeft.withFlags (Mods::altModifier));
    ASSERT_EQ (trims.size(), 2u);
    EXPECT_EQ (trims[0].first, 5);
    EXPECT_FLOAT_EQ (trims[0].second, 0.05f);
    EXPECT_FLOAT_EQ (trims[1].second, -0.1f);
    EXPECT_FALSE (slider.trimming);
    // An Alt drag neither sets the value nor opens a host gesture, and trimming is false again
    // after the release.
    EXPECT_FLOAT_EQ (timbreValue(), 40.0f);
    EXPECT_TRUE (recorder.calls.empty());

    // Without badges the trim goes to source 0.
    slider.badges.clear();
    // Even a 1 px move sends a trim.
    drag (100.0f, {99.0f}, kLeft.withFlags (Mods::altModifier));
    EXPECT_EQ (trims.back().first, 0);
}

TEST_F (ParameterWidgetsTest, OnlyAltDoubleClickReturnsToTheDefaultAsOneGesture)
{
    // The default, 50 as the check below shows, comes from the parameter itself.
    slider.setParameterDefault (&timbre());
    setTimbre (80.0f);
    recorder.calls.clear();

    // A plain double-click and a single Alt-click leave the value.
    slider.mouseDoubleClick (mouseAt (slider, {30, 30}));
    // An empty list makes this a single Alt click at y 30.
    drag (30.0f, {}, kLeft.withFlags (Mods::altModifier));
    EXPECT_FLOAT_EQ (timbreValue(), 80.0f);

    recorder.calls.clear();
    slider.mouseDoubleClick (mouseAt (slider, {30, 30}, kLeft.withFlags (Mods::altModifier)));
    EXPECT_FLOAT_EQ (timbreValue(), 50.0f);
    // The reset reaches the host as one complete gesture with a single set.
    EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "set", "end"}));
}

TEST_F (ParameterWidgetsTest, RightButtonPressDragAndReleaseChangeNothing)
{
    setTimbre (30.0f);
    recorder.calls.clear();
    // A press, drag and release with the right button give neither a value change nor a gesture.
    drag (300.0f, {200.0f, 100.0f}, Mods (Mods::rightButtonModifier));
    EXPECT_FLOAT_EQ (timbreValue(), 30.0f);
    EXPECT_TRUE (recorder.calls.empty());
}

TEST (PitchSlider, TextsAndSnapsPerMode)
{
    PitchSlider pitch;
    pitch.setRange (-24.0, 24.0, 0.01);
    // Whole octaves and the fifth and fourth get names, other whole semitones read "st", a
    // fraction shows two decimals, and NaN reads "0".
    const std::pair<double, const char*> texts[] = {{12, "+1 oct"}, {-24, "-2 oct"}, {7, "+5th"}, {-5, "-4th"}, {3, "+3 st"},
                                                    {17, "+17 st"}, {19, "+19 st"}, {0, "0"},     {2.5, "2.50 st"}, {kNaN, "0"}};
    for (auto [value, text] : texts)
        EXPECT_EQ (pitch.getTextFromValue (value), juce::String (text)) << value;

    // Each tuple holds a mode, an input and the expected snap. Mode 0 rounds to octaves, so 6 goes
    // up to 12 and 5.9 down to 0. In mode 1, 30 is held to the 24 top of the range, and 9.5, which
    // is 2.5 from both 7 and 12, lands on 7. Mode 2 keeps 0.01 steps, and NaN snaps to 0.
    const std::tuple<int, double, double> snaps[] = {{0, 6, 12}, {0, -6, -12}, {0, 5.9, 0},   {1, 9, 7},      {1, 9.5, 7}, {1, 14.5, 12},
                                                     {1, -6, -7}, {1, 30, 24}, {2, 3.456, 3.46}, {0, kNaN, 0}, {1, kNaN, 0}};
    for (auto [mode, value, snapped] : snaps)
    {
        pitch.mode = mode;
        EXPECT_DOUBLE_EQ (pitch.snapValue (value, juce::Slider::notDragging), snapped) << mode << " " << value;
    }
    // In mode 2 even a whole number is written with two decimals.
    pitch.mode = 2;
    EXPECT_EQ (pitch.getTextFromValue (3.0), "3.00 st");
}

TEST (PitchSlider, ThreeLabelClicksReturnToOctavesResnappingEachTime)
{
    PitchSlider pitch;
    pitch.setRange (-24.0, 24.0, 0.01);
    pitch.setValue (9.3);
    int changes = 0;
    pitch.onModeChange = [&] { ++changes; };
    PitchLabel label;
    label.slider = &pitch;

    // Each click moves to the next mode and resnaps the value, so 9.3 becomes 7, stays 7, and then
    // becomes 12 back in octaves. Three clicks bring the mode back to 0.
    const double expected[] = {7.0, 7.0, 12.0};
    for (int click = 0; click < 3; ++click)
    {
        label.mouseDown (mouseAt (label, {2, 2}));
        EXPECT_DOUBLE_EQ (pitch.getValue(), expected[click]) << click;
    }
    EXPECT_EQ (pitch.mode, 0);
    EXPECT_EQ (changes, 3);
    EXPECT_DOUBLE_EQ (pitch.getInterval(), 12.0);

    // A right press does not change the mode.
    label.mouseDown (mouseAt (label, {2, 2}, Mods (Mods::rightButtonModifier)));
    EXPECT_EQ (pitch.mode, 0);
}

struct ChoiceBoxTest : ::testing::Test
{
    juce::RangedAudioParameter& noise() { return host.parameter ("noise_type"); }
    void setNoise (int v) { noise().setValueNotifyingHost (noise().convertTo0to1 ((float) v)); }
    int noiseValue() { return juce::roundToInt (noise().convertFrom0to1 (noise().getValue())); }

    velmora::test::LayoutHost host {velmora::Edition::instrument};
};

TEST_F (ChoiceBoxTest, FollowsItsParameterThroughTheValueTable)
{
    ChoiceBox box;
    std::vector<int> chosen;
    box.onChoice = [&] (int index) { chosen.push_back (index); };
    // The last list maps items 0, 1 and 2 to parameter values 0, 2 and 5.
    ChoiceBox::attach (box, host.state, "noise_type", {"A", "B", "C"}, nullptr, {0, 2, 5});
    EXPECT_TRUE (chosen.empty()); // posted, not called inside the selection
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (chosen, std::vector<int> {0}); // the default 1 ties 0 and 2: the first wins

    // A value of 3 lies nearest to table entry 2, so item 1 is selected.
    setNoise (3);
    EXPECT_EQ (box.getSelectedItemIndex(), 1);
    setNoise (5);
    EXPECT_EQ (box.getSelectedItemIndex(), 2);
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (chosen, (std::vector<int> {0, 1, 2}));

    // Picking item 1 writes its table value, 2, rather than the index.
    box.setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (noiseValue(), 2);
}

TEST_F (ChoiceBoxTest, AnEmptyTextLeavesAGapWithoutShiftingTheValues)
{
    ChoiceBox box;
    std::vector<int> chosen;
    box.onChoice = [&] (int index) { chosen.push_back (index); };
    // With no table the values are the indices. The empty text adds no item but still uses up its
    // ID, so Brown keeps ID 3 and value 2.
    ChoiceBox::attach (box, host.state, "noise_type", {"White", "", "Brown"}, nullptr, {});
    EXPECT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemId (1), 3);

    box.setSelectedId (3, juce::sendNotificationSync);
    EXPECT_EQ (noiseValue(), 2);
    setNoise (2);
    EXPECT_EQ (box.getSelectedId(), 3);
    setNoise (0);
    EXPECT_EQ (box.getSelectedId(), 1);
    velmora::test::dispatchPendingMessages();
    // The posted choices carry the value index, 2 then 0, not the item's position in the box.
    EXPECT_EQ (chosen.back(), 0);
    ASSERT_GE (chosen.size(), 2u);
    EXPECT_EQ (chosen[chosen.size() - 2], 2);
}

TEST_F (ChoiceBoxTest, NoChoiceArrivesAfterTheBoxIsGone)
{
    // The count is shared so the lambda holds its own copy. After the reset, the choice posted by
    // setNoise (1) is dropped rather than delivered.
    auto calls = std::make_shared<int> (0);
    auto box = std::make_unique<ChoiceBox>();
    box->onChoice = [calls] (int) { ++*calls; };
    ChoiceBox::attach (*box, host.state, "noise_type", {"A", "B"}, nullptr, {});
    setNoise (1);
    box.reset();
    setNoise (0);
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (*calls, 0);
}

TEST (MenuBox, OpensTheOwnersMenuAndNeverTheFrameworkPopup)
{
    MenuBox box;
    box.addItem ("Item", 1);
    box.setBounds (0, 0, 100, 24);
    int opened = 0;
    box.onOpen = [&] { ++opened; };

    box.mouseDown (mouseAt (box, {10, 10}));
    box.mouseUp (mouseAt (box, {10, 10}));
    box.mouseDown (mouseAt (box, {10, 10}, Mods (Mods::rightButtonModifier)));
    EXPECT_EQ (opened, 1);
    // Return opens the menu through a posted message, so the count rises only once messages are
    // dispatched.
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (opened, 2);
    box.keyPressed (juce::KeyPress (juce::KeyPress::returnKey));
    velmora::test::dispatchPendingMessages();
    EXPECT_EQ (opened, 3);
    // No framework popup is open to dismiss, so the call returns false.
    EXPECT_FALSE (juce::PopupMenu::dismissAllActiveMenus());

    // A disabled box ignores presses.
    box.setEnabled (false);
    box.mouseDown (mouseAt (box, {10, 10}));
    EXPECT_EQ (opened, 3);
}

TEST (MidiToggle, LeavesRightClicksAlone)
{
    MidiToggle toggle;
    toggle.setBounds (0, 0, 80, 20);
    toggle.setVisible (true);
    // A right press does not push the toggle down, while a left press does.
    toggle.mouseDown (mouseAt (toggle, {5, 5}, Mods (Mods::rightButtonModifier)));
    EXPECT_FALSE (toggle.isDown());
    toggle.mouseDown (mouseAt (toggle, {5, 5}));
    EXPECT_TRUE (toggle.isDown());
}

TEST_F (ParameterWidgetsTest, SliderLinkHoldsOneGestureFromPressToRelease)
{
    juce::Component owner;
    // The link holds its own hidden slider bound to the parameter.
    SliderLink link (host.state, "mi_timbre", owner);
    EXPECT_EQ (link.paramId, "mi_timbre");
    EXPECT_FALSE (link.slider.isVisible());
    recorder.calls.clear();

    link.beginGesture();
    link.setProportion (0.3f);
    link.setProportion (0.4f);
    // The NaN proportion is ignored, so no third set is logged and the proportion stays 0.4.
    link.setProportion (kNaN);
    link.endGesture();
    EXPECT_EQ (recorder.calls, (std::vector<std::string> {"begin", "set", "set", "end"}));
    EXPECT_NEAR (link.getProportion(), 0.4f, 1.0e-4f);
    // A proportion of 0.4 gives a plain value of 40.
    EXPECT_NEAR (timbreValue(), 40.0f, 1.0e-3f);
}

// Badges painted on a rotary dial through the skin.
struct BadgeTest : ::testing::Test
{
    juce::Image paint (int size)
    {
        dial.setSize (size, size);
        return velmora::test::paintToImage (dial);
    }

    // Both images are assumed to be the same size; only a's bounds are walked.
    static bool same (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    }

    BadgeTest()
    {
        dial.setLookAndFeel (&lnf);
        dial.setSliderStyle (juce::Slider::RotaryVerticalDrag);
        dial.setTextBoxStyle (juce::Slider::NoTextBox, true, 0, 0);
        dial.setRange (0.0, 1.0);
        dial.setValue (0.3);
    }
    ~BadgeTest() override { dial.setLookAndFeel (nullptr); }

    quorin::LookAndFeel lnf;
    MidiSlider dial;
};

TEST_F (BadgeTest, SixBadgesFitA40PixelDialButNotA38)
{
    for (int i = 0; i < 5; ++i)
        dial.badges.push_back ({i, 0.3f, 0.5f});
    dial.setSize (40, 40);
    // The layout gives the whole 40 px to the dial, so the size tested is the dial's own.
    ASSERT_EQ (lnf.getSliderLayout (dial).sliderBounds.getWidth(), 40);
    for (auto [size, drawn] : {std::pair {40, true}, {38, false}})
    {
        // Each round trims back to five badges, because the round before added a sixth.
        dial.badges.resize (5);
        const auto five = paint (size);
        dial.badges.push_back ({6, 0.6f, 0.9f});
        // At 40 px the sixth badge changes the picture; at 38 px it changes nothing, so that badge
        // is left out.
        EXPECT_EQ (!same (five, paint (size)), drawn) << size;
    }
}

TEST_F (BadgeTest, CombinedPositionNeedsTwoBadgesAndNoNumberDrawsNothing)
{
    dial.badges = {{2, 0.3f, 0.5f}};
    const auto one = paint (60);
    dial.combinedPos = 0.9f;
    // With a single badge the combined position draws nothing.
    EXPECT_TRUE (same (one, paint (60)));
    dial.badges.push_back ({3, -0.2f, -1.0f});
    // A combined position of -1 is treated as none, giving the two-badge picture without it.
    const auto twoWithout = [&] { dial.combinedPos = -1.0f; return paint (60); }();
    dial.combinedPos = 0.9f;
    EXPECT_FALSE (same (twoWithout, paint (60)));

    // A route whose depth and live position are no numbers, and a combined position that is none.
    dial.badges = {{2, 0.3f, 0.5f}};
    dial.combinedPos = -1.0f;
    const auto plain = paint (60);
    // The badge holding NaNs and the NaN combined position add nothing to the picture.
    dial.badges.push_back ({3, kNaN, kNaN});
    dial.combinedPos = kNaN;
    EXPECT_TRUE (same (plain, paint (60)));
    dial.setValue (kNaN, juce::dontSendNotification);
    // A NaN dial value only has to paint without failing, so the image is not checked.
    paint (60);
}
} // namespace
} // namespace parameterWidgetsTest
