#pragma once

#include <juce_data_structures/juce_data_structures.h>

namespace velmora
{
// Where and how a standalone program keeps its settings: "<name>/<name>.settings" under the
// user's application-data folder, XML, saved 3 s after the last change, no inter-process lock
// (two running copies share the file; the last to save wins).
juce::PropertiesFile::Options standaloneSettingsOptions (const juce::String& applicationName);

// True when the framework can decode text as a stored processor state without being told to
// reserve more memory than the text can hold: a plain decimal byte count, a dot, and at most
// 6 bits per character after the dot (plus one byte of slack), never above 64 MiB.
bool isDecodableStoredState (const juce::String& text);

// Repairs the values in a settings file that the framework reads without checks before the
// window exists: a "filterState" the framework could not decode safely is removed, so the
// processor starts from its defaults; "windowX"/"windowY" are pulled into +-1,000,000 so the
// window's rectangle arithmetic cannot overflow (placement then clamps into a display).
void repairStoredSettings (juce::PropertySet& settings);

// Whether the settings keep a device set-up that the framework's holder restores ("audioSetup").
bool hasSavedAudioSetup (const juce::PropertySet& settings);

// The preferred default device to hand the framework's holder: a running JACK server's device
// when the settings keep no set-up of their own, else empty (the framework's choice). Hand the
// holder's device manager and the name to platform::dropUnusedJackInput once the holder exists.
juce::String preferredAudioDevice (const juce::PropertySet* settings);
} // namespace velmora
