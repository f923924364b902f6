#include "support/BuildTreePaths.h"

// The build system defines these for this file alone (tests/CMakeLists.txt).
namespace velmora::test
{
const char* testOutputDir() { return VELMORA_TEST_OUTPUT_DIR; }
const char* screenshotDir() { return VELMORA_SCREENSHOT_DIR; }
const char* jackMidiClientPath() { return VELMORA_JACK_MIDI_CLIENT; }
} // namespace velmora::test
