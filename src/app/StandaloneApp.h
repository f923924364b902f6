#pragma once

#include "app/StandaloneFramework.h"
#include "app/StandaloneProcessorLink.h"
#include "app/StandaloneWindow.h"
#include "platform/QuitSignals.h"

#include <memory>

namespace velmora
{
// The application object of the two standalone programs. It keeps the settings file, lets the
// framework's holder make the processor and run the devices, and opens the main window; without
// a display it runs the holder alone. Quits save the processor's state first, whatever dialogs
// are open. Message thread.
class StandaloneApp : public juce::JUCEApplication
{
public:
    StandaloneApp();
    ~StandaloneApp() override;

    const juce::String getApplicationName() override;
    const juce::String getApplicationVersion() override;
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    std::unique_ptr<juce::StandalonePluginHolder> createPluginHolder();

    // The main window for a settings file (not owned): repairs what the framework would read
    // unchecked, then builds and places the window with the framework's default background.
    static std::unique_ptr<StandaloneWindow> createMainWindow (const juce::String& title, juce::PropertySet& settings);

    StandaloneWindow* window() const { return mainWindow.get(); }
    juce::StandalonePluginHolder* headlessHolder() const { return pluginHolder.get(); }

private:
    juce::ApplicationProperties appProperties;
    std::unique_ptr<StandaloneWindow> mainWindow;
    std::unique_ptr<juce::StandalonePluginHolder> pluginHolder;
    std::unique_ptr<StandaloneProcessorLink> headlessLink; // beside pluginHolder, and gone first
    std::unique_ptr<platform::QuitSignals> quitSignals;
};
} // namespace velmora
