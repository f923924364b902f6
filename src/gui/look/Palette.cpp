/*
 * Holds the colour schemes and copies one of them into the process-wide Palette colours that views
 * paint from. kSchemeColours has one row of ARGB values per palette slot and one column per
 * scheme, and kSlots points at the Palette member for each row in the same order. writeColumn
 * copies a column through those pointers; applyScheme updates the scheme index and flags and then
 * writes the chosen column, and currentPalette reads the members back in slot order. sourceColour
 * picks modulation-source colours for the active scheme, and in scheme 0 follows the live palette
 * for some sources.
 */
#include "gui/look/Palette.h"

namespace velmora::scheme
{
namespace
{
using Column = std::array<std::uint32_t, kSchemeCount>;

// One row per palette slot in slot order, one column per scheme.
constexpr std::array<Column, kPaletteSlots> kSchemeColours{{
    {0xff0b0c0e, 0xff0a0a0a, 0xff0a0d13, 0xff0a0a0c, 0xffe8e6e1, 0xffd9c9a3}, // window
    {0xff060709, 0xff050505, 0xff05070b, 0xff050506, 0xffd2cfc8, 0xffbfae87}, // shadow
    {0xff070809, 0xff070707, 0xff060910, 0xff060607, 0xff31362e, 0xff3e3320}, // screen
    {0xff121317, 0xff141414, 0xff121722, 0xff16161a, 0xffdedbd4, 0xffcfbe95}, // panel
    {0xff121317, 0xff141414, 0xff121722, 0xff16161a, 0xffdedbd4, 0xffcfbe95}, // panelAlt
    {0xff121317, 0xff141414, 0xff121722, 0xff16161a, 0xffdedbd4, 0xffcfbe95}, // panelAlt2
    {0xff191b20, 0xff1c1c1c, 0xff1a2130, 0xff202027, 0xffcfccc4, 0xffc2b189}, // control
    {0xff20232a, 0xff262626, 0xff232c40, 0xff2c2c35, 0xffc4c1b8, 0xffb8a67c}, // controlRaised
    {0xff191b20, 0xff1a1a1a, 0xff192030, 0xff1d1d24, 0xffc6c2b8, 0xff6b5334}, // knobFace
    {0xff2f333c, 0xff32302c, 0xff2c3648, 0xff3a3a46, 0xffa8a49a, 0xff8f7d55}, // outline
    {0xff3c414c, 0xff45423c, 0xff3a4760, 0xff4c4c5a, 0xff8e8a80, 0xff7a683f}, // bevelLight
    {0xff8a2be2, 0xff9aa0ac, 0xff8d9bff, 0xffe8e8f0, 0xff8a6fb8, 0xff9a7458}, // purple
    {0xffb07bff, 0xffc4cad6, 0xffb7c1ff, 0xffffffff, 0xff8472a6, 0xff80634e}, // purpleLight
    {0xff5a4a78, 0xff565b66, 0xff4d5590, 0xff70707c, 0xffc4b6dd, 0xffc9b3a0}, // purpleDim
    {0xffb6ff1a, 0xffe8e2cf, 0xff5ab4ff, 0xff59b8ff, 0xff5e7f37, 0xff735422}, // lime
    {0xff8fce2b, 0xffc9c2ab, 0xff4592d2, 0xff4796d2, 0xff82a85c, 0xffb98f4a}, // limeMid
    {0xff556b2a, 0xff6e6a5c, 0xff2a4f73, 0xff2b5573, 0xffa8bf93, 0xffc9b08a}, // limeDim
    {0xffffb31a, 0xffffb31a, 0xffffb31a, 0xffffb31a, 0xffffb31a, 0xffffb31a}, // amber
    {0xff6e5012, 0xff6e5012, 0xff6e5012, 0xff6e5012, 0xff6e5012, 0xff6e5012}, // amberDim
    {0xffd6dae0, 0xffe0dcd2, 0xffd2d9e6, 0xffe8eaee, 0xff26241f, 0xff2a2014}, // text
    {0xff7c828c, 0xff8a867c, 0xff79839a, 0xff9a9ea8, 0xff646057, 0xff584c38}, // textDim
    {0xff9fb84a, 0xffb0a98e, 0xff7fa8cc, 0xff9cc4e4, 0xff4f6823, 0xff674810}, // olive
    {0xffb6ff1a, 0xffe8e2cf, 0xff5ab4ff, 0xff59b8ff, 0xff7fb838, 0xffe5c06a}, // screenText
    {0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000, 0xff000000}, // black
    {0xff67209f, 0xff1e1e20, 0xff1e2a4a, 0xff232330, 0xffd4d0dd, 0xffc4a86a}, // headerPurple
    {0xff521d83, 0xff141416, 0xff141c30, 0xff17171f, 0xffc6c2d2, 0xffb89a58}, // headerPurpleDark
    {0xffb07bff, 0xff4a4a4e, 0xff4a5c8a, 0xff50506a, 0xff7a6f92, 0xff6a5528}, // headerPurpleLight
}};

// Slot order of the snapshot.
const std::array<juce::Colour*, kPaletteSlots> kSlots{
    &Palette::window,        &Palette::shadow,       &Palette::screen,      &Palette::panel,
    &Palette::panelAlt,      &Palette::panelAlt2,    &Palette::control,     &Palette::controlRaised,
    &Palette::knobFace,      &Palette::outline,      &Palette::bevelLight,  &Palette::purple,
    &Palette::purpleLight,   &Palette::purpleDim,    &Palette::lime,        &Palette::limeMid,
    &Palette::limeDim,       &Palette::amber,        &Palette::amberDim,    &Palette::text,
    &Palette::textDim,       &Palette::olive,        &Palette::screenText,  &Palette::black,
    &Palette::headerPurple,  &Palette::headerPurpleDark, &Palette::headerPurpleLight};

// Copies one scheme column into every Palette member; the scheme must be 0..kSchemeCount - 1,
// which applyScheme ensures by clamping. Row i of kSchemeColours lands in kSlots[i], so the two
// tables must list the slots in the same order.
void writeColumn (int scheme)
{
    for (size_t slot = 0; slot < kSlots.size(); ++slot)
        *kSlots[slot] = juce::Colour (kSchemeColours[slot][(size_t) scheme]);
}
} // namespace

// Each member starts as scheme 0, read from column 0 of its row, so the palette is usable before
// applyScheme runs.
juce::Colour Palette::window { kSchemeColours[0][0] };
juce::Colour Palette::shadow { kSchemeColours[1][0] };
juce::Colour Palette::screen { kSchemeColours[2][0] };
juce::Colour Palette::panel { kSchemeColours[3][0] };
juce::Colour Palette::panelAlt { kSchemeColours[4][0] };
juce::Colour Palette::panelAlt2 { kSchemeColours[5][0] };
juce::Colour Palette::control { kSchemeColours[6][0] };
juce::Colour Palette::controlRaised { kSchemeColours[7][0] };
juce::Colour Palette::knobFace { kSchemeColours[8][0] };
juce::Colour Palette::outline { kSchemeColours[9][0] };
juce::Colour Palette::bevelLight { kSchemeColours[10][0] };
juce::Colour Palette::purple { kSchemeColours[11][0] };
juce::Colour Palette::purpleLight { kSchemeColours[12][0] };
juce::Colour Palette::purpleDim { kSchemeColours[13][0] };
juce::Colour Palette::lime { kSchemeColours[14][0] };
juce::Colour Palette::limeMid { kSchemeColours[15][0] };
juce::Colour Palette::limeDim { kSchemeColours[16][0] };
juce::Colour Palette::amber { kSchemeColours[17][0] };
juce::Colour Palette::amberDim { kSchemeColours[18][0] };
juce::Colour Palette::text { kSchemeColours[19][0] };
juce::Colour Palette::textDim { kSchemeColours[20][0] };
juce::Colour Palette::olive { kSchemeColours[21][0] };
juce::Colour Palette::screenText { kSchemeColours[22][0] };
juce::Colour Palette::black { kSchemeColours[23][0] };
juce::Colour Palette::headerPurple { kSchemeColours[24][0] };
juce::Colour Palette::headerPurpleDark { kSchemeColours[25][0] };
juce::Colour Palette::headerPurpleLight { kSchemeColours[26][0] };

// Rows are schemes and columns are modulation sources 0..8.
const std::array<std::array<std::uint32_t, kModulationSourceCount>, kSchemeCount> SourceColourTables{{
    // Scheme 0 takes LFO 1, LFO 2, ENV 1 and ENV 2 from the live palette; the rest are fixed.
    {0xffb6ff1a, 0xffb07bff, 0xffffb31a, 0xffd6dae0, 0xff8fd6ff, 0xffff8fd6, 0xffe2ff8f, 0xffc9a3ff, 0xffffa870},
    {0xffe8e2cf, 0xff7fb3d5, 0xffffb31a, 0xffa8a8a8, 0xff6fcf97, 0xffe07a8f, 0xfff2d16b, 0xffb39ddb, 0xffffa870},
    {0xff5ab4ff, 0xffb7c1ff, 0xffffb31a, 0xff9aa3b5, 0xff4fe0c8, 0xffff8fb8, 0xfff5e27a, 0xffe07bff, 0xffffa870},
    {0xff56b4e9, 0xfff0e442, 0xffe69f00, 0xffe8eaee, 0xff1fae84, 0xffcc79a7, 0xff2b86c8, 0xffe0661a, 0xffffa870},
    {0xff8fc456, 0xffa58fd0, 0xfff0a020, 0xff8c8a84, 0xff4fb3cf, 0xffd77fa8, 0xffc9b440, 0xff6575e1, 0xffffa870},
    {0xfff0dc8c, 0xffd4896a, 0xffffb31a, 0xffb8ab90, 0xff7fc4b0, 0xffd68aa8, 0xffb8d46a, 0xffa9a0e0, 0xffffa870},
}};

void resetPalette()
{
    // Writes column 0 only; currentIndex, nonDefault and isLight keep their values.
    writeColumn (0);
}

void applyScheme (int index)
{
    // Any negative index selects scheme 0 and clears both flags.
    if (index < 0)
    {
        currentIndex = 0;
        nonDefault = false;
        isLight = false;
        resetPalette();
        return;
    }
    // An index past the last scheme clamps to it: applyScheme(9) sets index 5, nonDefault true and
    // isLight true, then writes column 5.
    index = std::min (index, kSchemeCount - 1);
    currentIndex = index;
    nonDefault = index != 0;
    isLight = index >= 4;
    // A scheme above 0 first gets column 0 and then its own column written over it.
    resetPalette();
    if (index > 0)
        writeColumn (index);
}

std::array<int, kPaletteSlots>& currentPalette (std::array<int, kPaletteSlots>& out)
{
    // Every slot is overwritten next, since kSlots covers all kPaletteSlots slots.
    out.fill (0);
    for (size_t slot = 0; slot < kSlots.size(); ++slot)
        out[slot] = (int) kSlots[slot]->getARGB();
    return out;
}

juce::Colour sourceColour (int source)
{
    source = juce::jlimit (0, kModulationSourceCount - 1, source);
    // Schemes above 0 take every source from their own table row.
    if (currentIndex > 0)
        return juce::Colour (SourceColourTables[(size_t) currentIndex][(size_t) source]);
    // In scheme 0 sources 0 to 3 follow the live Palette members and sources 4 to 8 come from row
    // 0 of the table; sourceColour(12) clamps to 8 and returns row 0, column 8.
    switch (source)
    {
        case 0: return Palette::lime;
        case 1: return Palette::purpleLight;
        case 2: return Palette::amber;
        case 3: return Palette::text;
        default: return juce::Colour (SourceColourTables[0][(size_t) source]);
    }
}
} // namespace velmora::scheme
