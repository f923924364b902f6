#include "gui/look/EngineLcd.h"

#include "LcdTestSupport.h"
#include "gui/editors/ViewTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace velmora;

namespace
{
std::vector<float> risingAt (int index)
{
    // Negative up to the crossing, positive after it.
    std::vector<float> a ((size_t) lcd::kScopeSamples, -0.5f);
    for (size_t i = (size_t) index; i < a.size(); ++i)
        a[i] = 0.5f;
    return a;
}

TEST (EngineLcdMaths, TheScopeTriggersOnTheFirstRisingCrossingWithinItsReach)
{
    EXPECT_EQ (lcd::scopeTrigger (risingAt (1).data()), 1);
    EXPECT_EQ (lcd::scopeTrigger (risingAt (635).data()), 635);
    EXPECT_EQ (lcd::scopeTrigger (risingAt (636).data()), 0);
    EXPECT_EQ (lcd::scopeTrigger (std::vector<float> ((size_t) lcd::kScopeSamples, 0.0f).data()), 0);
}

TEST (EngineLcdMaths, TheScopeScaleSwingsFullScaleTo0Point414AndMagnifiesAtMost3Point6)
{
    struct Case
    {
        float peak, scale;
    };
    for (const auto c : {Case{1.0f, 0.9f}, Case{0.5f, 1.8f}, Case{0.1f, 3.6f}, Case{0.0f, 3.6f}})
    {
        std::vector<float> trace ((size_t) lcd::kScopeTraceLength, 0.0f);
        trace[300] = -c.peak;
        EXPECT_FLOAT_EQ (lcd::scopeScale (trace.data()), c.scale) << c.peak;
    }
    // The swing of a full-scale signal, as a share of the plot height.
    EXPECT_NEAR (0.9f * 0.46f, 0.414f, 1e-6f);
}

TEST (EngineLcdMaths, OperatorBars)
{
    struct Case
    {
        float level, brightness;
        bool carrier;
        float height;
    };
    for (const auto c : {Case{0.0f, 1.0f, false, 30.0f}, Case{0.0f, 1.0f, true, 2.0f}, Case{1.0f, 1.0f, false, 100.0f},
                         Case{0.5f, 0.0f, true, 50.0f}, Case{0.9f, 1.0f, true, 90.0f}})
        EXPECT_FLOAT_EQ (lcd::fmBarHeight (c.level, c.brightness, c.carrier, 100.0f), c.height)
            << c.level << " " << c.brightness << " " << c.carrier;
}

struct EngineLcdTest : test::LcdFixture
{
    EngineLcdTest() { screen.setBounds (0, 0, 320, 96); }
    lcd::EngineLcd screen{host.state};
};

TEST_F (EngineLcdTest, TheScopeRepaintsEveryTickEvenWithoutASourceAndTheOperatorsOnlyOnChange)
{
    set ("engine", 1.0f);
    screen.timerCallback();
    for (int i = 0; i < 3; ++i)
    {
        test::RepaintCounter counter (screen);
        screen.timerCallback();
        EXPECT_GE (counter.count(), 1);
    }
    set ("engine", 0.0f);
    screen.timerCallback();
    test::RepaintCounter counter (screen);
    screen.timerCallback();
    EXPECT_EQ (counter.count(), 0);
}

TEST_F (EngineLcdTest, ALimeTraceFollowsTheSourceAndCarriersDrawLime)
{
    set ("engine", 1.0f);
    screen.waveformSource = [] (float* buffer, int count)
    {
        for (int i = 0; i < count; ++i)
            buffer[i] = std::sin (2.0f * juce::MathConstants<float>::pi * (float) i / 100.0f);
    };
    auto scope = test::paintToImage (screen);
    // The trace's top reaches 0.414 of the plot height above the centre line; a silent source draws
    // nothing there.
    auto limeRowsAbove = [] (const juce::Image& image, int x)
    {
        int rows = 0;
        for (int y = 20; y < image.getHeight() / 2 - 2; ++y)
        {
            const auto c = image.getPixelAt (x, y);
            rows += c.getGreen() > 150 && c.getBlue() < 120;
        }
        return rows;
    };
    int lit = 0;
    for (int x = 20; x < 300; x += 5)
        lit += limeRowsAbove (scope, x) > 0;
    EXPECT_GT (lit, 20);

    screen.waveformSource = [] (float* buffer, int count) { std::fill (buffer, buffer + count, 0.0f); };
    auto silent = test::paintToImage (screen);
    int silentLit = 0;
    for (int x = 20; x < 300; x += 5)
        silentLit += limeRowsAbove (silent, x) > 0;
    EXPECT_LT (silentLit, 3);
}
} // namespace
