#include "gui/look/Drawing.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/Palette.h"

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

TEST (EngineLcdMaths, TheScopeScaleIs0Point9OverThePeakAndMagnifiesAtMost3Point6)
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

// A full-scale square wave draws its flat tops and bottoms 0.414 of the plot height (0.9 x 0.46)
// above and below the centre line.
TEST_F (EngineLcdTest, AFullScaleSignalSwingsTo0Point414OfThePlotHeight)
{
    constexpr int kW = 320, kH = 400;
    screen.setBounds (0, 0, kW, kH);
    set ("engine", 1.0f);
    screen.waveformSource = [] (float* buffer, int count)
    {
        for (int i = 0; i < count; ++i)
            buffer[i] = (i / 50) % 2 == 0 ? -1.0f : 1.0f;
    };
    const auto image = test::paintToImage (screen);
    test::savePng ("lcd-gallery", "engine-scope-full-scale.png", image);

    juce::Image scratch (juce::Image::ARGB, kW, kH, true);
    juce::Graphics g (scratch);
    const auto plot = quorin::drawLcdFrame (g, {0.0f, 0.0f, (float) kW, (float) kH}, "title", "value", true);
    // The row between from and to that holds the most trace pixels.
    const auto busiestRow = [&image] (int from, int to)
    {
        int best = -1, most = 0;
        for (int y = from; y < to; ++y)
        {
            int lime = 0;
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto c = image.getPixelAt (x, y);
                lime += c.getGreen() > 150 && c.getBlue() < 120;
            }
            if (lime > most)
                most = lime, best = y;
        }
        return best;
    };
    const float centre = plot.getCentreY(), swing = 0.414f * plot.getHeight();
    EXPECT_NEAR ((float) busiestRow (0, (int) centre - 2) + 0.5f, centre - swing, 1.5f);
    EXPECT_NEAR ((float) busiestRow ((int) centre + 2, kH) + 0.5f, centre + swing, 1.5f);
}

// The editor writes the carrier mask on its own tick, which may come after the screen's tick has
// already repainted for the new algorithm: the mask itself must bring the new colours.
TEST_F (EngineLcdTest, ANewCarrierMaskRepaintsTheOperatorsOnce)
{
    set ("engine", 0.0f);
    for (int op = 1; op <= 6; ++op)
        set ("dx_op" + juce::String (op), 99.0f);
    screen.timerCallback();
    set ("dx_algo", 32.0f);
    screen.timerCallback(); // the screen sees the algorithm first, with the old mask

    // A lime cap on top of a full bar: operator n's bar is the n-th of six columns.
    const auto capIsLime = [this] (const juce::Image& image, int op)
    {
        const auto content = image.getBounds().toFloat();
        for (int y = 0; y < image.getHeight(); ++y)
        {
            const auto c = image.getPixelAt ((int) (content.getWidth() * ((float) op - 0.5f) / 6.0f), y);
            if (c == scheme::Palette::lime)
                return true;
        }
        return false;
    };
    const auto before = test::paintToImage (screen);
    EXPECT_TRUE (capIsLime (before, 1));
    EXPECT_FALSE (capIsLime (before, 4));

    screen.carrierMask = 0x3f; // as the editor writes it for algorithm 32
    {
        test::RepaintCounter counter (screen);
        screen.timerCallback();
        EXPECT_GE (counter.count(), 1);
    }
    {
        test::RepaintCounter counter (screen);
        screen.timerCallback();
        EXPECT_EQ (counter.count(), 0) << "an unchanged mask repaints nothing";
    }
    const auto after = test::paintToImage (screen);
    for (int op = 1; op <= 6; ++op)
        EXPECT_TRUE (capIsLime (after, op)) << op;
    test::savePng ("lcd-gallery", "engine-carriers-alg32.png", after);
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
