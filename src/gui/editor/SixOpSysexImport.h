#pragma once

#include "gui/editors/LibraryDialogs.h"

#include <juce_core/juce_core.h>

#include <cstddef>

class VelmoraProcessor;

namespace velmora
{
// A bank is 4104 bytes; anything past a mebibyte is no SysEx file this program reads, and would
// be stored Base64 in every saved project.
inline constexpr std::size_t kMaxSixOpSysexBytes = 1u << 20;

inline constexpr const char* kSixOpChooserTitle = "Load a six-op FM bank or voice (.syx)";
inline constexpr const char* kSixOpChooserPatterns = "*.syx;*.SYX";
inline constexpr const char* kSixOpRefusalTitle = "Not a six-op FM SysEx file";
inline constexpr const char* kSixOpRefusalText =
    "That file is not a 32-voice bank (4104 bytes) or a single voice (163 bytes).";

enum class SysexImport
{
    accepted,
    refused
};

// The bank name of a file: its name between the last "/" or "\" and the last ".".
juce::String sixOpBankName (const juce::String& fileName);

// Makes a 32-voice bank or single-voice message the processor's FM bank, saved with its state
// under the file's base name; its first voice becomes the current voice, its algorithm,
// feedback and levels the FM parameters, and "dx_patch" goes to its first entry. Anything else,
// or more than kMaxSixOpSysexBytes, is refused with nothing changed. Message thread.
SysexImport importSixOpSysex (VelmoraProcessor&, const juce::MemoryBlock& bytes, const juce::String& fileName);

// Reads the regular file (at most kMaxSixOpSysexBytes) and imports it; a file that cannot be
// read or is refused gets the refusal box.
SysexImport loadSixOpSysexFile (VelmoraProcessor&, const juce::File&, LibraryDialogs&);
} // namespace velmora
