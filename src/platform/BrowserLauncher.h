#pragma once

#include <juce_core/juce_core.h>

#include <functional>

namespace velmora::platform
{
// Something that opens a web address in the user's browser; tests put a fake in its place.
using BrowserLauncher = std::function<bool (const juce::String& address)>;

// Opens an address in the user's default browser with xdg-open, started directly with the
// address as its single argument, so no shell ever reads the address (the framework's own launch
// goes through "sh -c", where a crafted address runs commands). xdg-open is started from a short-
// lived child that exits at once, so the system adopts and reaps it and no zombie stays behind
// in the program or host. Returns false when xdg-open could not be started; refuses an empty
// address and one that xdg-open would take for an option.
bool openInBrowser (const juce::String& address);
} // namespace velmora::platform
