/*
 * Checks the colour-scheme module against hand-typed tables: each palette slot and source colour
 * in each of the six scheme columns, and the colours that LookAndFeel::applyPalette gives the
 * framework colour ids. expectScheme reads the live palette through currentPalette, the source
 * colours through sourceColour and the look-and-feel through findColour, so each scheme is checked
 * as the rest of the program sees it after applyScheme. The scheme is global state, so the
 * SchemeReset fixture applies scheme 0 after each test. Further tests cover switching order,
 * clamped indices, resetPalette and adaptColour, which maps colours onto the scheme's accents or
 * its text colour.
 */
#include "gui/look/LookAndFeel.h"
#include "gui/look/Palette.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using namespace velmora::scheme;

namespace
{
// The palette, typed from the scheme table: one row per slot, one column per scheme.
constexpr std::uint32_t kExpectedPalette[27][6] = {
    {0xff0b0c0e, 0xff0a0a0a, 0xff0a0d13, 0xff0a0a0c, 0xffe8e6e1, 0xffd9c9a3},
    {0xff060709, 0xff050505, 0xff05070b, 0xff050506, 0xffd2cfc8, 0xffbfae87},
    {0xff070809, 0xff070707, 0xff060910, 0xff060607, 0xff31362e, 0xff3e3320},
    {0xff121317, 0xff141414, 0xff121722, 0xff16161a, 0xffdedbd4, 0xffcfbe95},
    {0xff121317, 0xff141414, 0xff121722, 0xff16161a, 0xffdedbd4, 0xffcfbe95},
    {0xff121317, 0xff141414, 0xff121722, 0xff16161a, 0xffdedbd4, 0xffcfbe95},
    {0xff191b20, 0xff1c1c1c, 0xff1a2130, 0xff202027, 0xffcfccc4, 0xffc2b189},
    {0xff20232a, 0xff262626, 0xff232c40, 0xff2c2c35, 0xffc4c1b8, 0xffb8a67c},
    {0xff191b20, 0xff1a1a1a, 0xff192030, 0xff1d1d24, 0xffc6c2b8, 0xff6b5334},
    {0xff2f333c, 0xff32302c, 0xff2c3648, 0xff3a3a46, 0xffa8a49a, 0xff8f7d55},
    {0xff3c414c, 0xff45423c, 0xff3a4760, 0xff4c4c5a, 0xff8e8a80, 0xff7a683f},
    {0xff8a2be2, 0xff9aa0ac, 0xff8d9bff, 0xffe8e8f0, 0xff8a6fb8, 0xff9a7458},
    {0xffb07bff, 0xffc4cad6, 0xffb7c1ff, 0xffffffff, 0xff8472a6, 0xff80634e},
    {0xff5a4a78, 0xff565b66, 0xff4d5590, 0xff70707c, 0xffc4b6dd, 0xffc9b3a0},
    {0xffb6ff1a, 0xffe8e2cf, 0xff5ab4ff, 0xff59b8ff, 0xff5e7f37, 0xff735422},
    {0xff8fce2b, 0xffc9c2ab, 0xff4592d2, 0xff4796d2, 0xff82a85c, 0xffb98f4a},
    {0xff556b2a, 0xff6e6a5c, 0xff2a4f73, 0xff2b5573, 0xffa8bf93, 0xffc9b08a},
    {0xffffb31a, 0xffffb31a, 0xffffb31a, 0xffffb31a, 0xffffb31a, 0xffffb31a},
    {0xff6e5012, 0xff6e5012, 0xff6e5012, 0xff6e5012, 0xff6e5012, 0xff6e5012},
    {0xffd6dae0, 0xffe0dcd2, 0xffd2d9e6, 0xffe8eaee, 0xff26241f, 0xff2a2014},
    {0xff7c828c, 0xff8a867c, 0xff79839a, 0xff9a9ea8, 0xff646057, 0xff584c38},
    {0xff9fb84a, 0xffb0a98e, 0xff7fa8cc, 0xff9cc4e4, 0xff4f6823, 0xff674810},
    {0xffb6ff1a, 0xffe8e2cf, 0xff5ab4ff, 0xff59b8ff, 0xff7fb838, 0xffe5c06a},
    {0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000},
    {0xff67209f, 0xff1e1e20, 0xff1e2a4a, 0xff232330, 0xffd4d0dd, 0xffc4a86a},
    {0xff521d83, 0xff141416, 0xff141c30, 0xff17171f, 0xffc6c2d2, 0xffb89a58},
    {0xffb07bff, 0xff4a4a4e, 0xff4a5c8a, 0xff50506a, 0xff7a6f92, 0xff6a5528},
};

// Source colours by scheme; in scheme 0 the first four follow the palette (values of scheme 0).
constexpr std::uint32_t kExpectedSources[6][9] = {
    {0xffb6ff1a, 0xffb07bff, 0xffffb31a, 0xffd6dae0, 0xff8fd6ff, 0xffff8fd6, 0xffe2ff8f, 0xffc9a3ff, 0xffffa870},
    {0xffe8e2cf, 0xff7fb3d5, 0xffffb31a, 0xffa8a8a8, 0xff6fcf97, 0xffe07a8f, 0xfff2d16b, 0xffb39ddb, 0xffffa870},
    {0xff5ab4ff, 0xffb7c1ff, 0xffffb31a, 0xff9aa3b5, 0xff4fe0c8, 0xffff8fb8, 0xfff5e27a, 0xffe07bff, 0xffffa870},
    {0xff56b4e9, 0xfff0e442, 0xffe69f00, 0xffe8eaee, 0xff1fae84, 0xffcc79a7, 0xff2b86c8, 0xffe0661a, 0xffffa870},
    {0xff8fc456, 0xffa58fd0, 0xfff0a020, 0xff8c8a84, 0xff4fb3cf, 0xffd77fa8, 0xffc9b440, 0xff6575e1, 0xffffa870},
    {0xfff0dc8c, 0xffd4896a, 0xffffb31a, 0xffb8ab90, 0xff7fc4b0, 0xffd68aa8, 0xffb8d46a, 0xffa9a0e0, 0xffffa870},
};

// Framework colour id and the palette slot it takes (-1 transparent, -2 white, -3 purple at
// alpha 0x8c, -4 purple at alpha 0x66). By name: the rotary accent is the outline colour id.
const int kExpectedColourIds[33][2] = {
    {juce::ResizableWindow::backgroundColourId, 0},
    {juce::Slider::rotarySliderOutlineColourId, 14},
    {juce::Slider::trackColourId, 9},
    {juce::Slider::thumbColourId, 14},
    {juce::Slider::rotarySliderFillColourId, 14},
    {juce::Slider::backgroundColourId, 9},
    {juce::Slider::textBoxTextColourId, 22},
    {juce::Slider::textBoxBackgroundColourId, -1},
    {juce::Slider::textBoxOutlineColourId, -1},
    {juce::Label::textColourId, 19},
    {juce::ComboBox::backgroundColourId, 6},
    {juce::ComboBox::textColourId, 19},
    {juce::ComboBox::outlineColourId, 9},
    {juce::ComboBox::arrowColourId, 14},
    {juce::PopupMenu::backgroundColourId, 3},
    {juce::PopupMenu::textColourId, 19},
    {juce::PopupMenu::highlightedBackgroundColourId, -3},
    {juce::PopupMenu::highlightedTextColourId, -2},
    {juce::TextButton::buttonColourId, 6},
    {juce::TextButton::buttonOnColourId, 11},
    {juce::TextButton::textColourOffId, 19},
    {juce::TextButton::textColourOnId, -2},
    {juce::ToggleButton::textColourId, 19},
    {juce::ToggleButton::tickColourId, 14},
    {juce::ToggleButton::tickDisabledColourId, 20},
    {juce::AlertWindow::backgroundColourId, 3},
    {juce::AlertWindow::textColourId, 19},
    {juce::AlertWindow::outlineColourId, 9},
    {juce::TextEditor::backgroundColourId, 1},
    {juce::TextEditor::textColourId, 19},
    {juce::TextEditor::outlineColourId, 9},
    {juce::TextEditor::focusedOutlineColourId, 11},
    {juce::TextEditor::highlightColourId, -4},
};

// Turns a table entry into the expected ARGB value: a slot's value in this scheme, or one of the
// special codes.
std::uint32_t expectedIdColour (int slotOrSpecial, int scheme)
{
    // The purple's RGB comes from slot 11 of this scheme, with its alpha cleared so each code can
    // set its own.
    const auto purple = kExpectedPalette[11][scheme] & 0x00ffffffu;
    switch (slotOrSpecial)
    {
        case -1: return 0x00000000u;
        case -2: return 0xffffffffu;
        case -3: return 0x8c000000u | purple;
        case -4: return 0x66000000u | purple;
        default: return kExpectedPalette[slotOrSpecial][scheme];
    }
}

// Checks one scheme in three ways: palette slots, source colours and look-and-feel colour ids.
void expectScheme (int scheme, quorin::LookAndFeel& lnf)
{
    std::array<int, kPaletteSlots> snapshot;
    // 7 matches no expected value, because each of those has full alpha, so any slot left
    // unwritten fails.
    snapshot.fill (7);
    // currentPalette fills the array it is given and returns it.
    EXPECT_EQ (&currentPalette (snapshot), &snapshot);
    // The int slots hold raw ARGB bits, so they are cast before comparing.
    for (int slot = 0; slot < kPaletteSlots; ++slot)
        EXPECT_EQ ((std::uint32_t) snapshot[(size_t) slot], kExpectedPalette[slot][scheme]) << "scheme " << scheme << " slot " << slot;

    for (int source = 0; source < 9; ++source)
        EXPECT_EQ (sourceColour (source).getARGB(), kExpectedSources[scheme][source]) << "scheme " << scheme << " source " << source;

    // The look-and-feel only picks up the current scheme once applyPalette runs.
    lnf.applyPalette();
    // Ids print in hex to match how the framework declares them.
    for (const auto& [id, slot] : kExpectedColourIds)
        EXPECT_EQ (lnf.findColour (id).getARGB(), expectedIdColour (slot, scheme)) << "scheme " << scheme << " id " << std::hex << id;
}

struct SchemeReset : ::testing::Test
{
    // Later tests assume scheme 0, so it is restored even when a test fails.
    void TearDown() override { applyScheme (0); }
};
} // namespace

using PaletteTest = SchemeReset;

TEST_F (PaletteTest, EverySchemeAfterEveryOtherMatchesTheTables)
{
    quorin::LookAndFeel lnf;
    // Before any applyScheme call, the global state must already be scheme 0.
    expectScheme (0, lnf);
    // Trying every pair of schemes, each scheme at both ends, shows that no colour from the
    // previous scheme leaks into the next.
    for (int from = 0; from < kSchemeCount; ++from)
        for (int to = 0; to < kSchemeCount; ++to)
        {
            applyScheme (from);
            applyScheme (to);
            EXPECT_EQ (currentIndex, to);
            // nonDefault holds for every index except 0, and isLight only for 4 and 5.
            EXPECT_EQ (nonDefault, to != 0);
            EXPECT_EQ (isLight, to >= 4);
            expectScheme (to, lnf);
        }
}

TEST_F (PaletteTest, TweedThenMidnightLeavesNoTweedColour)
{
    applyScheme (5);
    applyScheme (2);
    std::array<int, kPaletteSlots> snapshot;
    // Every slot must match scheme 2's column, with nothing left from scheme 5.
    currentPalette (snapshot);
    for (int slot = 0; slot < kPaletteSlots; ++slot)
        EXPECT_EQ ((std::uint32_t) snapshot[(size_t) slot], kExpectedPalette[slot][2]) << slot;
}

TEST_F (PaletteTest, OutOfRangeIndicesAreClamped)
{
    applyScheme (5);
    // A negative index clamps to scheme 0; the window colour checked is slot 0 of that column.
    applyScheme (-1);
    EXPECT_EQ (currentIndex, 0);
    EXPECT_FALSE (nonDefault);
    EXPECT_FALSE (isLight);
    EXPECT_EQ (Palette::window.getARGB(), 0xff0b0c0eu);

    // An index above the range clamps to the last scheme, 5, which is light.
    applyScheme (9);
    EXPECT_EQ (currentIndex, 5);
    EXPECT_TRUE (isLight);
    EXPECT_EQ (Palette::window.getARGB(), 0xffd9c9a3u);

    for (int scheme = 0; scheme < kSchemeCount; ++scheme)
    {
        applyScheme (scheme);
        // A negative source index gives source 0. Index 20 gives the value the table holds for
        // source 8 in every scheme, which is what clamping to the last source would give.
        EXPECT_EQ (sourceColour (-3), sourceColour (0));
        EXPECT_EQ (sourceColour (20).getARGB(), 0xffffa870u);
    }
}

TEST_F (PaletteTest, ResetPaletteKeepsTheIndex)
{
    applyScheme (4);
    // resetPalette puts back scheme 0's colours but keeps the index and the light flag of scheme
    // 4.
    resetPalette();
    EXPECT_EQ (currentIndex, 4);
    EXPECT_TRUE (isLight);
    EXPECT_EQ (Palette::window.getARGB(), 0xff0b0c0eu);
}

using AdaptColourTest = SchemeReset;

TEST_F (AdaptColourTest, SchemeZeroChangesNothing)
{
    applyScheme (0);
    // In scheme 0 every colour passes through unchanged, including its alpha.
    for (auto argb : {0xff00ff00u, 0x80cccccc, 0xff8a2be2u, 0x00123456u})
        EXPECT_EQ (quorin::adaptColour (juce::Colour (argb)).getARGB(), argb);
}

TEST_F (AdaptColourTest, LightGreysBecomeTheTextColourWithTheirAlpha)
{
    applyScheme (4);
    // A grey of brightness 0.8 with alpha 0x7b takes on the text colour's RGB and keeps its alpha.
    const auto grey = juce::Colour::fromHSV (0.0f, 0.0f, 0.8f, 1.0f).withAlpha ((juce::uint8) 0x7b);
    EXPECT_EQ (quorin::adaptColour (grey).getARGB(), (Palette::text.getARGB() & 0x00ffffffu) | 0x7b000000u);

    // A dark grey is left alone, so only light greys are replaced.
    const auto darkGrey = juce::Colour (0xff404040);
    EXPECT_EQ (quorin::adaptColour (darkGrey), darkGrey);

    applyScheme (2); // a dark scheme keeps greys
    EXPECT_EQ (quorin::adaptColour (grey), grey);
}

TEST_F (AdaptColourTest, HueBandsChooseTheAccent)
{
    // Just inside and just outside each band edge; 0 keeps, 1 lime, 2 purple.
    struct Case
    {
        float hue;
        int accent;
    };
    // The cases set the bands. Lime starts between hues 0.15 and 0.17 and ends between 0.39 and
    // 0.41. Lime starts again between 0.525 and 0.545. Purple takes over between 0.605 and 0.625
    // and ends between 0.85 and 0.87.
    const Case cases[] = {
        {0.15f, 0}, {0.17f, 1}, {0.39f, 1}, {0.41f, 0}, {0.525f, 0}, {0.545f, 1},
        {0.605f, 1}, {0.625f, 2}, {0.85f, 2}, {0.87f, 0}, {0.0f, 0},
    };
    // One dark scheme and one light scheme, since brightness is mapped differently in each.
    for (int scheme : {2, 4})
    {
        applyScheme (scheme);
        for (const auto& c : cases)
        {
            // High saturation and a non-opaque alpha show whether saturation is capped and alpha
            // kept.
            const auto in = juce::Colour::fromHSV (c.hue, 0.9f, 0.8f, 1.0f).withAlpha ((juce::uint8) 200);
            const auto out = quorin::adaptColour (in);
            if (c.accent == 0)
            {
                EXPECT_EQ (out, in) << c.hue;
                continue;
            }
            const auto accent = c.accent == 1 ? Palette::lime : Palette::purple;
            EXPECT_NEAR (out.getHue(), accent.getHue(), 0.01f) << c.hue;
            // Saturation comes down to the accent's when the input's is higher, and is never
            // raised.
            EXPECT_NEAR (out.getSaturation(), std::min (in.getSaturation(), accent.getSaturation()), 0.02f) << c.hue;
            // In the light scheme, brightness 0.8 becomes (0.8 * 0.3 + 0.7) = 0.94 times the
            // accent's brightness; the dark scheme keeps the input's 0.8.
            const float brightness = scheme == 4 ? (in.getBrightness() * 0.3f + 0.7f) * accent.getBrightness() : in.getBrightness();
            EXPECT_NEAR (out.getBrightness(), brightness, 0.01f) << c.hue;
            EXPECT_EQ (out.getAlpha(), 200) << c.hue;
        }
    }
}
