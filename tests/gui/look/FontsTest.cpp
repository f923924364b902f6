/*
 * Checks the font helpers. EmbeddedTypefaces::get returns one shared set of five embedded
 * typefaces. FontFamilies picks a monospaced and a sans family from a list of installed names plus
 * an embedded set, and falls back to JUCE's default names when nothing matches. The free font
 * functions build fonts on the embedded typefaces with their own height factors, and measureText
 * returns the ink box of a string relative to its baseline.
 */
#include "gui/look/Fonts.h"

#include <gtest/gtest.h>

using namespace quorin;

TEST (FontsTest, EmbeddedTypefacesLoad)
{
    const auto& embedded = EmbeddedTypefaces::get();
    ASSERT_NE (embedded.sansRegular, nullptr);
    ASSERT_NE (embedded.sansBold, nullptr);
    ASSERT_NE (embedded.monoRegular, nullptr);
    ASSERT_NE (embedded.monoBold, nullptr);
    ASSERT_NE (embedded.display, nullptr);
    EXPECT_EQ (embedded.sansRegular->getName(), "Inter");
    EXPECT_EQ (embedded.sansBold->getName(), "Inter");
    EXPECT_EQ (embedded.sansBold->getStyle(), "Bold");
    EXPECT_EQ (embedded.monoRegular->getName(), "JetBrains Mono");
    EXPECT_EQ (embedded.monoBold->getStyle(), "Bold");
    EXPECT_EQ (embedded.display->getName(), "Audiowide");
    // The second get() returns the same typeface pointer, so the set is built once and shared
    // rather than rebuilt on each call.
    EXPECT_EQ (EmbeddedTypefaces::get().sansRegular, embedded.sansRegular); // made once
}

TEST (FontsTest, FamilyIsTheFirstCandidateInstalledWithExactCase)
{
    // A default-constructed set, passed as the embedded typefaces so that only the installed names
    // decide the choice.
    const EmbeddedTypefaces none;
    struct Case
    {
        juce::StringArray installed;
        const char* mono;
        const char* sans;
    };
    // In the second and fifth cases a lower-ranked name comes first in the installed array, yet
    // the higher-ranked candidate still wins, so the candidate ranking decides and not the
    // installed order. The third case shows matching is case-sensitive. The third and fourth cases
    // fall back to the defaults.
    const Case cases[] = {
        {{"Consolas", "Arial"}, "Consolas", "Arial"},
        {{"Arial", "Consolas", "Liberation Mono", "Roboto"}, "Consolas", "Roboto"},
        {{"consolas", "arial"}, nullptr, nullptr},
        {{}, nullptr, nullptr},
        {{"Monaco", "Cascadia Mono", "Liberation Sans", "Segoe UI"}, "Cascadia Mono", "Segoe UI"},
    };
    for (const auto& c : cases)
    {
        const FontFamilies families (c.installed, none);
        // A null expectation means JUCE's platform default family name.
        const juce::String mono = c.mono != nullptr ? c.mono : juce::Font::getDefaultMonospacedFontName();
        const juce::String sans = c.sans != nullptr ? c.sans : juce::Font::getDefaultSansSerifFontName();
        EXPECT_EQ (families.monoFamily(), mono) << c.installed.joinIntoString (",");
        EXPECT_EQ (families.sansFamily(), sans) << c.installed.joinIntoString (",");
        // Fonts built by mono() and sans() carry the chosen family, and the bold request survives.
        EXPECT_EQ (families.mono (10.0f, juce::Font::plain).getTypefaceName(), mono);
        EXPECT_EQ (families.sans (10.0f, juce::Font::bold).getTypefaceName(), sans);
        EXPECT_TRUE (families.sans (10.0f, juce::Font::bold).isBold());
    }
}

TEST (FontsTest, EmbeddedFamiliesCountAsInstalledAndWin)
{
    const auto& embedded = EmbeddedTypefaces::get();
    // Both installed names are candidates, but the embedded families rank above them.
    const FontFamilies families ({"Consolas", "Arial"}, embedded);
    EXPECT_EQ (families.monoFamily(), "JetBrains Mono");
    EXPECT_EQ (families.sansFamily(), "Inter");
    // The font holds the embedded typeface object itself, not a family name looked up again.
    EXPECT_EQ (families.mono (10.0f, juce::Font::plain).getTypefacePtr(), embedded.monoRegular);
    EXPECT_EQ (families.sans (10.0f, juce::Font::bold).getTypefacePtr(), embedded.sansBold);

    // A family whose bold weight is missing is not counted, so the list goes on.
    EmbeddedTypefaces half = embedded;
    half.sansBold = nullptr;
    // The copy keeps the other four typefaces, so only the sans choice falls through to the
    // installed list.
    EXPECT_EQ (FontFamilies ({"Arial"}, half).sansFamily(), "Arial");
}

TEST (FontsTest, ProcessFontsUseTheEmbeddedTypefacesAtTheirHeightFactors)
{
    const auto& embedded = EmbeddedTypefaces::get();
    struct Case
    {
        juce::Font font;
        juce::Typeface::Ptr typeface;
        float height;
    };
    // Worked height factors: mono 10 gives 11.2 (×1.12); sans 20 gives 23 and sans 9 gives 10.35
    // (×1.15); display 50 gives 44 and 25 gives 22 (×0.88). Extra kerning does not change the
    // height.
    const Case cases[] = {
        {monoFont (10.0f), embedded.monoRegular, 11.2f},
        {monoFont (10.0f, juce::Font::bold), embedded.monoBold, 11.2f},
        {sansFont (20.0f), embedded.sansRegular, 23.0f},
        {sansFont (9.0f, juce::Font::bold).withExtraKerningFactor (0.08f), embedded.sansBold, 10.35f},
        {displayFont (50.0f), embedded.display, 44.0f},
        {displayFontKerned (25.0f), embedded.display, 22.0f},
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.font.getTypefacePtr(), c.typeface) << c.font.getTypefaceName();
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height) << c.font.getTypefaceName();
    }
    // displayFontKerned adds 0.08 extra kerning, while displayFont adds none.
    EXPECT_FLOAT_EQ (displayFontKerned (25.0f).getExtraKerningFactor(), 0.08f);
    EXPECT_FLOAT_EQ (displayFont (25.0f).getExtraKerningFactor(), 0.0f);
}

TEST (FontsTest, MeasureTextGivesTheInkBoxAboveTheBaseline)
{
    const auto font = displayFont (46.0f);
    // A negative top means the box extends upward from a baseline at y = 0. The ink stays shorter
    // than the font ascent.
    const auto h = measureText (font, "H");
    EXPECT_LT (h.getY(), 0.0f);
    EXPECT_NEAR (h.getBottom(), 0.0f, 0.5f); // a capital sits on the baseline
    EXPECT_GT (h.getHeight(), 20.0f);
    EXPECT_LT (h.getHeight(), font.getAscent());
    // The factor 1.8 rather than 2 leaves room for side bearings that one glyph and two glyphs do
    // not share.
    EXPECT_GT (measureText (font, "HH").getWidth(), h.getWidth() * 1.8f);
    // An empty string gives an empty rectangle.
    EXPECT_TRUE (measureText (font, {}).isEmpty());
}
