// The hosted-instrument panel of Velmora MIDI: the LOAD menu of installed VST3 instruments, the
// browse dialog, the deferred load with its refusals, and the windows that show the hosted
// instruments' own editors. Message thread only.
#include "gui/editor/VelmoraEditor.h"

#include "gui/editors/HostedPluginFiles.h"
#include "processor/Edition.h"
#include "processor/VelmoraProcessor.h"

using namespace velmora::editor;

namespace
{
// hostedWindows keeps the main slot's window at index 0 and string n's window at n + 1.
constexpr int kHostedMainWindow = 0;

// The window index of a slot: 0 for the main slot (and any index that is not a string's), then
// the strings.
size_t hostedWindowIndex (int slot)
{
    // For example, slot 2 maps to window 3.
    return slot >= 0 && slot < velmora::HostedInstruments::numStrings ? (size_t) slot + 1 : (size_t) kHostedMainWindow;
}

int hostedSlotIndex (int slot)
{
    // Any index that is not a string's is treated as the main slot.
    return slot >= 0 && slot < velmora::HostedInstruments::numStrings ? slot : velmora::HostedInstruments::mainSlot;
}

// Holds a hosted instance's editor; its close button asks the editor, later, to delete it.
class HostedWindow : public juce::DocumentWindow
{
public:
    explicit HostedWindow (const juce::String& title)
        : juce::DocumentWindow (title, juce::Colours::black, juce::DocumentWindow::closeButton, true)
    {
    }

    ~HostedWindow() override
    {
        // The instance's editor goes before the window it is embedded in.
        clearContentComponent();
    }

    void closeButtonPressed() override
    {
        // Deleting the window inside its own click would pull it from under the caller.
        if (onClose)
            juce::MessageManager::callAsync (onClose);
    }

    // When empty, the close button does nothing and the window stays open.
    std::function<void()> onClose;
};

juce::StringArray defaultVst3Locations()
{
    // Returns the VST3 format's default search folders as full path names.
    const auto path = juce::VST3PluginFormat().getDefaultLocationsToSearch();
    juce::StringArray locations;
    for (int i = 0; i < path.getNumPaths(); ++i)
        locations.add (path[i].getFullPathName());
    return locations;
}

const char* const kHostSelfRefusal = "Velmora can't host itself.";
} // namespace

//==============================================================================
void VelmoraEditor::wireHostedPanel()
{
    hostedServices.searchLocations = defaultVst3Locations;
    // The chooser is held in a member so it outlives this call. A cancelled browse returns an
    // empty File and never calls chosen.
    hostedServices.chooseFile = [this] (const juce::File& start, std::function<void (const juce::File&)> chosen)
    {
        // A new browse replaces the pending one.
        hostedChooser = std::make_unique<juce::FileChooser> ("Pick a VST3 instrument", start, "*.vst3", true);
        hostedChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                    [chosen] (const juce::FileChooser& chooser)
                                    {
                                        const auto result = chooser.getResult();
                                        if (result != juce::File())
                                            chosen (result);
                                    });
    };
    // Creates the instance synchronously, on the calling thread.
    hostedServices.createInstance = [] (const juce::PluginDescription& description, double sampleRate, int blockSize,
                                        juce::String& error)
    { return juce::VST3PluginFormat().createInstanceFromDescription (description, sampleRate, blockSize, error); };

    hostedLoad->onClick = [this] { showHostedInstrumentMenu (velmora::HostedInstruments::mainSlot); };
    hostedOpen->onClick = [this] { openHostedWindow (velmora::HostedInstruments::mainSlot); };
    hostedRemove->onClick = [this] { processor.removeHostedInstance (velmora::HostedInstruments::mainSlot); };
    // The host-mode control is wired only if it exists and is a ChoiceBox.
    if (auto* box = dynamic_cast<ChoiceBox*> (findControl ("host_mode")))
        box->onChoice = [this] (int index) { onHostModeChanged (index); };
    for (int i = 0; i < velmora::HostedInstruments::numStrings; ++i)
    {
        auto& row = (*hostedRows)[(size_t) i];
        row.load.onClick = [this, i] { showHostedInstrumentMenu (i); };
        row.open.onClick = [this, i] { openHostedWindow (i); };
        row.remove.onClick = [this, i] { processor.removeHostedInstance (i); };
    }

    // The processor calls these on the message thread only (it posts a restore's removals
    // there): both touch windows and labels.
    processor.onCloseHostedWindows = [this]
    {
        jassert (juce::MessageManager::existsAndIsCurrentThread());
        closeAllHostedWindows();
    };
    processor.onHostedChanged = [this]
    {
        jassert (juce::MessageManager::existsAndIsCurrentThread());
        refreshHostedPanel();
    };
}

void VelmoraEditor::tearDownHostedPanel()
{
    // Cleared first, so the processor cannot call back into an editor that is going away.
    processor.onCloseHostedWindows = nullptr;
    processor.onHostedChanged = nullptr;
    hostedChooser.reset();
    for (auto& window : hostedWindows)
        window.reset();
}

//==============================================================================
void VelmoraEditor::refreshHostedPanel()
{
    // Returns before the panel has been built.
    if (hostedName == nullptr || hostedRows == nullptr)
        return;
    const auto& slots = processor.hostedInstruments();
    // Per-string mode hides the main slot's widgets and shows the six rows; the other modes do the
    // opposite.
    const bool perString = processor.hostMode() >= 1;
    const auto dimText = getLookAndFeel().findColour (juce::Label::textColourId).withAlpha ((juce::uint8) 140);

    const auto main = velmora::HostedInstruments::mainSlot;
    const bool mainLoaded = slots.isLoaded (main);
    // Missing means the session still names an instrument that is not loaded.
    const bool mainMissing = !mainLoaded && slots.isMissing (main);
    if (mainLoaded)
        hostedName->setText (slots.instanceOf (main)->getName(), juce::dontSendNotification);
    else if (mainMissing)
        hostedName->setText ("missing: " + processor.hostedSlotName (main), juce::dontSendNotification);
    else
        hostedName->setText ("none - MIDI out only", juce::dontSendNotification);
    hostedName->setColour (juce::Label::textColourId, mainLoaded ? Palette::lime : dimText);
    hostedStatus->setText (mainLoaded ? "Its sound comes out of this plugin. The notes still go out as MIDI too."
                           : mainMissing ? "This session's instrument isn't on this computer. It stays in the session; "
                                           "LOAD picks another, REMOVE forgets it."
                                         : "Load a VST3 synth here and Velmora MIDI plays it: one track, no MIDI routing.",
                           juce::dontSendNotification);
    hostedOpen->setEnabled (mainLoaded);
    // The main slot can remove a missing instrument, while a string row cannot.
    hostedRemove->setEnabled (mainLoaded || mainMissing);
    // A window is closed once its slot no longer has an instance.
    if (!mainLoaded)
        hostedWindows[kHostedMainWindow].reset();
    for (auto* c : std::initializer_list<juce::Component*>{hostedName.get(), hostedStatus.get(), hostedLoad.get(),
                                                           hostedOpen.get(), hostedRemove.get()})
        c->setVisible (!perString);

    for (int i = 0; i < velmora::HostedInstruments::numStrings; ++i)
    {
        auto& row = (*hostedRows)[(size_t) i];
        const bool loaded = slots.isLoaded (i);
        if (loaded)
            row.name.setText (slots.instanceOf (i)->getName(), juce::dontSendNotification);
        else if (slots.isMissing (i))
            row.name.setText ("missing: " + processor.hostedSlotName (i), juce::dontSendNotification);
        else
            row.name.setText ("- empty -", juce::dontSendNotification);
        row.name.setColour (juce::Label::textColourId, loaded ? Palette::lime : dimText);
        // A missing string instrument is replaced with LOAD, not taken out.
        row.open.setEnabled (loaded);
        row.remove.setEnabled (loaded);
        if (!loaded)
            hostedWindows[hostedWindowIndex (i)].reset();
        for (auto* c : std::initializer_list<juce::Component*>{&row.number, &row.name, &row.load, &row.open, &row.remove})
            c->setVisible (perString);
    }

    // The MIDI mode is locked while each string has its own instrument.
    if (auto* channels = findControl ("midi_mode"))
    {
        channels->setEnabled (!perString);
        if (auto* tip = dynamic_cast<juce::SettableTooltipClient*> (channels))
            tip->setTooltip (perString ? "Locked to Per string: six instruments inside, each takes its own string's "
                                         "channel (Instruments Inside: One frees it)"
                                       : "One channel (every string on it), a channel per string (the low E on the "
                                         "chosen channel, up from there), or MPE (strings on 2-7, LIFE as per-string "
                                         "pitch bend + CC74)");
    }
    if (midiChannelBox != nullptr)
        midiChannelBox->setTooltip (perString ? "The low E's channel; the six strings take it and the five above (1 - 11)"
                                              : "The MIDI channel (one channel), or the low E's channel (a channel per "
                                                "string)");
}

void VelmoraEditor::onHostModeChanged (int)
{
    // Per-string mode forces midi_mode to 1 unless it already holds that value.
    if (processor.hostMode() >= 1)
        if (auto* midiMode = parameterState().getParameter ("midi_mode"))
            if ((int) std::lround (midiMode->convertFrom0to1 (midiMode->getValue())) != 1)
                midiMode->setValueNotifyingHost (midiMode->convertTo0to1 (1.0f));
    refreshHostedPanel();
    layoutControls();
}

//==============================================================================
juce::StringArray VelmoraEditor::hostedMenuPaths() const
{
    const auto locations = hostedServices.searchLocations ? hostedServices.searchLocations() : juce::StringArray();
    juce::StringArray kept;
    for (const auto& path : velmora::hosted::findVst3Files (locations))
        if (!velmora::hosted::isOwnProductFile (path))
            kept.add (path);
    // Own-product files are dropped, and the rest are sorted by file stem.
    std::sort (kept.begin(), kept.end(), velmora::hosted::compareByFileStem);
    return kept;
}

juce::PopupMenu VelmoraEditor::hostedInstrumentMenu (int slot, const juce::StringArray& paths) const
{
    slot = hostedSlotIndex (slot);
    const auto& slots = processor.hostedInstruments();
    const auto loadedStem = slots.isLoaded (slot)
                                ? velmora::hosted::fileStem (slots.descriptionOf (slot).fileOrIdentifier)
                                : juce::String();

    juce::PopupMenu menu;
    menu.addSectionHeader ("Installed VST3 plugins (pick a synth or a sampler)");
    for (int i = 0; i < paths.size(); ++i)
    {
        const auto stem = velmora::hosted::fileStem (paths[i]);
        // Ids start at 100 so they never clash with Browse (1) or the disabled note (99). The
        // loaded instrument is ticked by a case-insensitive stem match.
        menu.addItem (100 + i, stem, true, loadedStem.isNotEmpty() && stem.equalsIgnoreCase (loadedStem));
    }
    if (paths.isEmpty())
    {
        const auto locations = hostedServices.searchLocations ? hostedServices.searchLocations() : juce::StringArray();
        // Lists the searched folders, joined with ';'.
        menu.addItem (99, "(none found in " + locations.joinIntoString (";") + ")", false);
    }
    menu.addSeparator();
    menu.addItem (1, "Browse for a .vst3 file...");
    return menu;
}

void VelmoraEditor::showHostedInstrumentMenu (int slot)
{
    slot = hostedSlotIndex (slot);
    // The scan blocks the message thread; it runs only when the menu is asked for.
    const auto paths = hostedMenuPaths();
    // The menu opens at the main LOAD button or at that string row's LOAD.
    juce::Component* target = slot < 0 ? static_cast<juce::Component*> (hostedLoad.get())
                                       : &(*hostedRows)[(size_t) slot].load;
    juce::Component::SafePointer<VelmoraEditor> safe (this);
    hostedInstrumentMenu (slot, paths)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (target),
                        [safe, paths, slot] (int result)
                        {
                            if (safe != nullptr)
                                safe->hostedMenuChosen (result, paths, slot);
                        });
}

void VelmoraEditor::hostedMenuChosen (int result, const juce::StringArray& paths, int slot)
{
    // A dismissed menu (0) and the disabled note (99) do nothing.
    if (result == 1)
        browseForHostedInstrument (slot);
    else if (result >= 100 && result < 100 + paths.size())
        startHostedLoad (paths[result - 100], slot);
}

void VelmoraEditor::browseForHostedInstrument (int slot)
{
    if (!hostedServices.chooseFile)
        return;
    juce::File start;
    // The dialog starts in the first search folder that exists, otherwise in the default File.
    for (const auto& location : hostedServices.searchLocations ? hostedServices.searchLocations() : juce::StringArray())
        if (juce::File (location).isDirectory())
        {
            start = juce::File (location);
            break;
        }
    juce::Component::SafePointer<VelmoraEditor> safe (this);
    hostedServices.chooseFile (start,
                               [safe, slot] (const juce::File& chosen)
                               {
                                   // The plug-in's binary inside a bundle loads the bundle.
                                   if (safe != nullptr)
                                       safe->startHostedLoad (velmora::hosted::bundleFolderOf (chosen).getFullPathName(), slot);
                               });
}

void VelmoraEditor::startHostedLoad (const juce::String& path, int slot)
{
    slot = hostedSlotIndex (slot);
    // The loading text goes on the main name label or on the string row's label.
    auto& label = slot < 0 ? *hostedName : (*hostedRows)[(size_t) slot].name;
    label.setText ("loading " + velmora::hosted::fileStem (path) + "...", juce::dontSendNotification);
    // The label shows before the creation blocks the message thread.
    juce::Component::SafePointer<VelmoraEditor> safe (this);
    juce::Timer::callAfterDelay (30,
                                 [safe, path, slot]
                                 {
                                     if (safe != nullptr)
                                         safe->finishHostedLoad (path, slot);
                                 });
}

void VelmoraEditor::finishHostedLoad (const juce::String& chosenPath, int slot)
{
    slot = hostedSlotIndex (slot);
    // The framework's VST3 search wants the bundle's own path, without "." or ".." folders.
    const auto path = juce::File::isAbsolutePath (chosenPath) ? juce::File (chosenPath).getFullPathName() : chosenPath;
    juce::String error;
    // The product's own file is refused before any scan.
    if (velmora::hosted::isOwnProductFile (path))
        error = kHostSelfRefusal;
    else
    {
        juce::OwnedArray<juce::PluginDescription> types;
        juce::VST3PluginFormat().findAllTypesForFile (types, path);
        const juce::PluginDescription* instrument = nullptr;
        bool own = false;
        for (auto* type : types)
        {
            // This product under another file name is known by its codes and module.
            auto asInstrument = *type;
            // Forcing isInstrument makes canHost judge the type by identity alone, so one of the
            // product's own types is refused even when it is listed as an effect.
            asInstrument.isInstrument = true;
            own = own || !velmora::HostedInstruments::canHost (asInstrument);
            // The first instrument type in the file is the one loaded.
            if (instrument == nullptr && type->isInstrument)
                instrument = type;
        }
        if (own)
            error = kHostSelfRefusal;
        else if (instrument == nullptr)
            error = types.isEmpty() ? "That isn't a VST3 plugin Velmora can open."
                                    : "That's an effect, not an instrument - pick a synth or a sampler.";
        else
        {
            juce::String creationError;
            auto instance = hostedServices.createInstance
                                ? hostedServices.createInstance (*instrument, processor.hostedSampleRate(),
                                                                 processor.hostedBlockSize(), creationError)
                                : nullptr;
            if (instance == nullptr)
                error = creationError.isNotEmpty() ? creationError : juce::String ("The plugin did not open.");
            else
            {
                // On success the function returns before the warning, and the new instrument's
                // window opens.
                processor.installHostedInstance (instance, *instrument, slot);
                openHostedWindow (slot);
                return;
            }
        }
    }

    refreshHostedPanel();
    // The services' dialogs take priority over the library's. With neither, the refusal shows
    // nothing beyond the panel refresh.
    auto* dialogs = hostedServices.dialogs != nullptr ? hostedServices.dialogs : libraryDialogs.get();
    if (dialogs != nullptr)
        dialogs->warn ("Can't play " + velmora::hosted::fileStem (path), error);
}

//==============================================================================
juce::DocumentWindow* VelmoraEditor::hostedWindow (int slot) const
{
    return hostedWindows[hostedWindowIndex (slot)].get();
}

void VelmoraEditor::openHostedWindow (int slot)
{
    slot = hostedSlotIndex (slot);
    auto* instance = processor.hostedInstruments().instanceOf (slot);
    // An empty slot opens no window.
    if (instance == nullptr)
        return;
    auto& held = hostedWindows[hostedWindowIndex (slot)];
    // A slot's window is reused and brought forward rather than opened twice.
    if (held != nullptr)
    {
        held->toFront (true);
        return;
    }

    // Instruments without an editor of their own get a generic parameter editor.
    juce::AudioProcessorEditor* content = instance->hasEditor() ? instance->createEditorIfNeeded() : nullptr;
    if (content == nullptr)
        content = new juce::GenericAudioProcessorEditor (*instance);

    // For example, slot 2 is titled "name  -  string 3 inside Velmora MIDI".
    const auto title = instance->getName()
                       + (slot < 0 ? juce::String ("  -  inside Velmora MIDI")
                                   : "  -  string " + juce::String (slot + 1) + " inside Velmora MIDI");
    auto window = std::make_unique<HostedWindow> (title);
    window->setUsingNativeTitleBar (true);
    // The window takes ownership of the editor and sizes itself to it.
    window->setContentOwned (content, true);
    window->setResizable (content->isResizable(), false);
    window->setAlwaysOnTop (true);

    juce::Component::SafePointer<VelmoraEditor> safe (this);
    // Becomes null if this window is deleted before its close runs.
    juce::Component::SafePointer<juce::DocumentWindow> self (window.get());
    window->onClose = [safe, self, slot]
    {
        if (safe == nullptr || self == nullptr)
            return;
        // Only this window: a newer one may have taken the slot since the click.
        auto& current = safe->hostedWindows[hostedWindowIndex (slot)];
        if (current.get() == self.getComponent())
            current.reset();
    };

    held = std::move (window);
    // Centred over the editor once the slot holds the window.
    held->centreAroundComponent (this, held->getWidth(), held->getHeight());
    held->setVisible (true);
}

void VelmoraEditor::closeAllHostedWindows()
{
    for (auto& window : hostedWindows)
        window.reset();
}
