/*
 * Supplies the program's fonts: it loads the compiled-in typefaces once and picks a monospaced and
 * a sans-serif family once per process from the installed names. The mono, sans and display
 * helpers then build fonts on the embedded typefaces where they loaded, and by family name
 * otherwise. Each helper scales the requested height by its own factor, so the same height gives
 * different sizes across the three kinds.
 */
#include "gui/look/Fonts.h"

#include "VelmoraFonts.h"

namespace quorin
{
namespace
{
// Factors applied to every requested height; mono (12, plain) asks for a 13.44 px font.
constexpr float kMonoHeightFactor = 1.12f;
constexpr float kSansHeightFactor = 1.15f;
constexpr float kDisplayHeightFactor = 0.88f;
constexpr float kDisplayKerning = 0.08f;

// A typeface that comes back without a name is treated as a failed load, as is empty or missing
// data.
juce::Typeface::Ptr load (const char* data, int size)
{
    if (data == nullptr || size <= 0)
        return nullptr;
    auto typeface = juce::Typeface::createSystemTypefaceFor (data, (size_t) size);
    if (typeface == nullptr || typeface->getName().isEmpty())
        return nullptr;
    return typeface;
}

// Returns the first candidate, in list order, that appears in the installed names with case
// significant.
juce::String choose (const juce::StringArray& candidates, const juce::StringArray& installed, const juce::String& fallback)
{
    for (const auto& name : candidates)
        if (installed.contains (name, false))
            return name;
    return fallback;
}

// Uses the embedded typefaces only when both weights exist; the bold flag then picks the bold one,
// and the height is set afterwards because the typeface constructor carries no height.
juce::Font make (const juce::String& family, const juce::Typeface::Ptr& regular, const juce::Typeface::Ptr& bold,
                 float height, int style)
{
    if (regular != nullptr && bold != nullptr)
        return juce::Font ((style & juce::Font::bold) != 0 ? bold : regular).withHeight (height);
    return juce::Font (family, height, style);
}
} // namespace

const EmbeddedTypefaces& EmbeddedTypefaces::get()
{
    // A function-local static, so the fonts load on the first call only, and C++ makes that first
    // initialisation safe across threads.
    static const EmbeddedTypefaces typefaces = []
    {
        EmbeddedTypefaces t;
        t.sansRegular = load (VelmoraFonts::InterRegular_otf, VelmoraFonts::InterRegular_otfSize);
        t.sansBold = load (VelmoraFonts::InterBold_otf, VelmoraFonts::InterBold_otfSize);
        t.monoRegular = load (VelmoraFonts::JetBrainsMonoRegular_ttf, VelmoraFonts::JetBrainsMonoRegular_ttfSize);
        t.monoBold = load (VelmoraFonts::JetBrainsMonoBold_ttf, VelmoraFonts::JetBrainsMonoBold_ttfSize);
        t.display = load (VelmoraFonts::AudiowideRegular_ttf, VelmoraFonts::AudiowideRegular_ttfSize);
        return t;
    }();
    return typefaces;
}

const juce::StringArray& FontFamilies::monoCandidates()
{
    static const juce::StringArray names{"JetBrains Mono", "Cascadia Mono", "Consolas", "DejaVu Sans Mono",
                                         "Liberation Mono", "Courier New", "Menlo", "Monaco"};
    return names;
}

const juce::StringArray& FontFamilies::sansCandidates()
{
    static const juce::StringArray names{"Inter", "Segoe UI", "Roboto", "Helvetica Neue", "Arial", "DejaVu Sans", "Liberation Sans"};
    return names;
}

FontFamilies::FontFamilies (const juce::StringArray& installedNames, const EmbeddedTypefaces& embedded)
{
    // A family counts as embedded only when both of its weights loaded.
    auto installed = installedNames;
    const bool embeddedMono = embedded.monoRegular != nullptr && embedded.monoBold != nullptr;
    const bool embeddedSans = embedded.sansRegular != nullptr && embedded.sansBold != nullptr;
    // Adding the first candidate's name makes choose return it, so an embedded family wins over
    // every installed one.
    if (embeddedMono)
        installed.addIfNotAlreadyThere (monoCandidates()[0]);
    if (embeddedSans)
        installed.addIfNotAlreadyThere (sansCandidates()[0]);

    monoName = choose (monoCandidates(), installed, juce::Font::getDefaultMonospacedFontName());
    sansName = choose (sansCandidates(), installed, juce::Font::getDefaultSansSerifFontName());
    // When the embedded weights exist, the name chosen is always the first candidate, so this
    // branch then always stores both weights.
    if (embeddedMono && monoName == monoCandidates()[0])
    {
        monoRegular = embedded.monoRegular;
        monoBold = embedded.monoBold;
    }
    if (embeddedSans && sansName == sansCandidates()[0])
    {
        sansRegular = embedded.sansRegular;
        sansBold = embedded.sansBold;
    }
}

const FontFamilies& FontFamilies::process()
{
    // The installed names are read once; a typeface installed later is not seen until the process
    // restarts.
    static const FontFamilies families (juce::Font::findAllTypefaceNames(), EmbeddedTypefaces::get());
    return families;
}

juce::Font FontFamilies::mono (float height, int style) const
{
    return make (monoName, monoRegular, monoBold, height * kMonoHeightFactor, style);
}

juce::Font FontFamilies::sans (float height, int style) const
{
    return make (sansName, sansRegular, sansBold, height * kSansHeightFactor, style);
}

juce::Font monoFont (float height, int style)
{
    return FontFamilies::process().mono (height, style);
}

juce::Font sansFont (float height, int style)
{
    return FontFamilies::process().sans (height, style);
}

juce::Font displayFont (float height)
{
    // Without the embedded display typeface, the framework's default font is used at the same
    // scaled height.
    if (const auto& typeface = EmbeddedTypefaces::get().display; typeface != nullptr)
        return juce::Font (typeface).withHeight (height * kDisplayHeightFactor);
    return juce::Font (height * kDisplayHeightFactor);
}

juce::Font displayFontKerned (float height)
{
    return displayFont (height).withExtraKerningFactor (kDisplayKerning);
}

void drawDisplayText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                      juce::Colour colour, float height)
{
    // A non-finite height draws nothing, so a layout that divided by a zero size leaves no text.
    if (!std::isfinite (height))
        return;
    g.setFont (displayFontKerned (height));
    g.setColour (colour);
    // Ellipses are off, so text wider than the area is not shortened.
    g.drawText (text, area.toFloat(), justification, false);
}

// Measures the outline of the glyphs rather than their advances, so the box leaves out side
// bearings and spaces at either end; empty text gives an empty rectangle.
juce::Rectangle<float> measureText (const juce::Font& font, const juce::String& text)
{
    juce::GlyphArrangement glyphs;
    glyphs.addLineOfText (font, text, 0.0f, 0.0f);
    juce::Path outline;
    glyphs.createPath (outline);
    return outline.getBounds();
}
} // namespace quorin
