#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace quorin
{
// The typefaces compiled into the program, made once per process on first use. A member is null
// when its resource could not be turned into a typeface.
struct EmbeddedTypefaces
{
    juce::Typeface::Ptr sansRegular, sansBold; // Inter
    juce::Typeface::Ptr monoRegular, monoBold; // JetBrains Mono
    juce::Typeface::Ptr display;               // Audiowide

    static const EmbeddedTypefaces& get();
};

// The monospaced and the sans-serif family: the first candidate found among the installed
// typeface names (compared exactly), where an embedded family counts as installed. A font of an
// embedded family is made on its typeface, one per weight, so that it never falls back to a font
// of the machine.
class FontFamilies
{
public:
    static const juce::StringArray& monoCandidates();
    static const juce::StringArray& sansCandidates();

    FontFamilies (const juce::StringArray& installedNames, const EmbeddedTypefaces& embedded);

    // Chosen once per process from the framework's list of installed typefaces.
    static const FontFamilies& process();

    juce::Font mono (float height, int style) const;
    juce::Font sans (float height, int style) const;

    const juce::String& monoFamily() const { return monoName; }
    const juce::String& sansFamily() const { return sansName; }

private:
    juce::String monoName, sansName;
    juce::Typeface::Ptr monoRegular, monoBold, sansRegular, sansBold;
};

// Style flags are the framework's: 0 plain, 1 bold.
juce::Font monoFont (float height, int style = juce::Font::plain);
juce::Font sansFont (float height, int style = juce::Font::plain);
juce::Font displayFont (float height);
juce::Font displayFontKerned (float height);

void drawDisplayText (juce::Graphics& g, const juce::String& text, juce::Rectangle<int> area, juce::Justification justification,
                      juce::Colour colour, float height);

// The ink box of the text laid out on one line from the origin; y is negative above the baseline.
juce::Rectangle<float> measureText (const juce::Font& font, const juce::String& text);
} // namespace quorin
