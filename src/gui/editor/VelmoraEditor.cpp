#include "gui/editor/VelmoraEditor.h"

#include "gui/editor/EditorSize.h"
#include "gui/editor/ScaledHost.h"
#include "gui/look/DxView.h"
#include "gui/look/EngineLcd.h"
#include "gui/look/EnvGraph.h"
#include "gui/look/EnvLcd.h"
#include "gui/look/FilterLcd.h"
#include "gui/look/MidiMonitor.h"
#include "gui/look/MotionLcd.h"
#include "gui/look/NoiseLcd.h"
#include "gui/look/OscEnvLcd.h"
#include "gui/look/RoutesView.h"
#include "gui/look/SourceTiles.h"
#include "gui/look/XyPad.h"
#include "processor/ChordVoicing.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

using namespace velmora::editor;

VelmoraEditor::VelmoraEditor (VelmoraProcessor& p) : juce::AudioProcessorEditor (p), processor (p)
{
    // The scheme may have been changed by the other edition or another build since this module
    // last read it.
    velmora::scheme::applyScheme (velmora::scheme::loadScheme());
    lookAndFeel.applyPalette();
    tileLookAndFeel.applyPalette();
    velmora::scheme::currentPalette (paletteSnapshot);
    schemeHub = velmora::scheme::getHub();
    schemeHub->addChangeListener (this);

    setLookAndFeel (&lookAndFeel);
    logo = velmora::loadLogo();

    addAndMakeVisible (content);
    content.setBounds (0, 0, kCanvasWidth, kCanvasHeight);
    currentParent = &content;

    buildHeader();
    wireContentAndHeader();
    buildChordBlockSection();
    installChordBlockHandlers();
    buildStreamSection();
    installStreamHandlers();
    nerdPanel = std::make_unique<NerdPanel> (*this);
    buildLibraryAndEngine();
    currentParent = nerdPanel.get();
    buildNerdPanel();
    currentParent = &content;
    buildSoundPanel();
    buildEffects();
    buildNoiseSubAndRoll();
    installRollView();
    if constexpr (velmora::isMidiEdition)
    {
        buildMidiOut();
        buildHostedPanel();
        wireHostedPanel();
        refreshHostedPanel();
    }
    registerHeaderAndEngine();
    restyleFaders();
    buildLearnBanner();
    setUpWorkingBlock();
    buildLibraryMenus();
    connectParameterMenus();
    wireSynthPanel();
    installSixOpImport();

    refreshChordReadout();
    refreshClockPortMenu (true);
    showEngineGroups (true);
    buildEffectsRack();
    refreshOperatorPanel();
    refreshRouteBadges();
    refreshRollCaption();
    layoutControls();

    nerdHost = std::make_unique<ScaledHost> (*nerdPanel, kNerdWidth, kNerdHeight);
    nerdHost->setLookAndFeel (&lookAndFeel);

    setResizable (true, true);
    constrainer.setFixedAspectRatio ((double) kCanvasWidth / (double) kCanvasHeight);
    constrainer.setSizeLimits (kMinimumWidth, kMinimumHeight, kMaximumWidth, kMaximumHeight);
    setConstrainer (&constrainer);

    setFirstSize();
    shownRestoreCount = processor.streamRestoreCount();
    startTimerHz (30);
}

VelmoraEditor::~VelmoraEditor()
{
    // Nothing may call back into the editor once it starts going: the timer first, then every
    // hook the processor or the scheme code holds.
    stopTimer();
    // A chooser or name prompt still open must not answer an editor on its way out, nor outlive
    // the look-and-feel the prompt wears.
    if (libraryDialogs != nullptr)
    {
        libraryDialogs->closeFileChooser();
        libraryDialogs->closeNamePrompt();
    }
    // An open menu would stay on the screen after its editor; its result reaches nothing anyway.
    juce::PopupMenu::dismissAllActiveMenus();
    processor.onFillOptionsMenu = nullptr;
    schemeHub->removeChangeListener (this);
    // No hosting hook may reach the editor from here on; the windows show instances' editors.
    if constexpr (velmora::isMidiEdition)
        tearDownHostedPanel();
    // The tile look-and-feel is a member that goes before the controls that use it.
    swingSlider.setLookAndFeel (nullptr);
    for (auto& knob : knobs)
        knob->slider->setLookAndFeel (nullptr);
    for (auto& slider : operatorSliders)
        slider.setLookAndFeel (nullptr);
    // The window shows the panel's host, which the editor owns.
    nerdWindow.reset();
    if (nerdHost != nullptr)
        nerdHost->setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);
}

void VelmoraEditor::setFirstSize()
{
    const auto size = velmora::firstEditorSizeFor (processor, kCanvasHeight);
    setSize (size.x, size.y);
}

juce::AudioProcessorValueTreeState& VelmoraEditor::parameterState() const
{
    return processor.parameters;
}

//==============================================================================
void VelmoraEditor::Content::mouseDoubleClick (const juce::MouseEvent& e)
{
    if (onDoubleClick)
        onDoubleClick (e);
}

void VelmoraEditor::Content::mouseDown (const juce::MouseEvent& e)
{
    if (e.mods.isRightButtonDown())
    {
        if (onPopupClick)
            onPopupClick (e);
    }
    else if (onClick)
        onClick (e);
}

VelmoraEditor::NerdPanel::NerdPanel (VelmoraEditor& owner) : editor (owner)
{
    setOpaque (true);
    repaint();
}

void VelmoraEditor::NerdPanel::resized()
{
    editor.layoutSynthPanel();
}

//==============================================================================
void VelmoraEditor::paint (juce::Graphics& g)
{
    statusRects = velmora::paintEditorBackground (g, scale, areas, logo, statusText, statusColour);
}

void VelmoraEditor::resized()
{
    scale = (float) getWidth() / (float) kCanvasWidth;
    content.setTransform (juce::AffineTransform::scale (scale));
    processor.storeEditorSize (getWidth(), getHeight());
}

//==============================================================================
juce::Component* VelmoraEditor::findControl (const juce::String& name) const
{
    const auto found = controlsByName.find (name);
    return found != controlsByName.end() ? found->second : nullptr;
}

juce::Label* VelmoraEditor::findCaption (const juce::String& name) const
{
    const auto found = captionsByName.find (name);
    return found != captionsByName.end() ? found->second : nullptr;
}

KnobControl* VelmoraEditor::findKnob (const juce::String& name) const
{
    const auto found = knobsByName.find (name);
    return found != knobsByName.end() ? found->second : nullptr;
}

void VelmoraEditor::setUpWorkingBlock()
{
    const auto& stream = processor.editorStream;
    if (stream.count <= 0)
    {
        workingBlock = velmora::Block();
        workingBlock.chord.shape = 5;
        velmora::voiceBlock (workingBlock);
    }
    else
        workingBlock = stream.blocks[0];
    selectedBlock = -1;
}
