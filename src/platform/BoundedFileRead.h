#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <optional>

namespace velmora::platform
{
// Whether the path names a regular file (after following links): devices and pipes have no size
// and may never end.
bool isRegularFile (const juce::File&);

// The whole file, read through a stream and never more than maxBytes + 1 bytes of it; nothing
// when it is not a regular file, cannot be opened or holds more than maxBytes.
std::optional<juce::MemoryBlock> readRegularFile (const juce::File&, std::size_t maxBytes);
} // namespace velmora::platform
