// "LOAD .SYX": a six-op FM bank or voice from a file becomes the FM bank.
#include "gui/editor/VelmoraEditor.h"

#include "gui/editor/SixOpSysexImport.h"
#include "processor/VelmoraProcessor.h"

void VelmoraEditor::installSixOpImport()
{
    loadSyxButton.onClick = [this] { openSixOpChooser(); };
}

void VelmoraEditor::openSixOpChooser()
{
    libraryDialogs->chooseFileToOpen (velmora::kSixOpChooserTitle, velmora::kSixOpChooserPatterns,
                                      [editor = juce::Component::SafePointer<VelmoraEditor> (this)] (const juce::File& file)
                                      {
                                          if (editor != nullptr)
                                              editor->loadSixOpSysex (file);
                                      });
}

void VelmoraEditor::loadSixOpSysex (const juce::File& file)
{
    // A cancelled chooser gives no file, and says nothing.
    if (file.getFullPathName().isEmpty())
        return;
    velmora::loadSixOpSysexFile (processor, file, *libraryDialogs);
    refreshPatchList();
    // The timer must not take the new patch value for a choice and load that voice again.
    if (const auto* patch = processor.parameters.getRawParameterValue ("dx_patch"))
        shownFmPatch = juce::roundToInt (patch->load());
    refreshOperatorPanel();
}
