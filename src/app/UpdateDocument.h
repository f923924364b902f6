#pragma once

#include <juce_core/juce_core.h>

namespace quorin
{
// A body larger than this is cut after the chunk that crosses it.
inline constexpr int kMaxVersionDocumentBytes = 65536;
inline constexpr int kVersionDocumentChunkBytes = 4096;

// Reads a response body in chunks until the stream ends, shouldStop answers true, or the body
// holds more than kMaxVersionDocumentBytes (it is not cut back, so it can end up one chunk larger).
juce::MemoryBlock readVersionDocument (juce::InputStream& stream, const std::function<bool()>& shouldStop);

// Whether the framework's JSON parser can safely be given this body. Its parser recurses once per
// nesting level and accumulates integers in 64 bits (and exponents in an int) without checks,
// so a body from the network must be strict UTF-8 (overlong forms could hide brackets), nest at
// most 64 deep, and hold no integer part over 18 digits nor exponent over 9.
bool isSafeJson (const juce::MemoryBlock& body);

// The product's entry in the version document. A body that is not safe JSON, a missing entry,
// and values that are objects or arrays all read as empty text; numbers and booleans read as
// their text.
struct VersionEntry
{
    juce::String version;
    juce::String download;
};

VersionEntry readVersionEntry (const juce::MemoryBlock& body, const juce::String& productKey);
} // namespace quorin
