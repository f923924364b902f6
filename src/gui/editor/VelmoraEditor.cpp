#include "gui/editor/VelmoraEditor.h"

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
    setSize (initialWidth, juce::roundToInt (initialWidth * (double) canvasHeight / canvasWidth));
}

VelmoraEditor::~VelmoraEditor() = default;

void VelmoraEditor::paint (juce::Graphics& g)
{
    g.fillAll (juce::Colour (0xff15171a));
    g.setColour (juce::Colours::white);
    g.setFont (28.0f);
    g.drawText (processor.getName(), getLocalBounds().removeFromTop (80), juce::Justification::centred);
}
