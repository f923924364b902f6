#include "gui/editor/VelmoraEditor.h"

#include "gui/look/Fonts.h"
#include "gui/look/Palette.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

namespace
{
// The design canvas is 1390 units wide; its height differs per edition.
constexpr int canvasWidth = 1390;
constexpr int canvasHeight = velmora::isMidiEdition ? 835 : 1551;
constexpr int initialWidth = 1180;
} // namespace

VelmoraEditor::VelmoraEditor (VelmoraProcessor& p)
    : juce::AudioProcessorEditor (p), processor (p)
{
    // The scheme may have been changed by the other edition or another build since this module
    // last read it.
    velmora::scheme::applyScheme (velmora::scheme::loadScheme());
    lookAndFeel.applyPalette();
    tileLookAndFeel.applyPalette();
    setLookAndFeel (&lookAndFeel);

    schemeHub = velmora::scheme::getHub();
    schemeHub->addChangeListener (this);

    setSize (initialWidth, juce::roundToInt (initialWidth * (double) canvasHeight / canvasWidth));
}

VelmoraEditor::~VelmoraEditor()
{
    schemeHub->removeChangeListener (this);
    setLookAndFeel (nullptr);
}

void VelmoraEditor::changeListenerCallback (juce::ChangeBroadcaster*)
{
    lookAndFeel.applyPalette();
    tileLookAndFeel.applyPalette();
    repaint();
}

void VelmoraEditor::paint (juce::Graphics& g)
{
    using velmora::scheme::Palette;
    g.fillAll (Palette::window);
    quorin::drawDisplayText (g, processor.getName(), getLocalBounds().removeFromTop (80), juce::Justification::centred,
                             Palette::text, 32.0f);
}
