/*
 * Shows the library's dialogs as framework windows tied to an owner component. Each request copies
 * the owner's safe pointer at call time, and its callback answers only while that owner still
 * exists. The name prompt and the file chooser are held, so a new request or the destructor can
 * close one still open; overwrite questions and warnings go through showAsync and are not held.
 */
#include "gui/editors/LibraryDialogs.h"

namespace velmora
{
AlertLibraryDialogs::AlertLibraryDialogs (juce::Component& ownerToUse) : owner (&ownerToUse)
{
}

AlertLibraryDialogs::~AlertLibraryDialogs()
{
    // The prompt wears the owner's look, so it is closed here; the chooser goes with its
    // unique_ptr member.
    closeNamePrompt();
}

void AlertLibraryDialogs::closeNamePrompt()
{
    if (namePrompt == nullptr)
        return;
    // Deleting the window ends its modal state; its callback then finds it gone and answers nothing.
    std::unique_ptr<juce::AlertWindow> window (namePrompt.getComponent());
    // The look is detached before the unique_ptr deletes the window at scope end.
    window->setLookAndFeel (nullptr);
}

void AlertLibraryDialogs::askName (const juce::String& title, std::function<void (const juce::String&)> onName)
{
    // Not owned here: enterModalState is told to delete the window once it is dismissed.
    auto* window = new juce::AlertWindow (title, "Name:", juce::MessageBoxIconType::NoIcon);
    window->addTextEditor ("name", {});
    // Save answers 1 and Cancel 0; Return and Escape press them.
    window->addButton ("Save", 1, juce::KeyPress (juce::KeyPress::returnKey));
    window->addButton ("Cancel", 0, juce::KeyPress (juce::KeyPress::escapeKey));
    if (owner != nullptr)
        window->setLookAndFeel (&owner->getLookAndFeel());

    // An earlier prompt is closed before the new one is stored, so at most one is open.
    closeNamePrompt();
    namePrompt = window;
    juce::Component::SafePointer<juce::AlertWindow> shown (window);
    auto ownerWhenAsked = owner;
    window->enterModalState (true,
                             juce::ModalCallbackFunction::create (
                                 [shown, ownerWhenAsked, onName = std::move (onName)] (int result)
                                 {
                                     // Null when closeNamePrompt deleted the window, which then
                                     // never answers.
                                     if (shown == nullptr)
                                         return;
                                     const auto name = shown->getTextEditorContents ("name").trim();
                                     // The owner's look is dropped before the framework deletes
                                     // the dismissed window.
                                     shown->setLookAndFeel (nullptr);
                                     // A name of only spaces trims to empty and gets no answer, as
                                     // does Cancel or a vanished owner.
                                     if (result == 1 && name.isNotEmpty() && ownerWhenAsked != nullptr && onName)
                                         onName (name);
                                 }),
                             true);
}

void AlertLibraryDialogs::askOverwrite (const juce::String& title, const juce::String& message,
                                        std::function<void()> onConfirm)
{
    auto ownerWhenAsked = owner;
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("Overwrite")
                                      .withButton ("Cancel")
                                      .withAssociatedComponent (owner.getComponent()),
                                  [ownerWhenAsked, onConfirm = std::move (onConfirm)] (int result)
                                  {
                                      // Only result 1 calls onConfirm; the owner copied at call
                                      // time must still exist.
                                      if (result == 1 && ownerWhenAsked != nullptr && onConfirm)
                                          onConfirm();
                                  });
}

void AlertLibraryDialogs::warn (const juce::String& title, const juce::String& message)
{
    juce::AlertWindow::showAsync (juce::MessageBoxOptions()
                                      .withIconType (juce::MessageBoxIconType::WarningIcon)
                                      .withTitle (title)
                                      .withMessage (message)
                                      .withButton ("OK")
                                      .withAssociatedComponent (owner.getComponent()),
                                  nullptr);
}

void AlertLibraryDialogs::chooseFileToOpen (const juce::String& title, const juce::String& patterns,
                                            std::function<void (const juce::File&)> onChosen)
{
    // Deleting the previous chooser closes it before the new one opens.
    fileChooser.reset();
    // The last argument asks for the platform's native dialog.
    fileChooser = std::make_unique<juce::FileChooser> (title, juce::File(), patterns, true);
    auto ownerWhenAsked = owner;
    // One existing file; on cancel getResult gives an empty File, which onChosen still receives.
    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [ownerWhenAsked, onChosen = std::move (onChosen)] (const juce::FileChooser& chooser)
                              {
                                  if (ownerWhenAsked != nullptr && onChosen)
                                      onChosen (chooser.getResult());
                              });
}

void AlertLibraryDialogs::closeFileChooser()
{
    // Destroying the chooser closes it, and its callback never runs.
    fileChooser.reset();
}
} // namespace velmora
