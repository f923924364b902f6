// The library menus opened from the Sounds, Progressions, pattern and roll boxes.
#include "gui/editor/VelmoraEditor.h"

#include "processor/VelmoraProcessor.h"

void VelmoraEditor::buildLibraryMenus()
{
    // The dialogs are made first because LibraryMenus is built with a reference to them.
    libraryDialogs = std::make_unique<velmora::AlertLibraryDialogs> (*this);

    velmora::LibraryViewHooks hooks;
    // Hands the library the editor's own working block, so library edits change it in place.
    hooks.workingBlock = [this]() -> velmora::Block& { return workingBlock; };
    hooks.refreshChordReadout = [this] { refreshChordReadout(); };
    hooks.refreshRollCaption = [this] { refreshRollCaption(); };
    hooks.refreshRouteBadges = [this] { refreshRouteBadges(); };
    hooks.showSharedOscA = [this] { bindOscAPanel (-1); };
    hooks.refreshOperatorPanel = [this] { refreshOperatorPanel(); };
    hooks.repaintStreamLane = [this] { streamLane.repaint(); };
    hooks.repaint = [this] { repaint(); };
    hooks.applyChordEdit = [this] { applyChordEdit(); };
    hooks.clearBlockSelection = [this] { clearBlockSelection(); };
    hooks.selectBlock = [this] (int index) { selectBlock (index); };
    library = std::make_unique<velmora::LibraryMenus> (processor, *libraryDialogs, std::move (hooks));

    // Each box opens its kind of library menu. These run only once library exists, since they are
    // set after it.
    soundsBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::sound, soundsBox); };
    progressionsBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::progression, progressionsBox); };
    patternBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::pattern, patternBox); };
    rollsBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::roll, rollsBox); };
}

void VelmoraEditor::refreshRollCaption()
{
    refreshRollCaption (processor.currentRoll());
}

void VelmoraEditor::refreshRollCaption (const velmora::NamedRoll& roll)
{
    // The roll data goes into the view every time. The box caption is set only after
    // buildLibraryMenus has made the library.
    scruggsView.roll = roll.roll;
    if (library != nullptr)
        rollsBox.setText (velmora::LibraryMenus::rollCaption (roll.name), juce::dontSendNotification);
    scruggsView.repaint();
}
