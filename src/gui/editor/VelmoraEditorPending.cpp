// Operations the constructor and the layout call that the views and panels they serve complete:
// each keeps its final name and does nothing yet.
#include "gui/editor/VelmoraEditor.h"

void VelmoraEditor::mouseDown (const juce::MouseEvent&) {}

bool VelmoraEditor::keyPressed (const juce::KeyPress&)
{
    return false;
}

void VelmoraEditor::layoutSynthPanel() {}
void VelmoraEditor::refreshClockPortMenu (bool) {}
void VelmoraEditor::showEngineGroups (bool) {}
void VelmoraEditor::refreshPatchList() {}
void VelmoraEditor::refreshOperatorPanel() {}
void VelmoraEditor::refreshRouteBadges() {}
void VelmoraEditor::refreshHostedPanel() {}
void VelmoraEditor::bindOscAPanel (int) {}
