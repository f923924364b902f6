#pragma once

#include "parameters/FmBank.h"
#include "parameters/LegacyMigration.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>

namespace velmora
{
// Deeper than any state this program writes (three levels) by a wide margin; the framework's XML
// reader recurses once per level, so a hostile block nested a hundred thousand deep would end
// the host's thread on its stack before any check could run.
static constexpr int kMaxStateXmlDepth = 256;

// Counts nesting the way the framework's XML reader recurses, erring on the deep side: true when
// the text opens more than limit levels. Every "<" opens a level except a closing tag, a comment,
// a CDATA section, a processing instruction or a document type declaration, and only a closing
// tag or a "/>" outside quoted attribute values closes one.
bool nestsDeeperThan (const char* text, std::size_t length, int limit);

// The XML element inside the framework's binary state block, or nothing when the bytes are not
// such a block or nest deeper than kMaxStateXmlDepth.
std::unique_ptr<juce::XmlElement> readStateXml (const void* data, int sizeInBytes);

// Reads one parameter of a loaded state for the migration of older ids: the "value" of the first
// direct child whose "id" matches, as a double (0.0 when it has none), void when no child has the
// id. The element must outlive the reader.
PropertyReader statePropertyReader (const juce::XmlElement& state);

// The parameter ids of older versions, removed from a restored state once migrated.
const juce::StringArray& legacyParameterIds();
// Removes every direct child whose "id" is a legacy id, id by id, last child first.
void removeLegacyParameterEntries (juce::ValueTree& state);

// Gives every entry of a known parameter whose "value" is not a finite float its parameter's
// default, so that the parameters never take such a value, not even for a moment.
void resetNonFiniteParameterValues (juce::XmlElement& state, juce::AudioProcessorValueTreeState& parameters);

// A number stored in the state: a number, or text that is one whole number in decimal notation
// (what a saved state gives back). Nothing for anything else, or when it is not finite.
std::optional<double> finiteStateNumber (const juce::var& value);

// Loads the bank from the state's "dx_bank" (Base64 of a bank or single-voice SysEx message) and
// names it from "dx_bank_name". Returns false, with the bank untouched, when the property is
// missing, is not Base64 or holds neither message.
bool readFmBankProperties (const juce::ValueTree& state, FmBank& bank);

// Writes the bank's SysEx bytes as "dx_bank" (Base64) and its name as "dx_bank_name", without undo.
void writeFmBankProperties (juce::ValueTree& state, const FmBank& bank);

// The current voice a restored state asks for: "dx_voice" when it holds exactly one voice, else
// the bank voice that dxPatch selects; nothing when the bank is empty. The bytes come as stored.
std::optional<FmVoiceData> restoredFmVoice (const juce::ValueTree& state, const FmBank& bank, float dxPatch);
} // namespace velmora
