#pragma once

#include "app/UpdateCheck.h"
#include "platform/BrowserLauncher.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace velmora
{
// The message box for an update check's outcome: icon, title, text and buttons. With two
// buttons, the first ("Open download page") answers 1 and the second 0.
juce::MessageBoxOptions describeResult (const quorin::UpdateCheck::Result& result);

// A server's version text as the box shows it: control and direction-changing characters removed,
// and cut after 64 characters. The comparison always uses the text as received.
juce::String versionForDisplay (const juce::String& version);

// Shows the box for a result, without blocking. "Open download page" opens the download address
// when it lies on the maker's site, and does nothing otherwise. Message thread only.
void showUpdateResult (quorin::UpdateCheck::Result result);
void showUpdateResult (quorin::UpdateCheck::Result result, platform::BrowserLauncher launcher);

// What "Open download page" does with the server's address.
void openDownloadPage (const juce::String& address, const platform::BrowserLauncher& launcher);
} // namespace velmora
