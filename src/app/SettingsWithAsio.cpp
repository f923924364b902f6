/*
 * Builds the content of the Audio/MIDI settings dialog, plus the functions that open and close it.
 * The panel stacks the framework's device selector over a fixed band that holds a logo area and a
 * label. resized lays both out, and when the selector changes its own size, childBoundsChanged
 * resizes the panel so the band stays at the bottom. The destructor stores the device set-up in
 * the holder's settings. launchAudioSettingsDialog sizes a panel from settingsChannelLimits and
 * gives it to a dialog that owns it, and closeAudioSettingsDialogs deletes any such dialog still
 * on the desktop.
 */
#include "app/SettingsWithAsio.h"

namespace velmora
{
namespace
{
constexpr int kMargin = 16;
constexpr int kLogoMaxWidth = 84;
constexpr int kLogoTopInBand = 10;
constexpr int kLogoGapMax = 14;
constexpr float kNoteFontHeight = 13.0f;
} // namespace

// The selector offers 0 up to the given channel counts each way and lists MIDI inputs. It offers a
// MIDI output choice only when the processor produces MIDI, shows channels as stereo pairs, and
// shows its advanced options directly rather than behind a button.
SettingsWithAsio::SettingsWithAsio (juce::StandalonePluginHolder& holder, juce::AudioDeviceManager& deviceManager,
                                    int maxInputChannels, int maxOutputChannels)
    : owner (holder),
      deviceSelector (deviceManager, 0, maxInputChannels, 0, maxOutputChannels, true,
                      holder.processor != nullptr && holder.processor->producesMidi(), true, false),
      asioNote ({}, {})
{
    setOpaque (true);
    addAndMakeVisible (deviceSelector);

    // asioLogo stays null: no logo is shipped, and paint then draws the background alone.
    asioNote.setText ({}, juce::dontSendNotification);
    asioNote.setJustificationType (juce::Justification::centredLeft);
    asioNote.setFont (juce::Font (kNoteFontHeight, juce::Font::plain));
    // A scale of 1 keeps the note from being squeezed sideways to fit its bounds.
    asioNote.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (asioNote);
}

SettingsWithAsio::~SettingsWithAsio()
{
    // The device state goes into the settings first, so the file save below writes it out.
    owner.saveAudioDeviceState();
    if (auto* file = dynamic_cast<juce::PropertiesFile*> (owner.settings.get()))
        file->saveIfNeeded();
}

void SettingsWithAsio::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
    if (asioLogo != nullptr)
        asioLogo->drawWithin (g, asioLogoArea.toFloat(), juce::RectanglePlacement::centred, 1.0f);
}

void SettingsWithAsio::resized()
{
    // Placing the selector below changes a child's bounds. The flag makes childBoundsChanged
    // ignore that change, so resized never calls setSize on the panel from within itself.
    const juce::ScopedValueSetter<bool> resizing (isResizing, true);
    const auto width = getWidth();
    const auto height = getHeight();

    // With width 500 and height 550: band 76, rest 474, inner 468, and the logo is 84 wide and 56
    // high at y 484. The gap is 14, so the note starts at x 114 and is 370 wide. A panel shorter
    // than 76 gives its whole height to the band and none to the selector.
    const auto band = juce::jmin (height, kBandHeight);
    const auto rest = height - band;
    const auto inner = juce::jmax (width - 2 * kMargin, 0);
    const auto logoWidth = juce::jmin (inner, kLogoMaxWidth);
    const auto logoHeight = juce::jmax (band - 20, 0);
    const auto top = rest + kLogoTopInBand;

    asioLogoArea = { kMargin, top, logoWidth, logoHeight };
    const auto gap = juce::jmin (inner - logoWidth, kLogoGapMax);
    asioNote.setBounds (kMargin + logoWidth + gap, top, inner - logoWidth - gap, logoHeight);
    deviceSelector.setBounds (0, 0, width, rest);
}

void SettingsWithAsio::childBoundsChanged (juce::Component* child)
{
    if (! isResizing && child == &deviceSelector)
        setToRecommendedSize();
}

void SettingsWithAsio::setToRecommendedSize()
{
    setSize (getWidth(), deviceSelector.getHeight() + kBandHeight);
}

std::pair<int, int> settingsChannelLimits (const juce::StandalonePluginHolder& holder)
{
    int inputs = 0, outputs = 0;
    // The first channel configuration gives the starting limits. Where the processor has a first
    // input or output bus, that bus's default layout channel count replaces the limit, and
    // negative counts become 0.
    if (! holder.channelConfiguration.isEmpty())
    {
        const auto& first = holder.channelConfiguration.getReference (0);
        inputs = juce::jmax (0, (int) first.numIns);
        outputs = juce::jmax (0, (int) first.numOuts);
    }
    if (holder.processor != nullptr)
    {
        if (auto* bus = holder.processor->getBus (true, 0))
            inputs = juce::jmax (0, bus->getDefaultLayout().size());
        if (auto* bus = holder.processor->getBus (false, 0))
            outputs = juce::jmax (0, bus->getDefaultLayout().size());
    }
    return { inputs, outputs };
}

juce::DialogWindow* launchAudioSettingsDialog (juce::StandalonePluginHolder& holder)
{
    const auto [inputs, outputs] = settingsChannelLimits (holder);
    auto panel = std::make_unique<SettingsWithAsio> (holder, holder.deviceManager, inputs, outputs);
    // The initial 500 by 550 sets the width; setToRecommendedSize then replaces the height with
    // the selector's height plus the band.
    panel->setSize (500, 550);
    panel->setToRecommendedSize();

    juce::DialogWindow::LaunchOptions options;
    options.dialogBackgroundColour = panel->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    options.content.setOwned (panel.release());
    options.dialogTitle = TRANS ("Audio/MIDI Settings");
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.componentToCentreAround = nullptr;
    return options.launchAsync();
}

void closeAudioSettingsDialogs()
{
    auto& desktop = juce::Desktop::getInstance();
    // Counts down because deleting a dialog removes it from the desktop's list, which would shift
    // the indices still to come.
    for (int i = desktop.getNumComponents(); --i >= 0;)
        if (auto* dialog = dynamic_cast<juce::DialogWindow*> (desktop.getComponent (i)))
            if (dynamic_cast<SettingsWithAsio*> (dialog->getContentComponent()) != nullptr)
                delete dialog;
}
} // namespace velmora
