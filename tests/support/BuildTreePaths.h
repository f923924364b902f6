#pragma once

namespace velmora::test
{
// Places in the build tree that tests write to or start programs from. They live in one small
// file of their own, compiled per build tree, so that every other test file compiles the same in
// each build tree and a sanitizer build takes its test objects from the compiler cache.

/** Where tests leave their WAVs and pictures (tests/support/DspTestKit's outputFolder). */
const char* testOutputDir();
/** Where the editor's and the hosted windows' screenshots go. */
const char* screenshotDir();
/** The small JACK client that sends and records MIDI for the port tests. */
const char* jackMidiClientPath();
} // namespace velmora::test
