// The library menus opened from the Sounds, Progressions, pattern and roll boxes.
#include "gui/editor/VelmoraEditor.h"

#include "processor/VelmoraProcessor.h"

void VelmoraEditor::buildLibraryMenus()
{
    libraryDialogs = std::make_unique<velmora::AlertLibraryDialogs> (*this);

    velmora::LibraryViewHooks hooks;
    hooks.workingBlock = [this]() -> velmora::Block& { return workingBlock; };
    hooks.refreshChordReadout = [this] { refreshChordReadout(); };
    hooks.refreshRollCaption = [this] { refreshRollCaption(); };
    hooks.refreshRouteBadges = [this] { refreshRouteBadges(); };
    hooks.showSharedOscA = [this] { bindOscAPanel (-1); };
    hooks.refreshOperatorPanel = [this] { refreshOperatorPanel(); };
    hooks.repaintStreamLane = [this] { streamLane.repaint(); };
    hooks.repaint = [this] { repaint(); };
    // Until the chord-block section has its own selection operations: a loaded song is shown
    // from its first block.
    hooks.clearBlockSelection = [this] { selectedBlock = -1; };
    hooks.selectBlock = [this] (int index)
    {
        selectedBlock = index;
        workingBlock = processor.editorStream.blocks[(std::size_t)index];
        refreshChordReadout();
    };
    library = std::make_unique<velmora::LibraryMenus> (processor, *libraryDialogs, std::move (hooks));

    soundsBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::sound, soundsBox); };
    progressionsBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::progression, progressionsBox); };
    patternBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::pattern, patternBox); };
    rollsBox.onOpen = [this] { library->showMenu (velmora::LibraryKind::roll, rollsBox); };
}

void VelmoraEditor::refreshRollCaption()
{
    if (library != nullptr)
        rollsBox.setText (library->rollCaption(), juce::dontSendNotification);
}
