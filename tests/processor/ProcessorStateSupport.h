/*
 * Helpers for processor state tests. They build a processor as a given wrapper, save and restore
 * its state through getStateInformation and setStateInformation, and wrap XML in the framework's
 * binary block. They also read and set plain parameter values and build FM bank and single-voice
 * messages. changeEverything drives every part of the state away from its defaults from a seed.
 * normalisedValues and expectSameValues then let a test compare every parameter after a save and
 * restore.
 */
#pragma once

#include "processor/VelmoraProcessor.h"

#include <gtest/gtest.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <random>
#include <vector>

namespace velmora::test
{
// The framework's wrappers announce themselves before they construct the processor.
inline std::unique_ptr<VelmoraProcessor>
makeProcessor (juce::AudioProcessor::WrapperType wrapper = juce::AudioProcessor::wrapperType_VST3)
{
    // The type is reset to Undefined right after construction, so processors made later do not
    // inherit this wrapper.
    juce::AudioProcessor::setTypeOfNextNewPlugin (wrapper);
    auto processor = std::make_unique<VelmoraProcessor>();
    juce::AudioProcessor::setTypeOfNextNewPlugin (juce::AudioProcessor::wrapperType_Undefined);
    return processor;
}

inline juce::MemoryBlock saveState (VelmoraProcessor& processor)
{
    juce::MemoryBlock block;
    processor.getStateInformation (block);
    return block;
}

inline void restoreState (VelmoraProcessor& processor, const juce::MemoryBlock& block)
{
    // setStateInformation takes an int size, hence the cast.
    processor.setStateInformation (block.getData(), (int)block.getSize());
}

inline juce::MemoryBlock binaryStateOf (const juce::XmlElement& xml)
{
    juce::MemoryBlock block;
    // This is the same block shape the state reader accepts: a marker, a size, then the XML text.
    juce::AudioProcessor::copyXmlToBinary (xml, block);
    return block;
}

inline juce::MemoryBlock binaryStateOf (const juce::String& xmlText)
{
    const auto xml = juce::parseXML (xmlText);
    // The text must parse; the assertion only fires in debug builds.
    jassert (xml != nullptr);
    return binaryStateOf (*xml);
}

inline float plainValue (const VelmoraProcessor& processor, const juce::String& id)
{
    // The raw value is in plain parameter units, not 0..1.
    return processor.parameters.getRawParameterValue (id)->load();
}

inline void setPlain (VelmoraProcessor& processor, const juce::String& id, float value)
{
    auto* parameter = processor.parameters.getParameter (id);
    jassert (parameter != nullptr);
    // The value is given in plain units and converted to 0..1 before it reaches the host-facing
    // setter.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

inline bool everyParameterIsFinite (const VelmoraProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter))
            if (!std::isfinite (plainValue (processor, ranged->paramID)) || !std::isfinite (ranged->getValue()))
                return false;
    return true;
}

// A 32-voice bank message whose voices differ by name and a few fields.
inline std::vector<std::uint8_t> fmBankMessage()
{
    // 4104 bytes: 6 head bytes, then 32 packed voices of 128 bytes from offset 6 (ending at 4101),
    // then two trailing bytes. Byte 4102 stays zero and 4103 is the closing byte.
    std::vector<std::uint8_t> message (4104, 0);
    const std::uint8_t head[] = {0xF0, 0x43, 0x05, 0x09, 0x20, 0x00};
    std::copy (std::begin (head), std::end (head), message.begin());
    for (int v = 0; v < 32; ++v)
    {
        auto* packed = message.data() + 6 + v * 128;
        for (int i = 0; i < 102; ++i)
            packed[i] = static_cast<std::uint8_t> ((v * 3 + i) % 100);
        packed[110] = static_cast<std::uint8_t> (v % 32);
        for (int i = 0; i < 10; ++i)
            packed[118 + i] = static_cast<std::uint8_t> ('A' + (v + i) % 26);
    }
    message[4103] = 0xF7;
    return message;
}

inline std::vector<std::uint8_t> fmSingleVoiceMessage()
{
    // 163 bytes: 6 head bytes, 155 parameter bytes at offsets 6 to 160, then byte 161 left zero
    // and byte 162 as the closing byte.
    std::vector<std::uint8_t> message (163, 0);
    const std::uint8_t head[] = {0xF0, 0x43, 0x00, 0x00, 0x01, 0x1B};
    std::copy (std::begin (head), std::end (head), message.begin());
    for (int i = 0; i < 155; ++i)
        message[static_cast<std::size_t> (6 + i)] = static_cast<std::uint8_t> ((i * 11) % 100);
    message[162] = 0xF7;
    return message;
}

// What the SysEx import leaves behind: the bank, its name, and both in the state.
inline void importFmBank (VelmoraProcessor& processor, const std::vector<std::uint8_t>& message,
                          const juce::String& name)
{
    processor.loadFmBankSysex (message.data(), message.size(), name);
}

// Changes everything a state carries: every parameter, the song, the roll, the routes, the FM
// bank and voice, the library names and the clock port.
// Every parameter's normalised value, in parameter order.
inline std::vector<float> normalisedValues (VelmoraProcessor& processor)
{
    std::vector<float> values;
    for (auto* parameter : processor.getParameters())
        values.push_back (parameter->getValue());
    return values;
}

inline void expectSameValues (VelmoraProcessor& processor, const std::vector<float>& expected, const char* when)
{
    const auto& parameters = processor.getParameters();
    // The count is asserted first, so indexing expected below stays in range.
    ASSERT_EQ (static_cast<std::size_t> (parameters.size()), expected.size());
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* parameter = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        // A parameter that is not ranged fails the comparison instead of being skipped.
        ASSERT_NE (parameter, nullptr);
        // A skewed range gives back its normalised value within a few float steps.
        EXPECT_NEAR (parameter->getValue(), expected[static_cast<std::size_t> (i)], 1.0e-6f)
            << when << ": " << parameter->getParameterID();
    }
}

inline void changeEverything (VelmoraProcessor& processor, unsigned seed)
{
    // A fixed seed reproduces the same changes, and different seeds give different states.
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    for (auto* parameter : processor.getParameters())
        parameter->setValueNotifyingHost (unit (rng));
    setPlain (processor, "play", 1.0f);
    // Only the "Clean" and "Tape" memories are offered; the other two fold onto them on every
    // restore.
    const auto textureMemory = std::lround (plainValue (processor, "fx_tx_mode"));
    setPlain (processor, "fx_tx_mode",
              (float)(textureMemory == 1 || textureMemory == 3 ? textureMemory - 1 : textureMemory));

    auto& stream = processor.editorStream;
    // The stream is cleared before five blocks are built, so earlier content cannot leak into the
    // saved state.
    stream = {};
    stream.loop = 0;
    for (int i = 0; i < 5; ++i)
    {
        Block block;
        // The root depends on the seed: with seed 3, block 2 gets (10 + 3) % 12 = 1.
        block.chord.root = static_cast<std::int8_t> ((i * 5 + (int)seed) % 12);
        block.chord.colour = static_cast<std::int8_t> (i * 3);
        block.chord.frets = {-1, static_cast<std::int8_t> (i), 2, 2, 1, 0};
        block.chord.custom = 1;
        block.chord.pos = static_cast<std::int8_t> (i + 1);
        block.stype = static_cast<std::uint8_t> (i % 5);
        block.spread = 10.0f + (float)i * 7.3f;
        block.human = 0.5f * (float)i;
        block.accent = 0.1f * (float)i;
        block.life = 0.9f - 0.1f * (float)i;
        block.div = i % 2 == 0 ? 16 : 8;
        // Each block marks a different cell, its own index, with 3.
        block.cells[static_cast<std::size_t> (i)] = 3;
        block.beats = 0.5f + (float)i * 1.25f;
        block.choke = static_cast<std::uint8_t> (i % 2);
        block.group = static_cast<std::uint8_t> (i * 40);
        // Inserting at count appends, so block i ends up at position i.
        stream.insertBlock (stream.count, block);
    }
    // The stream edits are published so they become part of the processor's state.
    processor.publishStream();

    Roll roll;
    roll.steps = {1, 2, 4, 8, 16, 3, 0, 24};
    roll.fingers = {'T', 'T', 'T', 'I', 'M', 'P', ' ', 'P'};
    roll.len = 6;
    processor.setRoll (roll, "Banjo " + juce::String (seed), 1);

    processor.modulation.setRoute ("cutoff", 0, 0.5f);
    processor.modulation.setRoute ("res", 4, -0.25f);
    // Two routes on cutoff at different indices check that routes are keyed by both.
    processor.modulation.setRoute ("cutoff", 8, 0.125f);

    // The bank is imported first, so voices[7] below comes from this message.
    importFmBank (processor, fmBankMessage(), "Brass " + juce::String (seed));
    FmVoiceData voice = processor.fmBank.voices[7];
    voice[3] = 0xFF; // kept as stored, clamped where it is used
    voice[FmVoiceData::kAlgorithm] = 77;
    processor.setFmVoice (voice);

    processor.setUiProgression ("Ballad " + juce::String (seed), true);
    processor.setUiSound ("Warm Pad", false);
    // The clock port is a plain state property, not a parameter.
    processor.parameters.state.setProperty ("clk_midi_in", "hw:1,0", nullptr);
}
} // namespace velmora::test
