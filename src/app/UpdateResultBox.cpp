/*
 * Turns an update check's result into a message box and shows it. describeResult picks the icon,
 * title, text and buttons, and versionForDisplay cleans the server's version text for that box.
 * showUpdateResult attaches a callback only when the box has a second button, and that callback
 * sends choice 1 through openDownloadPage.
 */
#include "app/UpdateResultBox.h"

#include "app/AppVersion.h"
#include "app/SiteAddress.h"

namespace velmora
{
namespace
{
constexpr int kMaxShownVersionLength = 64;

// True for characters that could hide or reorder text in the box: control characters, direction
// marks, embeddings, overrides, isolates, and the line and paragraph separators.
bool isHiddenCharacter (juce::juce_wchar c)
{
    return c < 0x20 || (c >= 0x7f && c <= 0x9f)         // control characters
           || c == 0x200e || c == 0x200f || c == 0x061c // direction marks
           || (c >= 0x202a && c <= 0x202e)              // embeddings and overrides
           || (c >= 0x2066 && c <= 0x2069)              // isolates
           || c == 0x2028 || c == 0x2029;               // line and paragraph separators
}
} // namespace

juce::String versionForDisplay (const juce::String& version)
{
    juce::String shown;
    int length = 0;
    for (auto c : version)
    {
        if (isHiddenCharacter (c))
            continue;
        // Hidden characters are not counted. With 64 kept characters and more still to come, one
        // marker character is appended instead of the 65th. Text with exactly 64 shown characters
        // comes back unmarked.
        if (length == kMaxShownVersionLength)
            return shown + juce::String::charToString (0x2026);
        shown += juce::String::charToString (c);
        ++length;
    }
    return shown;
}

juce::MessageBoxOptions describeResult (const quorin::UpdateCheck::Result& result)
{
    const auto running = juce::String ("v") + appVersion;
    auto box = juce::MessageBoxOptions();

    if (! result.ok)
        return box.withIconType (juce::MessageBoxIconType::WarningIcon)
            .withTitle ("Check for updates")
            .withMessage (result.error + "\n\nYou are running " + running + ".")
            .withButton (TRANS ("OK"));

    if (result.updateAvailable)
        return box.withIconType (juce::MessageBoxIconType::InfoIcon)
            .withTitle ("Update available")
            .withMessage ("v" + versionForDisplay (result.latestVersion) + " is out. You are running " + running + ".")
            .withButton ("Open download page")
            .withButton ("Later");

    return box.withIconType (juce::MessageBoxIconType::InfoIcon)
        .withTitle ("Check for updates")
        .withMessage ("You're up to date. " + running + " is the newest version.")
        .withButton (TRANS ("OK"));
}

void openDownloadPage (const juce::String& address, const platform::BrowserLauncher& launcher)
{
    // The address is checked again here, so an address from any caller meets the same rule. An
    // empty checked address or an empty launcher opens nothing.
    const auto checked = checkedDownloadAddress (address);
    if (checked.isNotEmpty() && launcher)
        launcher (checked);
}

void showUpdateResult (quorin::UpdateCheck::Result result)
{
    showUpdateResult (std::move (result), platform::openInBrowser);
}

void showUpdateResult (quorin::UpdateCheck::Result result, platform::BrowserLauncher launcher)
{
    const auto box = describeResult (result);
    // The one-button boxes need no answer, so they get no callback.
    if (box.getNumButtons() < 2)
    {
        juce::AlertWindow::showAsync (box, static_cast<juce::ModalComponentManager::Callback*> (nullptr));
        return;
    }
    juce::AlertWindow::showAsync (box, [address = result.downloadUrl, launcher = std::move (launcher)] (int choice) {
        if (choice == 1)
            openDownloadPage (address, launcher);
    });
}
} // namespace velmora
