#include "app/StandaloneApp.h"

#include "app/AppVersion.h"
#include "app/SettingsWithAsio.h"
#include "app/StandaloneSettings.h"
#include "platform/AudioDeviceChoice.h"
#include "processor/Edition.h"

namespace velmora
{
namespace
{
constexpr int kQuitRetryMs = 100;
} // namespace

StandaloneApp::StandaloneApp()
{
    appProperties.setStorageParameters (standaloneSettingsOptions (editionName));
}

StandaloneApp::~StandaloneApp()
{
    headlessLink = nullptr;
    pluginHolder = nullptr;
    mainWindow = nullptr;
}

const juce::String StandaloneApp::getApplicationName()
{
    return editionName;
}

const juce::String StandaloneApp::getApplicationVersion()
{
    return appVersion;
}

std::unique_ptr<juce::StandalonePluginHolder> StandaloneApp::createPluginHolder()
{
    auto* settings = appProperties.getUserSettings();
    const auto preferred = preferredAudioDevice (settings);
    auto holder = std::make_unique<juce::StandalonePluginHolder> (settings, false, preferred, nullptr,
                                                                  juce::Array<juce::StandalonePluginHolder::PluginInOuts>(), false);
    platform::dropUnusedJackInput (holder->deviceManager, preferred);
    return holder;
}

void StandaloneApp::initialise (const juce::String&)
{
    // The framework pairs the user's file with a file common to all users as its fallback, and
    // here both resolve to the same file: a key removed from the user's copy would still be read
    // from the other. The programs keep one file per user.
    appProperties.getUserSettings()->setFallbackPropertySet (nullptr);
    // The framework's holder reads the stored state before any of our code sees the processor.
    repairStoredSettings (*appProperties.getUserSettings());

    quitSignals = std::make_unique<platform::QuitSignals> ([] {
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    if (juce::Desktop::getInstance().getDisplays().displays.isEmpty())
    {
        headlessLink = nullptr;
        pluginHolder = createPluginHolder();
        headlessLink = std::make_unique<StandaloneProcessorLink> (*pluginHolder);
        return;
    }

    mainWindow = createMainWindow (getApplicationName(), *appProperties.getUserSettings());
    mainWindow->setVisible (true);
}

std::unique_ptr<StandaloneWindow> StandaloneApp::createMainWindow (const juce::String& title, juce::PropertySet& settings)
{
    repairStoredSettings (settings);
    // The framework's own default look, whatever colour scheme the editor shows.
    const auto background = juce::LookAndFeel_V4().findColour (juce::ResizableWindow::backgroundColourId);
    return std::make_unique<StandaloneWindow> (title, background, &settings);
}

void StandaloneApp::shutdown()
{
    quitSignals = nullptr;
    // An open settings dialog works on the holder's device manager: it goes first.
    closeAudioSettingsDialogs();
    headlessLink = nullptr;
    pluginHolder = nullptr;
    mainWindow = nullptr;
    appProperties.saveIfNeeded();
}

void StandaloneApp::systemRequestedQuit()
{
    if (pluginHolder != nullptr)
        pluginHolder->savePluginState();
    if (mainWindow != nullptr)
        mainWindow->pluginHolder->savePluginState();
    // A save now, not 3 s later: the system may not wait that long.
    appProperties.saveIfNeeded();

    // Closes dialogs, message boxes, choosers and menus; they end with result 0. The next pass
    // comes once they are gone.
    if (juce::ModalComponentManager::getInstance()->cancelAllModalComponents())
    {
        juce::Timer::callAfterDelay (kQuitRetryMs, [] {
            if (auto* app = juce::JUCEApplicationBase::getInstance())
                app->systemRequestedQuit();
        });
        return;
    }
    quit();
}
} // namespace velmora
