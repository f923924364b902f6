/*
 * Checks LcdBase, the timer-driven base of the screens, together with GestureAttachment and the
 * sync division choices. A screen watches parameter ids. On each timerCallback it runs onTick, and
 * it asks for a repaint only when something watched has changed or is being modulated. The value
 * readers fall back to the parameter default for a NaN, and to nothing for an unknown id. The
 * modulated readers go through modulationGetter, where a result of -1 means the parameter has no
 * route.
 */
#include "gui/look/GestureAttachment.h"
#include "gui/look/LcdBase.h"
#include "parameters/SyncDivisions.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

using namespace velmora;

namespace
{
// A screen that only counts its ticks.
struct CountingLcd : lcd::LcdBase
{
    using LcdBase::LcdBase;
    // Counts onTick calls so the tests can tell ticks apart from repaints.
    void onTick() override { ++ticks; }
    int ticks = 0;
};

struct LcdBaseTest : test::LcdFixture
{
    LcdBaseTest()
    {
        screen.setBounds (0, 0, 100, 50);
        // These three ids, in this order, are what watchedIdsForTesting is later compared against.
        for (const char* id : {"cutoff", "res", "attack"})
            screen.watch (id);
    }

    // One tick; returns how many repaints it asked for.
    int tick()
    {
        // Counts only the repaint requests made during this one timer callback.
        test::RepaintCounter counter (screen);
        screen.timerCallback();
        return counter.count();
    }

    // The fixture base is constructed before this member, so host.state already exists when the
    // screen is built on it.
    CountingLcd screen{host.state};
};

TEST_F (LcdBaseTest, TheFirstTickRepaintsAndAnIdleTickDrawsNothing)
{
    // The first tick repaints because nothing has been drawn yet. The second sees no change.
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (tick(), 0);
    EXPECT_EQ (screen.ticks, 2); // onTick runs on every tick, idle or not
    // Changing a watched value gives exactly one repaint, and the tick after it is idle again.
    set ("res", 60.0f);
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (tick(), 0);
}

TEST_F (LcdBaseTest, WatchingAKnownIdTwiceOrAnUnknownIdChangesNothing)
{
    screen.watch ("cutoff");
    screen.watch ("no_such_id");
    // Neither the duplicate nor the unknown id is added, and the original order is kept.
    EXPECT_EQ (screen.watchedIdsForTesting(), juce::StringArray ({"cutoff", "res", "attack"}));
}

TEST_F (LcdBaseTest, IdsBuiltAtRunTimeAreHeldAsCopies)
{
    {
        // The id is assembled in an inner scope and destroyed before it is used, so the screen has
        // to keep its own copy of the text.
        juce::String id ("osc_a_attack_s");
        id << 3;
        screen.watch (id);
        // A different String object with equal text adds no entry, so duplicates are detected by
        // their text.
        screen.watch (juce::String ("osc_a_attack_s") + juce::String (3)); // same text: no second entry
    }
    set ("osc_a_attack_s3", 250.0f);
    // Four entries: the three added by the fixture plus the one built at run time.
    EXPECT_EQ (screen.watchedIdsForTesting().size(), 4);
    EXPECT_FLOAT_EQ (screen.value ("osc_a_attack_s3"), 250.0f);
    // This tick records 250 as already seen, so the change to 300 is what gives the single
    // repaint.
    tick();
    set ("osc_a_attack_s3", 300.0f);
    EXPECT_EQ (tick(), 1);
}

TEST_F (LcdBaseTest, ANotANumberValueRepaintsEveryTickAndReadsAsTheDefault)
{
    tick();
    // The raw store bypasses range clamping. From then on every tick repaints, while value() reads
    // the parameter default of 25.
    setRaw ("res", test::kNaN);
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (tick(), 1);
    EXPECT_FLOAT_EQ (screen.value ("res"), 25.0f);
    // "bpm" was never watched, yet value() still returns its current 120 from the state.
    EXPECT_FLOAT_EQ (screen.value ("bpm"), 120.0f); // unwatched ids read through the state
    EXPECT_FLOAT_EQ (screen.modulatedProportion ("res"), host.parameter ("res").getDefaultValue());
    EXPECT_EQ (screen.valueText ("res"), host.parameter ("res").getText (host.parameter ("res").getDefaultValue(), 0));
}

TEST_F (LcdBaseTest, AGetterResultOfZeroIsModulatedAndMinusOneIsNot)
{
    tick();
    screen.modulationGetter = getter();
    // With no route the getter returns -1, so the screen is not modulated and an idle tick stays
    // idle.
    EXPECT_EQ (tick(), 0); // no route: -1
    setLive ("attack", 0.0f);
    // A getter result of exactly 0 counts as modulated, and a modulated screen repaints on every
    // tick.
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (tick(), 1);
    // The 0 to 1 getter result is mapped into the plain range through convertFrom0to1.
    EXPECT_FLOAT_EQ (screen.modulatedValue ("attack"), host.parameter ("attack").convertFrom0to1 (0.0f));
}

TEST_F (LcdBaseTest, SeveralModulatedIdsGiveOneTickAndOneRepaint)
{
    tick();
    screen.modulationGetter = getter();
    setLive ("cutoff", 0.3f);
    setLive ("res", 0.4f);
    setLive ("attack", 0.5f);
    const int before = screen.ticks;
    // Three modulated ids still give one onTick and one repaint per tick, not one per id.
    EXPECT_EQ (tick(), 1);
    EXPECT_EQ (screen.ticks, before + 1);
}

TEST_F (LcdBaseTest, ModulatedReadersClampOrPassTheGetterResult)
{
    screen.modulationGetter = getter();
    setLive ("res", 1.5f);
    // The getter result of 1.5 is beyond the top of the range. modulatedValue clamps it to the top
    // plain value of 100, modulatedProportion passes 1.5 through, and modulatedText uses the
    // clamped 1.0.
    EXPECT_FLOAT_EQ (screen.modulatedValue ("res"), 100.0f);
    EXPECT_FLOAT_EQ (screen.modulatedProportion ("res"), 1.5f);
    EXPECT_EQ (screen.modulatedText ("res"), host.parameter ("res").getText (1.0f, 0));

    // Not modulated, a non-finite getter result, an unknown id: plain values, and nothing for the unknown.
    EXPECT_FLOAT_EQ (screen.modulatedValue ("cutoff"), 1800.0f);
    screen.modulationGetter = [] (const juce::String&) { return test::kNaN; };
    // A non-finite getter result falls back to the stored plain value of 25, whose proportion is
    // 0.25.
    EXPECT_FLOAT_EQ (screen.modulatedValue ("res"), 25.0f);
    EXPECT_FLOAT_EQ (screen.modulatedProportion ("res"), 0.25f);
    // An unknown id reads as 0 and as an empty text.
    EXPECT_FLOAT_EQ (screen.value ("nope"), 0.0f);
    EXPECT_FLOAT_EQ (screen.modulatedProportion ("nope"), 0.0f);
    EXPECT_TRUE (screen.valueText ("nope").isEmpty());
    EXPECT_TRUE (screen.modulatedText ("nope").isEmpty());
}

struct GestureAttachmentTest : test::LcdFixture
{
    // The parameter index that foldedCalls uses to keep only this parameter's calls.
    int res = indexOf ("res");
};

TEST_F (GestureAttachmentTest, OneGesturePerBeginAndNoNonFiniteWrite)
{
    GestureAttachment attachment (host.parameter ("res"), nullptr, nullptr);
    // The second begin and the second end add nothing. The NaN and infinite writes are dropped,
    // and 250 is clamped to the range top of 100. The two finite writes appear as a single "set"
    // after folding.
    attachment.beginGesture();
    attachment.beginGesture();
    attachment.setValueAsPartOfGesture (40.0f);
    attachment.setValueAsPartOfGesture (test::kNaN);
    attachment.setValueAsPartOfGesture (std::numeric_limits<float>::infinity());
    attachment.setValueAsPartOfGesture (250.0f); // clamped by the range
    attachment.endGesture();
    attachment.endGesture();
    EXPECT_EQ (recorder.foldedCalls (res), (std::vector<std::string>{"begin", "set", "end"}));
    EXPECT_FLOAT_EQ (plain ("res"), 100.0f);

    recorder.clear();
    // A non-finite complete gesture produces no calls at all, not even begin and end.
    attachment.setValueAsCompleteGesture (test::kNaN);
    EXPECT_TRUE (recorder.calls.empty());
    attachment.setValueAsCompleteGesture (10.0f);
    EXPECT_EQ (recorder.calls, (std::vector<std::string>{"begin", "set", "end"}));
}

TEST_F (GestureAttachmentTest, DeletingItMidGestureEndsTheGesture)
{
    auto attachment = std::make_unique<GestureAttachment> (host.parameter ("res"), nullptr, nullptr);
    attachment->beginGesture();
    attachment->setValueAsPartOfGesture (70.0f);
    EXPECT_TRUE (attachment->gestureOpen());
    // Destroying the attachment while a gesture is open sends the closing end, so the host has no
    // gesture left open.
    attachment.reset();
    EXPECT_EQ (recorder.foldedCalls (res), (std::vector<std::string>{"begin", "set", "end"}));
    EXPECT_EQ (recorder.openGestures(), 0);
}

TEST (SyncDivisions, TheSyncParametersOfferTheSharedDivisionsInOrder)
{
    test::LayoutHost host (Edition::instrument);
    for (const char* id : {"lfo1_sync", "lfo2_sync", "tide_sync", "dice_sync"})
    {
        auto* choice = dynamic_cast<juce::AudioParameterChoice*> (&host.parameter (id));
        ASSERT_NE (choice, nullptr) << id;
        // Each of the four sync parameters is a choice parameter holding exactly
        // kSyncDivisionCount names, in the order of kSyncDivisionNames.
        ASSERT_EQ (choice->choices.size(), kSyncDivisionCount);
        for (int i = 0; i < kSyncDivisionCount; ++i)
            EXPECT_EQ (choice->choices[i], kSyncDivisionNames[(size_t) i]);
    }
}
} // namespace
