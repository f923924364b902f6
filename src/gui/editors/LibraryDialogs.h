#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

namespace velmora
{
// What the library's menus ask of the user. The editor shows real windows; tests answer in
// script. Every answer arrives later, on the message thread; a dismissed window never answers.
class LibraryDialogs
{
public:
    virtual ~LibraryDialogs() = default;

    // The name prompt: calls onName with the typed name, trimmed, when the user saves a name
    // that is not empty.
    virtual void askName (const juce::String& title, std::function<void (const juce::String&)> onName) = 0;
    // The overwrite question: calls onConfirm when the user agrees to overwrite.
    virtual void askOverwrite (const juce::String& title, const juce::String& message,
                               std::function<void()> onConfirm) = 0;
    // A warning box with one button.
    virtual void warn (const juce::String& title, const juce::String& message) = 0;
    // A chooser of one existing file whose name matches the patterns ("*.a;*.b"): calls onChosen
    // with the file, or with no file when the user cancels. A new chooser replaces one still open.
    virtual void chooseFileToOpen (const juce::String& title, const juce::String& patterns,
                                   std::function<void (const juce::File&)> onChosen) = 0;
    // Closes a chooser still open, which then never answers.
    virtual void closeFileChooser() = 0;
};

// The real windows, associated with a component (the editor) whose look they take while open.
// Nothing is called back once that component is gone.
class AlertLibraryDialogs : public LibraryDialogs
{
public:
    explicit AlertLibraryDialogs (juce::Component& owner);
    ~AlertLibraryDialogs() override;

    void askName (const juce::String& title, std::function<void (const juce::String&)> onName) override;
    void askOverwrite (const juce::String& title, const juce::String& message,
                       std::function<void()> onConfirm) override;
    void warn (const juce::String& title, const juce::String& message) override;
    // The desktop's own dialog where it has one (zenity or kdialog), else the framework's.
    void chooseFileToOpen (const juce::String& title, const juce::String& patterns,
                           std::function<void (const juce::File&)> onChosen) override;
    void closeFileChooser() override;
    // Closes a name prompt still open, which then never answers. The prompt wears the owner's
    // look-and-feel, so it must go before the owner does.
    void closeNamePrompt();

private:
    juce::Component::SafePointer<juce::Component> owner;
    juce::Component::SafePointer<juce::AlertWindow> namePrompt;
    std::unique_ptr<juce::FileChooser> fileChooser;
};
} // namespace velmora
