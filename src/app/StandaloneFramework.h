#pragma once

// The framework's standalone holder and window, which only the two programs compile.
#ifndef JucePlugin_Build_Standalone
#error "JucePlugin_Build_Standalone must be defined by the build for the standalone programs' code"
#endif

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_audio_utils/juce_audio_utils.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <juce_audio_plugin_client/Standalone/juce_StandaloneFilterWindow.h>
