#pragma once

// Force-included into JUCE's audio-device module, which is compiled once for both editions:
// the JACK client (and so its ports) takes the running program's own name.
namespace velmora::platform
{
const char* jackClientName();
}

#define JUCE_JACK_CLIENT_NAME ::velmora::platform::jackClientName()
