#pragma once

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
} // namespace velmora::test
