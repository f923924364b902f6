#pragma once

#include "support/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <dlfcn.h>

// For tests of real windows. They run only where a display is set; CTest runs them once more
// under a private Xvfb.
namespace velmora::test
{
inline bool hasDisplay()
{
    return juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isNotEmpty();
}

// A program built on the framework ignores X errors (a server without a window manager answers
// some of its property requests with one); a test binary keeps Xlib's handler, which exits.
// Install an ignoring one the same way, through the library the framework has loaded.
inline void ignoreXErrors()
{
    juce::Desktop::getInstance(); // opens the display
    using Handler = int (*) (void*, void*);
    using SetHandler = Handler (*) (Handler);
    // The handle is kept, so the library stays loaded to the end and a leak report can name it.
    static auto* x11 = dlopen ("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (x11 != nullptr)
        if (auto set = reinterpret_cast<SetHandler> (dlsym (x11, "XSetErrorHandler")))
            set ([] (void*, void*) { return 0; });
}
// The alert window on show, after waiting up to five seconds for one; null when none shows.
inline juce::AlertWindow* shownAlertWindow()
{
    juce::AlertWindow* box = nullptr;
    dispatchMessagesUntil (
        [&]
        {
            for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
                if (auto* w = dynamic_cast<juce::AlertWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
                    if (w->isShowing())
                        box = w;
            return box != nullptr;
        },
        5000);
    return box;
}

inline juce::TextButton* alertButton (juce::AlertWindow& box, const juce::String& text)
{
    for (auto* child : box.getChildren())
        if (auto* b = dynamic_cast<juce::TextButton*> (child); b != nullptr && b->getButtonText() == text)
            return b;
    return nullptr;
}

// Clicks the box's button and waits for the box to go; false when it has no such button or stays.
inline bool closesWith (juce::AlertWindow& box, const juce::String& buttonText)
{
    auto* b = alertButton (box, buttonText);
    if (b == nullptr)
        return false;
    juce::Component::SafePointer<juce::AlertWindow> watched (&box);
    b->triggerClick();
    return dispatchMessagesUntil ([&] { return watched == nullptr; }, 5000);
}
} // namespace velmora::test
